// Picks out the geometry rows that a map-layer query asks for.
#pragma once

#include <optional>

#include "base/error/error.h"
#include "geo/geometry/records.h"
#include "model/stored/db_query.h"
#include "store/features/reader.h"

namespace ovra::store {

// Selects by the first of these that the query has: a where-clause, grid keys, an extent, object
// ids. Object ids that come with one of the others keep only the rows that they name. The ids are
// global ids unless the first is a number. A query with none of them is an error.
//
// The rows are candidates: not all of them need meet the query's extent.
Result<DBGeometries> DbGeometriesForQuery(const Reader& db, const model::DBQuery& query);

// The rows that satisfy the clauses and whose bounds meet the extent, which is in EPSG:25833. No
// clauses find nothing, and neither does a clause on a field without an index, unless that is the
// global-id field.
Result<DBGeometries> DbGeometriesForWheres(const Reader& db, const model::DBQueryWhere& where,
                                           const std::optional<geometry::Extent>& extent);

}  // namespace ovra::store
