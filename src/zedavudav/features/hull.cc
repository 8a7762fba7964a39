// Cutting a hole into a job's polygon.
#include <algorithm>
#include <optional>
#include <string>

#include "base/log/log.h"
#include "base/value/json.h"
#include "geo/geometry/containment.h"
#include "geo/geometry/encoding.h"
#include "geo/geometry/records.h"
#include "schema/wire/wire.h"
#include "zedavudav/features/features.h"

namespace ovra::features {
namespace {

constexpr char kEmptyHole[] = "Geometrien er tom";
constexpr char kHoleOutside[] = "Hullet må være fullstendig omsluttet av tiltaket";

// What the transaction decided: a rule that the hole breaks, or whether it was stored.
struct Cut {
  std::string failure;
  bool saved = false;
};

std::string_view ResultName(store::InsertResult result) {
  switch (result) {
    case store::InsertResult::kEqual:
      return "equal";
    case store::InsertResult::kSaved:
      return "saved";
    case store::InsertResult::kNotFound:
      return "not found";
  }
  return "unknown";
}

// The cut's polygon; none when it has no geometry bytes.
Result<std::optional<geometry::PolygonGeometry>> ReadHole(const std::string& cut_bytes) {
  ASSIGN_OR_RETURN(const pb::PBSlimFeature cut, wire::Decode<pb::PBSlimFeature>(cut_bytes));
  if (!cut.has_geometry() || cut.geometry().geom().empty()) return std::nullopt;
  geometry::PolygonGeometry hole;
  if (const Status read = ReadJson(cut.geometry().geom(), hole); !read) {
    return Errorf("unable to unmarshal geom into ags: %v", read.error());
  }
  return hole;
}

bool IsEmptyHole(const std::optional<geometry::PolygonGeometry>& hole) {
  return !hole || hole->Rings.empty() || hole->Rings.front().empty() ||
         hole->Rings.front().front().empty();
}

bool LiesWithin(const geometry::PolygonGeometry& job, const geometry::PointList& ring) {
  return std::ranges::all_of(ring, [&](const geometry::Position& position) {
    if (!geometry::HasXY(position)) return false;
    return geometry::PolygonContainsPoint(job, {.X = position[0], .Y = position[1]});
  });
}

Result<Cut> CutHole(store::Writer& tx, const std::string& global_id, const std::string& cut_bytes,
                    const std::string& client_id) {
  ASSIGN_OR_RETURN(const std::optional<model::DBFeature> stored,
                   tx.GetFeatureForGlobalId(global_id));
  ASSIGN_OR_RETURN(std::optional<geometry::PolygonGeometry> hole, ReadHole(cut_bytes));
  if (IsEmptyHole(hole)) return Cut{.failure = kEmptyHole};
  if (hole->Rings.size() > 1) return Errorf("got %v rings. expected 1", hole->Rings.size());

  const geometry::Geometry* existing = stored ? stored->Geometry.Geometry() : nullptr;
  if (existing == nullptr) return Errorf("unable to fetch existing geometry");
  const auto* multi = existing->As<geometry::MultiPolygon>();
  if (multi == nullptr) {
    return Errorf("unexpected existing geometry type %v", existing->TypeName());
  }
  geometry::PolygonGeometry job = geometry::NewAgsPolygonGeometryFromMultiGeom(*multi);
  if (job.Rings.empty()) return Errorf("unable to convert existing multi to ags");

  geometry::PointList ring = std::move(hole->Rings.front());
  // Only the points are tested: edges that cross the outline or a hole pass.
  if (!LiesWithin(job, ring)) return Cut{.failure = kHoleOutside};
  if (!geometry::IsPathCounterClockWise(ring)) {
    log::Debug("Incoming hull was not CCW, reversing");
    std::ranges::reverse(ring);
  }
  job.Rings.push_back(std::move(ring));
  ASSIGN_OR_RETURN(const geometry::MultiPolygon cut,
                   geometry::NewGeomMultiPolygonFromAgsPolygon(job));
  const geometry::Geometry geom(cut);
  ASSIGN_OR_RETURN(const store::InsertResult result,
                   tx.InsertOrUpdateGeometry({}, global_id, stored->Values, &geom, client_id));
  log::Debugf("Geometry updated: %v", ResultName(result));
  return Cut{.saved = result == store::InsertResult::kSaved};
}

}  // namespace

Result<svc::PersistHullResponse> PersistHull(const appstate::Snapshot& app, lists::ListPages& lists,
                                             const svc::PersistHullRequest& request) {
  JSONDump(request, "PersistHull");
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(const syncdbs::SyncClientDatabasePtr client,
                   dbs->GetSyncDbMaybe(request.collection()));
  if (!client) return Errorf("db for '%v' not found", request.collection());

  // Read, checked and written in one transaction, so that two holes cut at once are both kept.
  ASSIGN_OR_RETURN(const Cut cut, client->db().Transact("PersistHull", [&](store::Writer& tx) {
    return CutHole(tx, request.globalid(), request.pbslimfeaturecut(), app.login().ClientID);
  }));

  svc::PersistHullResponse response;
  if (!cut.failure.empty()) {
    response.set_failure(cut.failure);
    return response;
  }
  if (cut.saved) lists.SyncCollectionUpdated(app, request.collection(), {request.globalid()}, {});
  return response;
}

}  // namespace ovra::features
