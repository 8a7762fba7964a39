/*
 * Turns a tile's column, row and level into map coordinates.
 */
#include "geo/tiling/tiling_schema.h"

namespace ovra::tiling {

geometry::Extent GetExtent(const TilingSchema& schema, int64_t column, int64_t row, int64_t level) {
  // A resolution of 0, as MapServerInfo gives for a missing level, collapses the extent to the
  // origin.
  const double size = schema.GetResolution(level) * static_cast<double>(schema.GetPixels());
  const geometry::Point origin = schema.GetOrigin();
  const double west = origin.x + static_cast<double>(column) * size;
  const double north = origin.y - static_cast<double>(row) * size;
  return {.Xmax = west + size, .Xmin = west, .Ymax = north, .Ymin = north - size};
}

}  // namespace ovra::tiling
