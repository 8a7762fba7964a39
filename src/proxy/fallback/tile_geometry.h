// The shapes in a vector tile: their encoding as drawing commands, and clipping them to a square.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/error/error.h"

namespace ovra::vectortile {

// In the tile's units, with y downward.
struct Point {
  double x = 0;
  double y = 0;

  bool operator==(const Point&) const = default;
};

// One point, one line, or one ring without its first point repeated.
using Path = std::vector<Point>;

enum class Shape { kPoints, kLines, kRings };

// Takes any numbers; fails for those that are not whole commands.
Result<std::vector<Path>> DecodePaths(std::span<const uint32_t> commands);

// `paths` come from Clip(), whose `side` was at most kMaxSide.
std::vector<uint32_t> EncodePaths(Shape shape, const std::vector<Path>& paths);
inline constexpr uint32_t kMaxSide = 1 << 30;

// What lies in the square from (0, 0) to (side, side), in whole units. Rings keep their direction,
// and a hole goes when its outer ring does. Whatever is left without length or area is dropped.
std::vector<Path> Clip(Shape shape, const std::vector<Path>& paths, double side);

}  // namespace ovra::vectortile
