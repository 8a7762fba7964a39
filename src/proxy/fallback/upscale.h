// Draws a tile from one of its ancestors, by cutting out its part and enlarging that.
//
// The ancestor lies `levels` above the tile at `row` and `column`, and may be any bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::proxy {

// The most that `levels` may be.
inline constexpr int kMaxUpscaleLevels = 30;

// From a PNG or JPEG to a PNG of the same size.
Result<std::string> upscaleRasterDirect(std::string_view ancestor, int64_t row, int64_t column,
                                        int levels);

// From a vector tile, packed with gzip or not, to a packed one.
Result<std::string> upscaleVectorDirect(std::string_view ancestor, int64_t row, int64_t column,
                                        int levels);

}  // namespace ovra::proxy
