/*
 * Reads that span a whole collection, built on the queries of Reader. Feature rows are read first
 * and then, where ArcGIS features are wanted, converted with the field names of the collection
 * record. That record may not have arrived yet, and the functions differ in how they treat this.
 */
#include "store/queries/collection_reads.h"

#include <utility>

#include "base/log/log.h"
#include "geo/geometry/measure.h"
#include "model/stored/convert.h"

namespace ovra::store {
namespace {

constexpr Sentinel kNoCachedCollection{"cached collection is nil for "};

// Both steps see the same snapshot, so a write between them cannot pair geometry rows with
// attributes of another state. The limit applies to the geometry rows.
Result<model::DBFeatures> ReadAll(const Reader& db, const Context& ctx, int64_t limit) {
  return db.Snapshot("GetAllDBFeatures", [&](const Reader& view) -> Result<model::DBFeatures> {
    ASSIGN_OR_RETURN(DBGeometries rows, view.GetGeometries(ctx, limit));
    return view.getFeaturesForGeometries(ctx, std::move(rows));
  });
}

}  // namespace

Result<model::CollectionPtr> RequireCollection(const Reader& db) {
  ASSIGN_OR_RETURN(model::CollectionPtr col, db.GetTheCollection());
  if (!col) return Errorf("collection not yet set");
  return col;
}

Result<model::Features> GetAllFeatures(const Reader& db) {
  ASSIGN_OR_RETURN(const model::DBFeatures rows, ReadAll(db, {}, kNoLimit));
  // Checked before the collection, so an empty database without a record gives an empty list and
  // not an error.
  if (rows.empty()) return model::Features();
  ASSIGN_OR_RETURN(const model::CollectionPtr col, db.GetTheCollection());
  if (!col) return Error(kNoCachedCollection);
  return model::AgsFeaturesFromDbFeatures(rows, model::AttributeIdMaps(col->Fields));
}

Result<model::DBFeatures> GetAllDBFeatures(const Reader& db, const Context& ctx, int64_t limit) {
  ASSIGN_OR_RETURN(const model::CollectionPtr col, db.GetTheCollection());
  if (!col) return Error(kNoCachedCollection);
  return ReadAll(db, ctx, limit);
}

Result<std::optional<geometry::Extent>> GetExtentForGeometries(const Reader& db, int32_t field_id,
                                                               std::string_view value,
                                                               double buffer) {
  ASSIGN_OR_RETURN(const DBGeometries rows,
                   db.GetGeometriesByIndexedAttributeValue({}, field_id, Value(value)));
  if (rows.empty()) return std::nullopt;
  // The record serves only the log line here, so a missing one is tolerated.
  const model::CollectionPtr col = db.CachedCollection();
  log::Debugf("Calculating extent based on %v geometries for %v", rows.size(),
              col ? col->Name : "");

  geometry::Bounds bounds;
  for (const model::DBGeometry& row : rows) {
    if (const geometry::Geometry* geom = row.Geometry()) bounds.Extend(geom->GetBounds());
  }
  // Rows were found, but none added to the box, for instance because they have no geometry.
  if (bounds.IsEmpty()) return std::nullopt;
  return geometry::NewExtent(bounds, buffer, geometry::kWkid25833);
}

Result<pb::PBField> AttributeForKey(const Reader& db, std::string_view name) {
  ASSIGN_OR_RETURN(const model::CollectionPtr col, RequireCollection(db));
  // The field is copied into the result, which therefore does not depend on the record staying
  // alive.
  if (const pb::PBField* field = col->FieldForName(name)) return *field;
  return Errorf("unknown attribtue %s in col %s", name, col->Name);
}

// Reads the database's clock and not the system's, so the time agrees with a clock that a test has
// set.
int64_t GetDbTimeMs(const Writer& db) { return oqtime::ToUnixMilli(db.clock().Now()); }

}  // namespace ovra::store
