/*
 * Turns the supply points and local locations of an order into point features and makes the local
 * collection match them. A reload reads the stored rows and both lists first, converts and
 * deduplicates the lists, deletes stored rows whose id is no longer listed, and then writes each
 * fresh location. The geoposition id serves as the global id throughout, so it decides what is a
 * duplicate, what is stale and what is overwritten.
 */
#include "rireroro/supplypoints/supplypoints.h"

#include <set>

#include "base/cache/request_handler.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/value/json_util.h"
#include "geo/reproj/reproj.h"
#include "model/agsfeature/codec.h"
#include "org/orgconfig/sync_collections.h"
#include "store/features/ags_writes.h"
#include "store/features/database.h"

namespace ovra::supplypoints {
namespace {

using rireroro::SDRetroLocalLocation;
using rireroro::SDRetroLocalLocations;
using rireroro::SDRetroSupplyPoints;

// Appends without looking for duplicates: a supply point whose pickup and turning locations share
// the id "a" adds "a" twice, and NewRireroroLocations() drops the second.
void AddSupplyPoints(std::string_view order_id, const SDRetroSupplyPoints& points,
                     std::vector<RireroroLocation>& out) {
  for (const rireroro::SDRetroSupplyPoint& point : points) {
    for (const SDRetroLocalLocation* location : {&point.PickupPoint, &point.TurningPoint}) {
      // A feature needs a global id: without one its save would fail and stop the reload.
      if (location->GeoPositionID.value_or("").empty()) {
        log::Warnf("Skipping a location of supply point %v without GeopositionId", point.GroupID);
        continue;
      }
      out.push_back(NewRireroroLocation(order_id, *location, point.GroupID));
    }
  }
}

// Searches what is already in `out`, including the local locations just added, so a supply point's
// location keeps its group id over a bare one with the same id.
void AddLocalLocations(std::string_view order_id, const SDRetroLocalLocations& locations,
                       std::vector<RireroroLocation>& out) {
  for (const SDRetroLocalLocation& location : locations) {
    const std::string id = location.GeoPositionID.value_or("");
    // Left out without a log line, unlike a supply point's location.
    if (id.empty()) continue;
    const bool used = std::any_of(out.begin(), out.end(), [&](const RireroroLocation& earlier) {
      return earlier.Attributes.GlobalId == id;
    });
    if (!used) out.push_back(NewRireroroLocation(order_id, location, ""));
  }
}

}  // namespace

ValueMap RireroroLocation::GetAttributes() const {
  Result<ValueMap> map = StructToMap(Attributes);
  if (!map) {
    log::Errorf("Unable to create struct map of %v: %v", Attributes.GlobalId, map.error());
    return {};
  }
  return *std::move(map);
}

RireroroLocation NewRireroroLocation(std::string_view order_id,
                                     const SDRetroLocalLocation& location,
                                     std::string_view group_id) {
  // The projection takes longitude first, as x, then latitude.
  const reproj::XY xy = reproj::Project4326To25833(location.Longitude, location.Latitude);
  return {.Attributes = {.OrderId = std::string(order_id),
                         .HeadId = std::string(order_id),
                         .GlobalId = location.GeoPositionID.value_or(""),
                         .Name = location.Name,
                         .Type = location.GeoRelType,
                         .GroupID = std::string(group_id)},
          .Geometry = {.X = xy.x, .Y = xy.y}};
}

std::vector<RireroroLocation> NewRireroroLocations(std::string_view order_id,
                                                   const std::vector<RetroSource>& sources) {
  std::vector<RireroroLocation> made;
  for (const RetroSource& source : sources) {
    if (const auto* points = std::get_if<SDRetroSupplyPoints>(&source)) {
      AddSupplyPoints(order_id, *points, made);
    } else {
      AddLocalLocations(order_id, std::get<SDRetroLocalLocations>(source), made);
    }
  }
  std::vector<RireroroLocation> unique;
  std::set<std::string> ids;
  for (RireroroLocation& location : made) {
    // insert() copies the id before the location is moved from, and its `second` is false for an
    // id seen earlier, so the first location wins.
    if (ids.insert(location.Attributes.GlobalId).second) unique.push_back(std::move(location));
  }
  return unique;
}

Status ReloadRetroFeatures(const pb::Config& config, syncdbs::SyncDbs& sync_dbs,
                           std::string_view order_id, std::string_view order_field,
                           const RetroSources& sources, const tradeclient::OptParms& parms) {
  const std::vector<const pb::ConfigSyncCollection*> collections =
      orgconfig::CollectionConfigsForFeature(config.sync(), kSupplyPointsFeature);
  if (collections.empty()) return Errorf("missing supply points collection in config");
  ASSIGN_OR_RETURN(const syncdbs::SyncClientDatabasePtr sync_db,
                   sync_dbs.GetSyncDb(collections.front()->name()));
  store::Database& db = sync_db->db();
  ASSIGN_OR_RETURN(const std::string client_id, db.GetClientId());
  // The rows are looked up by this order's id, so other orders' features are not candidates for
  // deletion.
  ASSIGN_OR_RETURN(const store::DBGeometries existing,
                   db.GetGeometriesByIndexedAttribute(Context(), order_field, Value(order_id)));

  const tradeclient::ReqParms used =
      parms.value_or(tradeclient::ReqParms{.Mode = cache::kReadWebUpdateCache});
  // Both lists must arrive before anything is changed: a failed fetch returns here with the stored
  // features untouched. Two successful but empty lists go on, and all the order's features are
  // deleted.
  ASSIGN_OR_RETURN(SDRetroSupplyPoints points, sources.supply_points(used));
  ASSIGN_OR_RETURN(SDRetroLocalLocations locations, sources.local_locations(used));
  const std::vector<RireroroLocation> fresh =
      NewRireroroLocations(order_id, {std::move(points), std::move(locations)});

  // With "a" and "b" stored and "a" and "c" fresh, "b" is deleted, "a" is left for the last loop
  // to write again, and "c" is added.
  std::set<std::string> fresh_ids;
  for (const RireroroLocation& location : fresh) fresh_ids.insert(location.Attributes.GlobalId);
  for (const model::DBGeometry& row : existing) {
    if (fresh_ids.contains(row.GlobalId)) continue;
    log::Debug("Removing sd feature " + row.GlobalId + ", no longer found on retro servers");
    if (const Status deleted = db.SetDeleted(row.GlobalId, ""); !deleted) {
      return log::Failure(deleted.error(), "Unable to clean old sd feature " + row.GlobalId);
    }
  }
  for (const RireroroLocation& location : fresh) {
    const Result<model::Feature> feature = model::AgsFeatureFromStruct(location, pb::POINT);
    if (!feature) {
      return log::Failure(feature.error(), "Unable to convert ags feature from struct");
    }
    if (const Status saved = store::InsertAgsFeature(db, *feature, nullptr, client_id); !saved) {
      return log::Failure(saved.error(), "Unable to insert feature");
    }
  }
  return {};
}

}  // namespace ovra::supplypoints
