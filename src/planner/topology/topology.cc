#include "planner/topology/topology.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "geo/geometry/encoding.h"
#include "geo/polymerge/polymerge.h"
#include "model/agsfeature/codec.h"
#include "model/collection/attribute_map.h"
#include "model/collection/read_values.h"
#include "model/stored/convert.h"
#include "org/companies/registry.h"
#include "schema/messages/messages.h"
#include "store/features/ags_writes.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {
namespace {

using geometry::PointList;
using geometry::PolygonGeometry;
using geometry::Position;

constexpr double kTolerance = 1e-9;
constexpr char kHarvestCollection[] = "PTommerdrift";

double X(const Position& p) {
  return p.size() > 0 ? p[0] : std::numeric_limits<double>::quiet_NaN();
}
double Y(const Position& p) {
  return p.size() > 1 ? p[1] : std::numeric_limits<double>::quiet_NaN();
}

bool SamePoint(const Position& a, const Position& b) {
  if (a.size() < 2 || b.size() < 2) return a == b;
  return std::abs(X(a) - X(b)) < kTolerance && std::abs(Y(a) - Y(b)) < kTolerance;
}

PointList closedRing(const PointList& ring) {
  if (ring.empty() || SamePoint(ring.front(), ring.back())) return ring;
  PointList closed = ring;
  closed.push_back(ring.front());
  return closed;
}

PointList compactConsecutiveDuplicatePoints(const PointList& ring) {
  PointList kept;
  for (const Position& point : ring) {
    if (kept.empty() || !SamePoint(kept.back(), point)) kept.push_back(point);
  }
  if (!kept.empty() && !SamePoint(kept.front(), kept.back())) kept.push_back(kept.front());
  return kept;
}

double orientation(const Position& p, const Position& q, const Position& r) {
  const double value = (X(q) - X(p)) * (Y(r) - Y(p)) - (Y(q) - Y(p)) * (X(r) - X(p));
  return std::abs(value) < kTolerance ? 0 : value;
}

bool onSegment(const Position& p, const Position& q, const Position& r) {
  return std::min(X(p), X(q)) - kTolerance <= X(r) && X(r) <= std::max(X(p), X(q)) + kTolerance &&
         std::min(Y(p), Y(q)) - kTolerance <= Y(r) && Y(r) <= std::max(Y(p), Y(q)) + kTolerance;
}

bool segmentBoundsOverlap(const Position& a1, const Position& a2, const Position& b1,
                          const Position& b2) {
  return std::min(X(a1), X(a2)) <= std::max(X(b1), X(b2)) + kTolerance &&
         std::min(X(b1), X(b2)) <= std::max(X(a1), X(a2)) + kTolerance &&
         std::min(Y(a1), Y(a2)) <= std::max(Y(b1), Y(b2)) + kTolerance &&
         std::min(Y(b1), Y(b2)) <= std::max(Y(a1), Y(a2)) + kTolerance;
}

// The order's timber-harvest features, read from their collection.
struct OrderPolygons {
  syncdbs::SyncClientDatabasePtr db;
  model::CollectionPtr col;
  std::string collection;
  model::DBFeatures rows;
};

Result<OrderPolygons> harvestDatabase(const PlannerState& state) {
  if (state.syncDbs == nullptr) return Errorf("no sync databases");
  OrderPolygons order;
  order.collection = companies::PrefixForOrgNum(state.orgNum) + kHarvestCollection;
  ASSIGN_OR_RETURN(order.db, state.syncDbs->GetSyncDb(order.collection));
  ASSIGN_OR_RETURN(order.col, order.db->db().GetTheCollection());
  if (order.col == nullptr) return Errorf("unable to get collection for %v", order.collection);
  return order;
}

Result<OrderPolygons> mergeFetchTommerdriftPolygons(const PlannerState& state,
                                                    const std::string& order_id) {
  ASSIGN_OR_RETURN(OrderPolygons order, harvestDatabase(state));
  ASSIGN_OR_RETURN(order.rows, order.db->db().GetFeaturesByIndexedAttribute(Context(), "_headId",
                                                                            Value(order_id)));
  return order;
}

struct Converted {
  model::Features features;
  std::vector<PolygonGeometry> polygons;
};

Result<Converted> mergeMapDbFeaturesToPolygons(const OrderPolygons& order) {
  const model::AttributeIdMaps maps(order.col->Fields);
  Converted converted;
  for (const model::DBFeature& row : order.rows) {
    ASSIGN_OR_RETURN(model::Feature feature, model::ToAgsFeature(row, maps));
    PolygonGeometry polygon;
    if (const auto* stored = feature.GetGeometry<PolygonGeometry>()) polygon.Rings = stored->Rings;
    converted.features.push_back(std::move(feature));
    converted.polygons.push_back(std::move(polygon));
  }
  return converted;
}

std::vector<FeatureLabel> mergeFeatureLabels(const OrderPolygons& order) {
  std::vector<FeatureLabel> labels;
  for (const model::DBFeature& row : order.rows) {
    const std::string name = model::StringValueForAttrNameNoErr(*order.col, row.Values, "name");
    const std::string& id = row.Geometry.GlobalId;
    FeatureLabel& label = labels.emplace_back(FeatureLabel{.logged = id});
    if (name.empty()) {
      label.shown = id;
    } else if (id.empty()) {
      label.shown = name;
    } else {
      label.shown = Sprintf("%s (%s)", name, id);
    }
  }
  return labels;
}

Status mergeWriteBackToDatabase(const PlannerState& state, const OrderPolygons& order,
                                const std::vector<PolygonGeometry>& merged) {
  for (size_t i = 0; i < merged.size() && i < order.rows.size(); ++i) {
    ASSIGN_OR_RETURN(geometry::MultiPolygon shape,
                     geometry::NewGeomMultiPolygonFromAgsPolygon(merged[i]));
    const geometry::Geometry geom(std::move(shape));
    const model::DBFeature& row = order.rows[i];
    ASSIGN_OR_RETURN(const std::string global_id,
                     model::GlobalIdFromValues(*order.col, row.Values));
    RETURN_IF_ERROR(order.db->db().InsertOrUpdateGeometry(Context(), global_id, row.Values, &geom,
                                                          state.clientId));
  }
  return {};
}

void announce(PlannerEnv& env, const std::string& collection, size_t count) {
  pb::PBCallback event;
  auto& update = *event.mutable_synccollectionupdate();
  update.set_collectionname(collection);
  update.set_numupdates(static_cast<int64_t>(count));
  env.events()->passCallback(event);
}

Status merge(PlannerEnv& env, const PlannerState& state, const std::string& order_id) {
  // Stands of no order share the blank head id: they are no order's to snap together.
  if (text::IsBlank(order_id)) {
    return NewLocalizedError({.Norwegian = "Fiks topologi mangler ordre",
                              .English = "Fixing the topology needs an order"});
  }
  ASSIGN_OR_RETURN(const OrderPolygons order, mergeFetchTommerdriftPolygons(state, order_id));
  ASSIGN_OR_RETURN(Converted converted, mergeMapDbFeaturesToPolygons(order));
  const std::vector<FeatureLabel> labels = mergeFeatureLabels(order);
  ASSIGN_OR_RETURN(const MergeChoice choice,
                   mergePolygonsWithValidFallback(converted.polygons, labels));
  log::Debugf("MergePolygons selected maxDist %v", choice.distance);
  env.mergeUndos().Push(std::move(converted.features));
  RETURN_IF_ERROR(mergeWriteBackToDatabase(state, order, choice.polygons));
  announce(env, order.collection, choice.polygons.size());
  return {};
}

// Puts back the borders that the feature had before the merge. A merge changes nothing else, so
// what was changed since (an attribute edited, a change from the server) stays. A feature that is
// no longer stored comes back whole.
Status restoreBorders(const PlannerState& state, const OrderPolygons& order,
                      const model::Feature& feature) {
  const ValueMap& attributes = feature.GetAttributes();
  const auto id = attributes.find(order.col->GlobalIdField);
  const std::string global_id =
      id == attributes.end() || id->second.IsNull() ? "" : id->second.String();
  if (!global_id.empty()) {
    ASSIGN_OR_RETURN(const std::optional<model::DBFeature> stored,
                     order.db->db().GetFeatureForGlobalId(global_id));
    if (stored) {
      ASSIGN_OR_RETURN(const std::optional<geometry::Geometry> geom,
                       model::GeomFromAgsFeature(feature, order.col->GeometryType));
      RETURN_IF_ERROR(order.db->db().InsertOrUpdateGeometry(
          Context(), global_id, stored->Values, geom ? &*geom : nullptr, state.clientId));
      return {};
    }
  }
  return store::InsertAgsFeature(order.db->db(), feature, order.col, state.clientId);
}

Status undo(PlannerEnv& env, const PlannerState& state) {
  ASSIGN_OR_RETURN(const OrderPolygons order, harvestDatabase(state));
  const std::optional<MergeUndos::Entry> entry = env.mergeUndos().Latest();
  if (!entry) return Errorf("nothing to undo");
  // The entry stays listed until every feature is back, so that a failed restore can be tried
  // again: it holds the only copy of the old polygons.
  for (const model::Feature& feature : entry->features) {
    RETURN_IF_ERROR(restoreBorders(state, order, feature));
  }
  log::Debugf("UndoMergePolygons undo list size is %v", env.mergeUndos().Drop(entry->id));
  announce(env, order.collection, entry->features.size());
  return {};
}

}  // namespace

bool segmentsIntersect(const Position& a1, const Position& a2, const Position& b1,
                       const Position& b2) {
  if (!segmentBoundsOverlap(a1, a2, b1, b2)) return false;
  const double o1 = orientation(a1, a2, b1);
  const double o2 = orientation(a1, a2, b2);
  const double o3 = orientation(b1, b2, a1);
  const double o4 = orientation(b1, b2, a2);
  if (o1 == 0 && onSegment(a1, a2, b1)) return true;
  if (o2 == 0 && onSegment(a1, a2, b2)) return true;
  if (o3 == 0 && onSegment(b1, b2, a1)) return true;
  if (o4 == 0 && onSegment(b1, b2, a2)) return true;
  return (o1 > 0) != (o2 > 0) && (o3 > 0) != (o4 > 0);
}

bool ringsIntersect(const PointList& a, const PointList& b) {
  const PointList first = closedRing(a);
  const PointList second = closedRing(b);
  for (size_t i = 0; i + 1 < first.size(); ++i) {
    for (size_t j = 0; j + 1 < second.size(); ++j) {
      if (segmentsIntersect(first[i], first[i + 1], second[j], second[j + 1])) return true;
    }
  }
  return false;
}

Status validateSimpleRing(const PointList& ring) {
  const PointList points = compactConsecutiveDuplicatePoints(closedRing(ring));
  if (points.size() < 4) return Errorf("ringen har for få punkter");
  for (size_t i = 0; i < points.size(); ++i) {
    const Position& p = points[i];
    if (p.size() < 2 || !std::isfinite(p[0]) || !std::isfinite(p[1])) {
      return Errorf("punkt %d har ugyldige koordinater", i);
    }
  }
  const size_t last = points.size() - 2;  // The index of the last segment.
  for (size_t i = 0; i <= last; ++i) {
    for (size_t j = i + 2; j <= last; ++j) {
      if (i == 0 && j == last) continue;  // The first and the last segment meet at the start.
      if (segmentsIntersect(points[i], points[i + 1], points[j], points[j + 1])) {
        return Errorf("selvkryss mellom segment %d-%d og %d-%d", i, i + 1, j, j + 1);
      }
    }
  }
  return {};
}

Status validateMergedPolygon(const PolygonGeometry& polygon) {
  ASSIGN_OR_RETURN(const geometry::MultiPolygon shape,
                   geometry::NewGeomMultiPolygonFromAgsPolygon(polygon));
  const PolygonGeometry round_trip = geometry::NewAgsPolygonGeometryFromMultiGeom(shape);
  const geometry::PointLists& rings = round_trip.Rings;
  if (rings.empty()) return Errorf("mangler polygonringer etter geometri-roundtrip");
  for (size_t k = 0; k < rings.size(); ++k) {
    if (Status ring = validateSimpleRing(rings[k]); !ring) {
      return Errorf("ring %d: %w", k + 1, ring.error());
    }
  }
  for (size_t j = 0; j < rings.size(); ++j) {
    for (size_t k = j + 1; k < rings.size(); ++k) {
      if (ringsIntersect(rings[j], rings[k]))
        return Errorf("ring %d krysser ring %d", j + 1, k + 1);
    }
  }
  return {};
}

Status validateMergedPolygons(std::span<const PolygonGeometry> polygons,
                              std::span<const FeatureLabel> labels) {
  for (size_t i = 0; i < polygons.size(); ++i) {
    const Status valid = validateMergedPolygon(polygons[i]);
    if (valid) continue;
    const FeatureLabel label = i < labels.size() ? labels[i] : FeatureLabel{};
    const auto failure = [&](const std::string& name) {
      return Sprintf("%s ville fått ugyldig geometri: %s",
                     name.empty() ? Sprintf("flate %d", i + 1) : name, valid.error().text());
    };
    return NewErrorWithLogText(failure(label.shown), failure(label.logged));
  }
  return {};
}

Result<MergeChoice> mergePolygonsWithValidFallback(const std::vector<PolygonGeometry>& polygons,
                                                   std::span<const FeatureLabel> labels) {
  std::optional<Error> last;
  for (const double distance : kMergeDistances) {
    std::vector<PolygonGeometry> merged = polymerge::MergeCommonPolygons(polygons, distance);
    const Status valid = validateMergedPolygons(merged, labels);
    if (valid) return MergeChoice{.distance = distance, .polygons = std::move(merged)};
    last = Errorf("maxDist %.1f: %w", distance, valid.error());
  }
  return Errorf("fiks topologi ga ugyldig geometri for alle avstander: %w", *last);
}

BoolResult MergePolygons(PlannerEnv& env, const PlannerStatePtr& state,
                         const std::string& order_id) {
  return env.flights().Do<BoolResult>("merge polygons for " + order_id, [&] {
    return NewBoolResultJustErr(merge(env, *state, order_id));
  });
}

BoolResult UndoMergePolygons(PlannerEnv& env, const PlannerStatePtr& state) {
  return env.flights().Do<BoolResult>("undo merge polygons",
                                      [&] { return NewBoolResultJustErr(undo(env, *state)); });
}

double GetMergePolygonsDistance(PlannerEnv& env, const std::string& order_id) {
  env.mergeUndos().MakeCurrent(order_id);
  const double distance = kMergeDistances[0];
  log::Debugf("MergePolygonsDistance is %v", distance);
  return distance;
}

int64_t GetMergePolygonsUndos(PlannerEnv& env, const std::string& order_id) {
  const auto count = static_cast<int64_t>(env.mergeUndos().MakeCurrent(order_id));
  log::Debugf("MergePolygonsUndo list length is %v", count);
  return count;
}

}  // namespace ovra::planner
