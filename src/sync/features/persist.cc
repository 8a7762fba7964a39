/*
 * Saves whole features and marks features deleted in the database of their collection. The save
 * and the deletes first get the collection's client from the registry, so an unknown collection
 * fails before the other arguments are looked at. A save takes its global id from the values and
 * reads the geometry before it writes; the deletes go through SetDeleted, one call for each
 * feature.
 */
#include "sync/features/persist.h"

#include <optional>
#include <string>
#include <utility>

#include "base/error/kinds.h"
#include "model/collection/read_values.h"
#include "model/messages/geometries.h"
#include "store/queries/collection_reads.h"

namespace ovra::syncfeatures {

// Reading the geometry comes before the one write at the end, so bytes that cannot be read leave
// an earlier stored feature as it was.
Result<store::InsertResult> PersistFeature(const SyncDbs& dbs, const pb::PBValues& values,
                                           const pb::PBGeometry* geometry,
                                           std::string_view collection,
                                           std::string_view client_id) {
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection));
  ASSIGN_OR_RETURN(const auto col, store::RequireCollection(client->db()));
  ASSIGN_OR_RETURN(const std::string global_id, model::GlobalIdFromValues(*col, values));

  std::optional<model::ParsedGeometry> parsed;
  if (geometry != nullptr && !geometry->geom().empty()) {
    Result<model::ParsedGeometry> read = model::ParsePBGeometryBytes(geometry->geom());
    if (read) {
      parsed = *std::move(read);
    } else if (read.error().As<EmptyResult>() == nullptr) {
      // An empty point, as the map client writes one, is saved as no position.
      return read.error().Wrap(Sprintf("unable to read the geometry of %v", global_id));
    }
  }
  // No geometry and an empty point both reach the store as null. `parsed` lives until the call
  // returns, so the pointer into it stays valid.
  return client->db().InsertOrUpdateGeometry({}, global_id, values,
                                             parsed ? &parsed->geom : nullptr, client_id);
}

Error NoGlobalIdToDelete() {
  return NewLocalizedError(
      {.Norwegian = "objektet mangler global id", .English = "the feature has no global id"});
}

Status DeleteFeature(const SyncDbs& dbs, std::string_view global_id, std::string_view collection,
                     std::string_view client_id) {
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection));
  if (global_id.empty()) return NoGlobalIdToDelete();
  return client->db().SetDeleted(global_id, client_id);
}

Status DeleteFeaturesByIndexedAttribute(const SyncDbs& dbs, std::string_view attribute,
                                        std::string_view value, std::string_view collection,
                                        std::string_view client_id) {
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection));
  // It names no feature, and would delete every one whose attribute is empty, on the server too.
  if (value.empty()) return {};
  // The matches are collected before the first is marked, so the deletes do not disturb the search
  // they come from.
  ASSIGN_OR_RETURN(const model::DBFeatures features,
                   client->db().GetFeaturesByIndexedAttribute({}, attribute, value));
  for (const model::DBFeature& feature : features) {
    RETURN_IF_ERROR(client->db().SetDeleted(feature.Geometry.GlobalId, client_id));
  }
  return {};
}

}  // namespace ovra::syncfeatures
