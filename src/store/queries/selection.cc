/*
 * Finds candidate rows through the reader's lookups by id, indexed attribute or grid key, and
 * combines the results in memory by geometry id. `DbGeometriesForQuery` first takes the rows of
 * the where-clause or area and then narrows them to the object ids; without either, the ids are
 * the lookup. One query can take several reads and no snapshot is opened here, so a caller that
 * needs them to agree passes a snapshot's reader, as the feature queries do.
 */
#include "store/queries/selection.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/log/log.h"
#include "base/text/parse.h"
#include "geo/geometry/encoding.h"
#include "geo/geometry/transform.h"
#include "org/gridkeys/cache_keys.h"

namespace ovra::store {
namespace {

using IdSet = std::unordered_set<int64_t>;

IdSet IdsOf(const DBGeometries& rows) {
  IdSet ids;
  for (const model::DBGeometry& row : rows) ids.insert(row.GeometryId);
  return ids;
}

// Keeps the existing order and appends only unseen rows, which also removes repeats within
// `others`.
void Unite(DBGeometries& rows, DBGeometries others) {
  IdSet members = IdsOf(rows);
  for (model::DBGeometry& row : others) {
    if (members.insert(row.GeometryId).second) rows.push_back(std::move(row));
  }
}

// In the order of `others`.
void Intersect(DBGeometries& rows, DBGeometries others) {
  const IdSet members = IdsOf(rows);
  std::erase_if(others, [&](const auto& row) { return !members.contains(row.GeometryId); });
  rows = std::move(others);
}

// The global id is a column of the row rather than an indexed attribute, so it has its own lookup.
// Either way, one matching value out of the clause's list is enough.
Result<DBGeometries> RowsForClause(const Reader& db, const model::DBQueryWhereKV& clause) {
  ASSIGN_OR_RETURN(const model::CollectionPtr col, db.GetTheCollection());
  if (col && clause.Key == col->GlobalIdField) return db.GetGeometriesByGlobalIds(clause.Value);
  return db.GetGeometriesByIndexedAttribute({}, clause.Key, Value(clause.Value));
}

// Compares bounding boxes only, so a diagonal line can stay although it passes beside the extent.
// Rows without a geometry go.
void KeepWithin(const geometry::Extent& extent, DBGeometries& rows) {
  const geometry::Bounds bounds = geometry::ExtentBounds(extent);
  std::erase_if(rows, [&](const model::DBGeometry& row) {
    const geometry::Geometry* geom = row.Geometry();
    return geom == nullptr || !geom->GetBounds().Overlaps(bounds);
  });
}

// `texts` must not be empty, as its first entry is read at once; both callers check this.
Result<DBGeometries> RowsForObjectIds(const Reader& db, const std::vector<std::string>& texts) {
  if (!text::ParseInt(texts.front())) return db.GetGeometriesByGlobalIds(texts);

  std::vector<int64_t> ids;
  for (const std::string& id_text : texts) {
    if (const Result<int64_t> id = text::ParseInt(id_text)) {
      ids.push_back(*id);
    } else {
      log::Warnf("Unknown geometry id %v: %v", id_text, id.error());
    }
  }
  return db.GetGeometriesByIds({}, ids);
}

bool HasWhereOrArea(const model::DBQuery& query) {
  return query.Where || !query.CacheKeys.empty() || query.InExtent;
}

// Needs a query that passes `HasWhereOrArea`, since the last branch reads `InExtent` without a
// check.
Result<DBGeometries> RowsForWhereOrArea(const Reader& db, const model::DBQuery& query) {
  if (query.Where) {
    // An extent in degrees says nothing about stored bounds. It is left to the test of the
    // projected geometries.
    if (query.Out4326) return DbGeometriesForWheres(db, *query.Where, std::nullopt);
    return DbGeometriesForWheres(db, *query.Where, query.InExtent);
  }
  if (!query.CacheKeys.empty()) return db.GetGeometriesForCacheKeys(query.CacheKeys);
  const geometry::Extent in_metres =
      query.Out4326 ? geometry::ExtentFrom4326To25833(*query.InExtent) : *query.InExtent;
  return db.GetGeometriesForCacheKeys(gridkeys::CacheKeysForExtent(&in_metres, &db));
}

// Ids that come with a where-clause or an area are the features of it that are wanted, as when a
// map view asks for some features of a filtered layer. An empty id asks for none of them.
Status KeepAskedFor(const Reader& db, const std::vector<std::string>& texts, DBGeometries& rows) {
  // Empty ids go first because the first remaining one decides how all are read: {"", "12"} is a
  // lookup of number 12.
  std::vector<std::string> asked = texts;
  std::erase(asked, "");
  if (asked.empty()) return {};
  ASSIGN_OR_RETURN(const DBGeometries wanted, RowsForObjectIds(db, asked));
  const IdSet ids = IdsOf(wanted);
  // Comparing rows found, not texts, lets global ids and shortened numbers work alike. Ids that
  // find nothing leave no rows.
  std::erase_if(rows, [&](const model::DBGeometry& row) { return !ids.contains(row.GeometryId); });
  return {};
}

}  // namespace

Result<DBGeometries> DbGeometriesForQuery(const Reader& db, const model::DBQuery& query) {
  if (HasWhereOrArea(query)) {
    ASSIGN_OR_RETURN(DBGeometries rows, RowsForWhereOrArea(db, query));
    RETURN_IF_ERROR(KeepAskedFor(db, query.ObjectIds, rows));
    return rows;
  }
  if (query.ObjectIds.empty()) return Errorf("invalid query");
  return RowsForObjectIds(db, query.ObjectIds);
}

Result<DBGeometries> DbGeometriesForWheres(const Reader& db, const model::DBQueryWhere& where,
                                           const std::optional<geometry::Extent>& extent) {
  DBGeometries rows;
  for (const model::DBQueryWhereKV& clause : where.Wheres) {
    ASSIGN_OR_RETURN(DBGeometries found, RowsForClause(db, clause));
    // The first clause fills the empty list, since intersecting with it would always give nothing.
    // Testing for an empty list instead would be wrong: after a first clause without matches, the
    // second would start afresh.
    if (where.IsOr || &clause == &where.Wheres.front()) {
      Unite(rows, std::move(found));
    } else {
      Intersect(rows, std::move(found));
    }
  }
  if (extent) KeepWithin(*extent, rows);
  return rows;
}

}  // namespace ovra::store
