// Merging the timber-harvest polygons of one order ("fiks topologi"): the polygons are snapped
// together within the largest of a few distances that still gives valid simple polygons, written
// back into the order's collection, and the features as they were are kept so that the merge can
// be undone.
//
// The undo list and the order it belongs to are the env's (MergeUndos). Merges and undos join the
// planner's single-flight group by key; merges of different orders run at once. Any thread may
// call these.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "geo/geometry/records.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::planner {

// The distances tried, in this order, in metres.
inline constexpr double kMergeDistances[] = {2.0, 1.8, 1.5, 1.2, 1.0};

// Success once the merged polygons are written; else the error's text in Failure.
BoolResult MergePolygons(PlannerEnv& env, const PlannerStatePtr& state,
                         const std::string& order_id);
// Restores the borders of the features of the latest merge, whichever order it was of; what was
// changed in them since stays.
BoolResult UndoMergePolygons(PlannerEnv& env, const PlannerStatePtr& state);
// The first distance; makes the order current, which empties the undo list of another.
double GetMergePolygonsDistance(PlannerEnv& env, const std::string& order_id);
// The number of merges that can be undone, once the order is current.
int64_t GetMergePolygonsUndos(PlannerEnv& env, const std::string& order_id);

// How a failure names a feature: to the user by its name and global id, and in the log by its
// global id alone, since the name is what a user typed. Either may be empty.
struct FeatureLabel {
  std::string shown;
  std::string logged;
};

// The checks of a merge result, for tests. Rings, polygons and segments are named in the errors;
// rings and polygons counted from 1, points from 0. `labels` may be shorter than `polygons`, and a
// polygon without a label is "flate N".
Status validateMergedPolygons(std::span<const geometry::PolygonGeometry> polygons,
                              std::span<const FeatureLabel> labels);
Status validateMergedPolygon(const geometry::PolygonGeometry& polygon);
Status validateSimpleRing(const geometry::PointList& ring);
// Touching counts as intersecting.
bool segmentsIntersect(const geometry::Position& a1, const geometry::Position& a2,
                       const geometry::Position& b1, const geometry::Position& b2);
bool ringsIntersect(const geometry::PointList& a, const geometry::PointList& b);

struct MergeChoice {
  double distance = 0;
  std::vector<geometry::PolygonGeometry> polygons;
};
// The merge at the first distance whose result is valid.
Result<MergeChoice> mergePolygonsWithValidFallback(
    const std::vector<geometry::PolygonGeometry>& polygons, std::span<const FeatureLabel> labels);

}  // namespace ovra::planner
