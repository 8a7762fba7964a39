#include "proxy/tiles/tiles.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>
#include <tuple>

#include "base/log/log.h"

namespace ovra::tiles {
namespace {

using geometry::Extent;
using tiling::TilingSchema;

constexpr int64_t kMaxCandidates = 1000;

// No scheme has a row or column this far out.
constexpr double kMaxIndex = 0x1p40;

struct ByPosition {
  bool operator()(const Tile& a, const Tile& b) const {
    return std::tie(a.Z, a.Y, a.X) < std::tie(b.Z, b.Y, b.X);
  }
};
using TileSet = std::set<Tile, ByPosition>;

bool Intersects(const Tile& tile, const Extent& extent, const TilingSchema& schema) {
  const Extent ground = tiling::GetExtent(schema, tile.X, tile.Y, tile.Z);
  return ground.Xmax >= extent.Xmin && extent.Xmax >= ground.Xmin && ground.Ymax >= extent.Ymin &&
         extent.Ymax >= ground.Ymin;
}

// The rows or columns between two distances from the origin.
struct IndexRange {
  int64_t first = 0;
  int64_t last = -1;
};

IndexRange IndexesBetween(double from, double to, double tile_size) {
  const double first = std::ceil(from / tile_size) - 1;
  const double last = std::ceil(to / tile_size) - 1;
  if (!(std::abs(first) < kMaxIndex && std::abs(last) < kMaxIndex)) return {};
  // The candidates never reach further than this, however large the extent.
  return {static_cast<int64_t>(first),
          static_cast<int64_t>(std::min(last, first + kMaxCandidates))};
}

// The candidates of a level, and whether some were left out because there were too many.
struct Candidates {
  std::deque<Tile> tiles;
  bool cut = false;
};

Candidates enqueueTiles(const Extent& extent, const TilingSchema& schema, int64_t level) {
  const geometry::Point origin = schema.GetOrigin();
  const double size = static_cast<double>(schema.GetPixels()) * schema.GetResolution(level);
  const IndexRange columns = IndexesBetween(extent.Xmin - origin.x, extent.Xmax - origin.x, size);
  const IndexRange rows = IndexesBetween(origin.y - extent.Ymax, origin.y - extent.Ymin, size);
  const double scale = schema.GetScale(level);

  Candidates candidates;
  for (int64_t column = columns.first; column <= columns.last; ++column) {
    for (int64_t row = rows.first; row <= rows.last; ++row) {
      if (std::ssize(candidates.tiles) == kMaxCandidates) {
        candidates.cut = true;
        return candidates;
      }
      const Tile tile{.Z = level, .Y = row, .X = column, .Scale = scale};
      if (Intersects(tile, extent, schema)) candidates.tiles.push_back(tile);
    }
  }
  return candidates;
}

std::deque<Tile> FirstTiles(const Extent& extent, const TilingSchema& schema, int64_t max_tiles,
                            int64_t start_level) {
  for (int64_t level = start_level; level > 1; --level) {
    Candidates candidates = enqueueTiles(extent, schema, level);
    // Those that were listed lie along the west edge: beginning with them would leave the rest of
    // the area out at this level and every finer one, whatever the limit.
    if (!candidates.cut && std::ssize(candidates.tiles) <= max_tiles) return candidates.tiles;
    log::Debugf("Too many tiles (%v) starting at level %v, trying one level up",
                candidates.tiles.size(), level);
  }
  return {};
}

TileSet Ancestors(const std::deque<Tile>& tiles, const TilingSchema& schema) {
  TileSet ancestors;
  for (Tile tile : tiles) {
    while (tile.Z > 1) {
      tile = {
          .Z = tile.Z - 1, .Y = tile.Y / 2, .X = tile.X / 2, .Scale = schema.GetScale(tile.Z - 1)};
      ancestors.insert(tile);
    }
  }
  return ancestors;
}

// Breadth first, so that a level is complete before the next finer one is begun.
TileSet DrillDown(std::deque<Tile> queue, const Extent& extent, const TilingSchema& schema,
                  int64_t max_tiles, int64_t max_level) {
  TileSet found;
  for (; !queue.empty(); queue.pop_front()) {
    const Tile tile = queue.front();
    found.insert(tile);
    if (tile.Z >= max_level || std::ssize(found) > max_tiles) break;
    for (const int down : {0, 1}) {
      for (const int right : {0, 1}) {
        const Tile child{.Z = tile.Z + 1,
                         .Y = 2 * tile.Y + down,
                         .X = 2 * tile.X + right,
                         .Scale = schema.GetScale(tile.Z + 1)};
        if (!Intersects(child, extent, schema)) continue;
        queue.push_back(child);
        found.insert(child);
      }
    }
  }
  return found;
}

}  // namespace

std::vector<Tile> GetTiles(const Extent& extent, const TilingSchema& schema, int64_t max_tiles,
                           int64_t start_level, int64_t max_level) {
  const std::deque<Tile> first = FirstTiles(extent, schema, max_tiles, start_level);
  TileSet all = DrillDown(first, extent, schema, max_tiles, max_level);
  all.merge(Ancestors(first, schema));
  return {all.begin(), all.end()};
}

}  // namespace ovra::tiles
