// Gzip in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::archive {

// A few kilobytes can unpack to gigabytes, so unpacking always has a limit.
inline constexpr size_t kDefaultUnpackLimit = size_t{1} << 30;

Result<std::string> Gzip(std::string_view bytes);

// Unpacks one or more gzip members. Fails for anything else, for truncated or damaged data, and
// when the result would be longer than `limit`.
Result<std::string> Gunzip(std::string_view packed, size_t limit = kDefaultUnpackLimit);

// Whether the bytes begin as gzip data does.
bool IsGzip(std::string_view bytes);

}  // namespace ovra::archive
