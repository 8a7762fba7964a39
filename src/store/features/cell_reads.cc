// Reads by grid cell, and the cells that are kept in memory.
#include <unordered_set>

#include "store/features/file.h"
#include "store/features/reader.h"
#include "store/features/rows.h"

namespace ovra::store {
namespace {

using internal::Loan;
using Cell = std::shared_ptr<const DBGeometries>;

// A key without features gives an empty list and not an error. The list is shared and const, so
// the cache and several readers can hold the same one.
Result<Cell> ReadCell(sqlite::Connection& connection, std::string_view key) {
  ASSIGN_OR_RETURN(
      auto rows, internal::SelectGeometries(
                     {}, connection, "JOIN cachekey USING (geometryid) WHERE cachekey = ?", {key}));
  return std::make_shared<const DBGeometries>(std::move(rows));
}

// A cell that cannot be kept is only logged: the rows are already read, and the next call reads
// them again.
void Keep(internal::File& file, const std::string& key, Cell cell) {
  if (const Status kept = file.cells.Set(key, std::move(cell)); !kept) {
    log::Warnf("Unable to set %v into cache: %v", key, kept.error());
  }
}

// The caller holds the connection throughout, so that no save comes between reading a cell and
// keeping it.
Result<Cell> ReadCellThroughCache(internal::File& file, sqlite::Connection& connection,
                                  const std::string& key) {
  if (auto kept = file.cells.Get(key)) return kept;
  ASSIGN_OR_RETURN(Cell cell, ReadCell(connection, key));
  Keep(file, key, cell);
  return cell;
}

}  // namespace

// A feature that lies in several cells is returned once, at its first place: cells with the ids 1,
// 2 and 2, 3 give 1, 2, 3.
Result<DBGeometries> Reader::GetGeometriesForCacheKeys(std::span<const std::string> keys) const {
  // One lock for all cells: a feature that was saved between two would come under both its ids.
  const Loan loan(*this, "GeometryIdsForCacheKey");
  // The cache holds only what has been committed.
  const bool uncommitted = pending_ != nullptr && pending_->features_changed;
  DBGeometries all;
  std::unordered_set<int64_t> seen;
  for (const std::string& key : keys) {
    // With uncommitted changes the cache is neither read nor filled. Filling it would show other
    // readers rows that may still be rolled back.
    ASSIGN_OR_RETURN(const Cell cell,
                     uncommitted ? ReadCell(*loan, key) : ReadCellThroughCache(file_, *loan, key));
    for (const model::DBGeometry& row : *cell) {
      if (seen.insert(row.GeometryId).second) all.push_back(row);
    }
  }
  return all;
}

// Null means that the cell is not in memory, not that it is empty. The database is not asked.
Cell Reader::CachedGeometriesForCacheKey(std::string_view key) const {
  return file_.cells.Get(key).value_or(nullptr);
}

void Reader::SetCachedGeometriesForCacheKey(std::string key, DBGeometries rows) const {
  Keep(file_, key, std::make_shared<const DBGeometries>(std::move(rows)));
}

// This reads the table and never the cells in memory.
Result<std::vector<int64_t>> Reader::GeometryIdsForCacheKey(
    std::span<const std::string> keys) const {
  const Loan loan(*this, "GeometryIdsForCacheKey");
  auto ids =
      internal::SelectIntsIn(*loan, "SELECT geometryid FROM cachekey WHERE cachekey IN (?*)", keys);
  if (!ids) return log::Failuref(ids.error(), "Failed fetching geometries for keys %v", keys);
  return ids;
}

Result<std::vector<std::string>> Reader::GetCacheKeys() const {
  // The temporary loan lives until the end of the statement, so it covers the query.
  return Loan(*this, "GetCacheKeys")->QueryTexts("SELECT cachekey FROM cachekey GROUP BY cachekey");
}

Result<std::vector<CacheKeyRow>> Reader::GetCacheKeyRows() const {
  const Loan loan(*this, "GetCacheKeyRows");
  std::vector<CacheKeyRow> rows;
  RETURN_IF_ERROR(
      loan->Query("SELECT geometryid, cachekey FROM cachekey", {},
                  [&](const sqlite::Row& row) { rows.push_back({row.Int(0), row.Text(1)}); }));
  return rows;
}

}  // namespace ovra::store
