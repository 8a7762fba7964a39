// The planner's map settings, the device's position on the map, heights along a drawn geometry,
// geo-referenced JPEG archives and the host's GPS track recorder. Any thread may call the free
// functions; a GpsTracker says below how it may be shared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "geo/elevation/client.h"
#include "geo/geometry/records.h"
#include "geo/gps/tracker.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::planner {

inline constexpr char kMinScaleOverrideKey[] = "minScaleOverride";
inline constexpr char kFreehandPointsDistanceKey[] = "freehandPointsDistance";
// The distance between free-hand points when neither the user nor the organisation set one.
inline constexpr double kDefaultFreehandPointsDistance = 3.0;

// A scale denominator that replaces the minimum scale of the order map's layers; 0 or less, and
// nothing stored, mean none. Kept in the caching proxy's key/value store.
BoolResult SetMinScaleOverride(PlannerEnv& env, const PlannerStatePtr& state, int64_t scale);
IntResult GetMinScaleOverride(PlannerEnv& env, const PlannerStatePtr& state);

// Metres between the points of a free-hand line. Without a stored value: the organisation map's
// freeHandPointDistance, else kDefaultFreehandPointsDistance.
BoolResult SetFreehandPointsDistance(PlannerEnv& env, const PlannerStatePtr& state,
                                     double distance);
FloatResult GetFreehandPointsDistance(PlannerEnv& env, const PlannerStatePtr& state);

// The encoded PBElevation of an ArcGIS point, polyline or polygon in EPSG:25833, the heights
// remembered in the caching proxy. A text that does not decode asks no service.
Result<std::string> ElevationForEsriGeometry_PBElevation(
    PlannerEnv& env, const PlannerStatePtr& state, std::string_view json,
    const elevation::Client& heights = elevation::DefaultClient());

// The ZIP archive of an encoded PBGeoJpg under `name`.
Result<std::string> GetGeoJpgZipArchive(std::string_view image, std::string_view name);

// The host's recorder of one GPS track. Threads may share it, though the host feeds it from one
// thread at a time; it keeps its track until it is dropped.
class GpsTracker {
 public:
  // The fix's fields in the host's order; the answer is the recorder's output as JSON, or the
  // failure "UpdateJSON failed" with the cause.
  ByteResult UpdateJSON(double epoch_seconds, double lat, double lng, double altitude, double speed,
                        double speed_accuracy, double direction, double direction_accuracy,
                        double horizontal_accuracy, double vertical_accuracy);
  // Does nothing: the track stays as it is.
  void Stop() {}

 private:
  gps::GpsTracker recorder_;
};

std::unique_ptr<GpsTracker> NewGpsTracker();

// The position that the host's location callback gives, in EPSG:25833 rounded to centimetres.
// Without a callback, or when it fails, the error says so; there is no other source.
Result<geometry::PointGeometry> getCurrentLocationAsPointGeometry(PlannerEnv& env,
                                                                  const PlannerStatePtr& state);

}  // namespace ovra::planner
