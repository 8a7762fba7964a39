// What code that walks map tiles needs to know of a tile scheme.
#pragma once

#include <cstdint>

#include "geo/geometry/records.h"

namespace ovra::tiling {

// Tiles are square; columns count eastwards and rows southwards from the origin.
class TilingSchema {
 public:
  virtual ~TilingSchema() = default;

  virtual geometry::Point GetOrigin() const = 0;
  virtual int64_t GetPixels() const = 0;                  // along a tile's side
  virtual double GetResolution(int64_t level) const = 0;  // map units per pixel
  virtual double GetScale(int64_t level) const = 0;
};

// The ground that a tile covers, without spatial reference.
geometry::Extent GetExtent(const TilingSchema& schema, int64_t column, int64_t row, int64_t level);

}  // namespace ovra::tiling
