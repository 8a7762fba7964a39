/*
 * Backs the planner's map settings and a few map helpers that the host calls. The minimum scale
 * and the free-hand point distance are kept as values in the caching proxy's store, so both need
 * the proxy to be running, for reading as well as for writing. The setters and getters report
 * failure inside their result, while the helpers for elevation, image archives and location return
 * an ordinary error. The GPS tracker passes each reading to its recorder and returns the output as
 * JSON.
 */
#include "planner/mapsettings/mapsettings.h"

#include <cmath>
#include <optional>

#include "base/cache/values.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/value/json.h"
#include "devadav/location/location.h"
#include "geo/elevation/profile.h"
#include "geo/reproj/reproj.h"
#include "map/geojpg/archive.h"
#include "schema/wire/wire.h"

namespace ovra::planner {
namespace {

Status NoCacheServer() { return Errorf("the caching proxy is not running"); }

}  // namespace

BoolResult SetMinScaleOverride(PlannerEnv&, const PlannerStatePtr& state, int64_t scale) {
  log::Debugf("SetMinScaleOverride(%v)", scale);
  if (!state->cacheServer) return NewBoolResultJustErr(NoCacheServer());
  // The result is declared in the condition so that a failed write is reported with its own error
  // and not as a plain false.
  if (const Status stored = cache::IntToCache(*state->cacheServer, kMinScaleOverrideKey, scale);
      !stored) {
    return NewBoolResultJustErr(stored);
  }
  return {.Success = true};
}

IntResult GetMinScaleOverride(PlannerEnv&, const PlannerStatePtr& state) {
  if (!state->cacheServer) return {.Failure = NoCacheServer().error().text()};
  const Result<std::optional<int64_t>> stored =
      cache::IntFromCache(*state->cacheServer, kMinScaleOverrideKey);
  if (!stored) return {.Failure = stored.error().text()};
  // Nothing stored is not a failure: the result is left at its defaults with no failure text.
  if (!*stored) return {};
  log::Debugf("Min level override is %v", **stored);
  return {.Success = **stored};
}

BoolResult SetFreehandPointsDistance(PlannerEnv&, const PlannerStatePtr& state, double distance) {
  log::Debugf("SetFreehandPointsDistance(%v)", distance);
  // Tested before the proxy, so an invalid distance is reported as such even when none is running.
  // Infinity is refused along with NaN, since neither is finite; no other limit is set on the
  // value.
  if (!std::isfinite(distance)) {
    return NewBoolResultJustErr(NewLocalizedError(
        {.Norwegian = "Ugyldig avstand mellom punkter i frihåndstegning: den er ikke et tall",
         .English = "Invalid distance between free-hand points: it is not a number"}));
  }
  if (!state->cacheServer) return NewBoolResultJustErr(NoCacheServer());
  if (const Status stored =
          cache::FloatToCache(*state->cacheServer, kFreehandPointsDistanceKey, distance);
      !stored) {
    return NewBoolResultJustErr(stored);
  }
  return {.Success = true};
}

// Takes the first that exists of the stored distance, the organisation's and the built-in default.
// The proxy is needed even when the answer comes from the configuration, as the stored value has
// to be ruled out first.
FloatResult GetFreehandPointsDistance(PlannerEnv&, const PlannerStatePtr& state) {
  if (!state->cacheServer) return {.Failure = NoCacheServer().error().text()};
  const Result<std::optional<double>> stored =
      cache::FloatFromCache(*state->cacheServer, kFreehandPointsDistanceKey);
  if (!stored) return {.Failure = stored.error().text()};
  std::optional<double> distance = *stored;
  // A distance that is no number, as one stored before such were refused, would draw nothing.
  if (distance && !std::isfinite(*distance)) {
    log::Warnf("Ignoring the stored free-hand points distance %v", *distance);
    // Cleared so that the fallback below applies: a stored NaN with an organisation value of 5
    // gives 5.
    distance.reset();
  }
  if (!distance) {
    // The presence checks matter because an unset protobuf field reads as its default value, which
    // would be returned as if it had been configured. A value that is set is used as it is, zero
    // included.
    if (state->orgConfig && state->orgConfig->has_map() &&
        state->orgConfig->map().has_freehandpointdistance()) {
      return {.Success = state->orgConfig->map().freehandpointdistance()};
    }
    return {.Success = kDefaultFreehandPointsDistance};
  }
  log::Debugf("GetFreehandPointsDistance is %v", *distance);
  return {.Success = *distance};
}

Result<std::string> ElevationForEsriGeometry_PBElevation(PlannerEnv&, const PlannerStatePtr& state,
                                                         std::string_view json,
                                                         const elevation::Client& heights) {
  // Checked apart from the parsing so that text which is no JSON gets a plain message, while JSON
  // of the wrong shape gets the parser's own error.
  if (!IsValidJson(json)) return Errorf("the geometry is not JSON");
  ASSIGN_OR_RETURN(const geometry::AnyGeometry geometry, ParseJson<geometry::AnyGeometry>(json));
  // Takes both the parsed geometry and the text it came from, so the two must belong together. The
  // proxy is handed over as a bare pointer, which is null when there is none.
  ASSIGN_OR_RETURN(
      const pb::PBElevation elevation,
      elevation::ElevationForAny25833(heights, state->cacheServer.get(), geometry, json));
  return wire::Encode(elevation);
}

Result<std::string> GetGeoJpgZipArchive(std::string_view image, std::string_view name) {
  // Bytes that do not decode end here, before an archive is begun.
  ASSIGN_OR_RETURN(const pb::PBGeoJpg decoded, wire::Decode<pb::PBGeoJpg>(image));
  return geojpg::GeoJpgZipArchive(decoded, name);
}

ByteResult GpsTracker::UpdateJSON(double epoch_seconds, double lat, double lng, double altitude,
                                  double speed, double speed_accuracy, double direction,
                                  double direction_accuracy, double horizontal_accuracy,
                                  double vertical_accuracy) {
  // The readings are all doubles, so a swapped pair would still compile; naming each field guards
  // against that. The names have to follow the order in which the struct declares them.
  const Result<gps::GpsTrackerOutput> output = recorder_.Update({
      .EpochSeconds = epoch_seconds,
      .Lat = lat,
      .Lng = lng,
      .Altitude = altitude,
      .Speed = speed,
      .SpeedAccuracy = speed_accuracy,
      .Direction = direction,
      .DirectionAccuracy = direction_accuracy,
      .HorizontalAccuracy = horizontal_accuracy,
      .VerticalAccuracy = vertical_accuracy,
  });
  if (!output) return NewByteResultErr(output.error(), "UpdateJSON failed");
  return NewByteResultJSON(*output);
}

std::unique_ptr<GpsTracker> NewGpsTracker() { return std::make_unique<GpsTracker>(); }

Result<geometry::PointGeometry> getCurrentLocationAsPointGeometry(PlannerEnv&,
                                                                  const PlannerStatePtr&) {
  ASSIGN_OR_RETURN(const location::Location location, location::getCurrentLocation());
  // Longitude goes first, as x, although locations are usually spoken of as latitude and
  // longitude. The point is then labelled with the reference it was projected to; changing one
  // without the other would misplace it.
  const auto [x, y] = reproj::Project4326To25833(location.Lon, location.Lat, 2);
  return geometry::PointGeometry{
      .X = x, .Y = y, .SpatialReference = {.Wkid = geometry::kWkid25833}};
}

}  // namespace ovra::planner
