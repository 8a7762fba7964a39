// Chooses the map tiles that an area needs for offline use.
#pragma once

#include <cstdint>
#include <vector>

#include "base/value/record.h"
#include "geo/geometry/records.h"
#include "geo/tiling/tiling_schema.h"

namespace ovra::tiles {

struct Tile {
  int64_t Z = 0;  // Level.
  int64_t Y = 0;  // Row, downward from the scheme's origin.
  int64_t X = 0;  // Column.
  double Scale = 0;
};
RECORD(Tile) = {
    FIELD(Z, "z"),
    FIELD(Y, "y"),
    FIELD(X, "x"),
    FIELD(Scale),
};

// The tiles that touch `extent`, sorted by level, row and column.
//
// It begins at `start_level`, or at the first coarser level that needs no more than `max_tiles`
// (nor more than the 1000 that it counts on a level), and goes on to finer levels until it reaches
// `max_level` or has passed `max_tiles`. The ancestors of the first level's tiles, down to level 1,
// come on top of that limit.
std::vector<Tile> GetTiles(const geometry::Extent& extent, const tiling::TilingSchema& schema,
                           int64_t max_tiles, int64_t start_level, int64_t max_level);

}  // namespace ovra::tiles
