#include "org/gridkeys/cache_keys.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <optional>
#include <set>

#include "base/log/log.h"
#include "base/task/timer.h"
#include "base/text/parse.h"
#include "base/text/strings.h"

namespace ovra::gridkeys {
namespace {

struct Cell {
  int64_t column;
  int64_t row;

  auto operator<=>(const Cell&) const = default;
};

// Consecutive columns or rows, both ends included.
struct Span {
  int64_t first = 0;
  int64_t last = -1;

  bool empty() const { return last < first; }
  bool Contains(int64_t index) const { return first <= index && index <= last; }
  // Exact for a span of up to 2^53 cells, and kFarthestCell keeps them far fewer.
  double size() const { return empty() ? 0 : static_cast<double>(last - first) + 1; }
};

// Far beyond any map, and small enough that sums of cell numbers are exact as doubles.
constexpr double kFarthestCell = 1e15;

double InCells(double metres) {
  return std::clamp(metres / kCellSize, -kFarthestCell, kFarthestCell);
}

int64_t CellIndex(double metres) {
  return std::isnan(metres) ? 0 : static_cast<int64_t>(std::floor(InCells(metres)));
}

std::string KeyOf(Cell cell) {
  return text::Concat({std::to_string(cell.column), "_", std::to_string(cell.row)});
}

std::optional<Cell> CellOf(std::string_view key) {
  const auto parts = text::Cut(key, "_");
  const auto column = text::ParseInt(parts.before);
  const auto row = text::ParseInt(parts.after);
  if (!column || !row || KeyOf({*column, *row}) != key) return std::nullopt;
  return Cell{*column, *row};
}

// The cells that are met by stepping from `min`, a cell at a time, until `max` has been reached.
Span SpanOf(double min, double max) {
  if (std::isnan(max - min)) return {};
  const int64_t first = CellIndex(min);
  const int64_t last = first + static_cast<int64_t>(std::ceil(InCells(max - min)));
  // Rounding of the width must not lose the cell of the far edge.
  return {first, std::max(last, CellIndex(max))};
}

// Whether the stored keys are to be asked for: for a large area, and for any extent whose walk
// meets more cells than a list holds, as one of somewhat less than kMaxKeys km² can, since it
// touches a part column and row at each edge. Cutting off that walk would lose stored cells inside
// the extent.
bool IsHuge(const geometry::Extent& extent, Span columns, Span rows) {
  const double width = (extent.Xmax - extent.Xmin) / kCellSize;
  const double height = (extent.Ymax - extent.Ymin) / kCellSize;
  return std::trunc(width * height) > kMaxKeys || columns.size() * rows.size() > kMaxKeys;
}

std::vector<std::string> ReadStoredKeys(const CacheKeySource& db) {
  const task::Timer timer("Getting all cache keys");
  auto keys = db.GetCacheKeys();
  timer.Inform();
  if (!keys) {
    log::Warnf("Unable to get cache keys: %v", keys.error());
    return {};
  }
  return *std::move(keys);
}

std::vector<std::string> AllKeysIn(Span columns, Span rows) {
  std::vector<std::string> keys;
  if (rows.empty()) return keys;
  for (int64_t column = columns.first; column <= columns.last; ++column) {
    for (int64_t row = rows.first; row <= rows.last; ++row) {
      keys.push_back(KeyOf({column, row}));
      if (keys.size() > kMaxKeys) return keys;
    }
  }
  return keys;
}

std::vector<std::string> StoredKeysIn(Span columns, Span rows,
                                      const std::vector<std::string>& stored) {
  std::set<Cell> cells;
  for (const std::string& key : stored) {
    const auto cell = CellOf(key);
    if (cell && columns.Contains(cell->column) && rows.Contains(cell->row)) cells.insert(*cell);
  }
  std::vector<std::string> keys;
  for (const Cell cell : cells) {
    keys.push_back(KeyOf(cell));
    if (keys.size() > kMaxKeys) break;
  }
  return keys;
}

}  // namespace

std::string CacheKeysForXY(double x, double y) { return KeyOf({CellIndex(x), CellIndex(y)}); }

std::vector<std::string> CacheKeysForExtent(const geometry::Extent* extent,
                                            const CacheKeySource* db) {
  if (db == nullptr) {
    log::Errorf("CacheKeysForExtent got nil db");
    return {};
  }
  if (extent == nullptr) return {};

  const Span columns = SpanOf(extent->Xmin, extent->Xmax);
  const Span rows = SpanOf(extent->Ymin, extent->Ymax);
  const auto stored =
      IsHuge(*extent, columns, rows) ? ReadStoredKeys(*db) : std::vector<std::string>();
  auto keys = stored.empty() ? AllKeysIn(columns, rows) : StoredKeysIn(columns, rows, stored);

  if (keys.size() > kMaxKeys) {
    const model::CollectionPtr collection = db->GetTheCollection().value_or(nullptr);
    log::Errorf("Cache keys max limit reached for %v, map feature results truncated",
                collection ? collection->Name : "");
  }
  return keys;
}

}  // namespace ovra::gridkeys
