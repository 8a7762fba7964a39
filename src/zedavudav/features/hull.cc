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

// Whether the two segments cross at a point inside both. Touching, as a point drawn onto an edge
// does, is not crossing.
bool SegmentsCross(geometry::Point a1, geometry::Point a2, geometry::Point b1, geometry::Point b2) {
  const auto side = [](geometry::Point from, geometry::Point to, geometry::Point p) {
    return (to.x - from.x) * (p.y - from.y) - (to.y - from.y) * (p.x - from.x);
  };
  const auto apart = [](double s, double t) { return (s > 0 && t < 0) || (s < 0 && t > 0); };
  return apart(side(a1, a2, b1), side(a1, a2, b2)) && apart(side(b1, b2, a1), side(b1, b2, a2));
}

bool RingsCross(const geometry::Ring& a, const geometry::Ring& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    const geometry::Point a1 = a[i], a2 = a[(i + 1) % a.size()];
    for (size_t j = 0; j < b.size(); ++j) {
      if (SegmentsCross(a1, a2, b[j], b[(j + 1) % b.size()])) return true;
    }
  }
  return false;
}

// A hole whose points all lie within the job may still leave it between them: across the gap of
// a U, through one of its holes, or around one. Its area would then be taken off twice, or where
// the job is not. The points that it shares with the job's rings do not count.
bool LeavesTheJob(const geometry::PolygonGeometry& job, const geometry::PointList& ring) {
  const geometry::Ring hole = geometry::ToVertices(ring);
  return std::ranges::any_of(job.Rings, [&](const geometry::PointList& positions) {
    const geometry::Ring existing = geometry::ToVertices(positions);
    if (RingsCross(hole, existing)) return true;
    return std::ranges::any_of(existing, [&](geometry::Point point) {
      return std::ranges::find(hole, point) == hole.end() &&
             geometry::PointIsInRing({.X = point.x, .Y = point.y}, ring);
    });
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
  if (!LiesWithin(job, ring) || LeavesTheJob(job, ring)) return Cut{.failure = kHoleOutside};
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
