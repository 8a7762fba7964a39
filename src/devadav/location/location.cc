/*
 * Answers where the user is, in EPSG:25833, and which geometries belong to the current job. A
 * position comes from the callback that the host has set, is checked and then projected; when a
 * process-wide flag or an environment variable says so, the last identify point is used in its
 * place. The callback and the flag are shared by all threads, so one is guarded and the other
 * atomic.
 */
#include "devadav/location/location.h"

#include <atomic>
#include <cmath>

#include "base/file/environment.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/task/guarded.h"
#include "geo/reproj/reproj.h"

namespace ovra::location {
namespace {

constinit std::atomic<bool> use_last_identify = false;

// Allocated once and never destroyed, so a thread that still asks for a position while the process
// exits finds it intact.
task::Guarded<LocationCallback>& Source() {
  static auto& source = *new task::Guarded<LocationCallback>;
  return source;
}

geometry::PointGeometry In25833(double x, double y) {
  return {.X = x, .Y = y, .SpatialReference = {.Wkid = geometry::kWkid25833}};
}

}  // namespace

void SetLocationCallback(LocationCallback source) { Source().Store(std::move(source)); }

void SetUseLastIdentifyAsGPSLocation(bool enabled) {
  use_last_identify = enabled;
  log::Info(enabled ? "Enabled: Using last identify location as GPS location"
                    : "Disabled: Using actual GPS location");
}

Result<Location> getCurrentLocation() {
  // Works on its own copy of the callback, so another thread may replace the source while this one
  // is being called.
  const LocationCallback source = Source().Load();
  if (!source) {
    log::Debug("Using location callback - LocationCallback not set");
    return log::FailureMsgf("LocationCallback not set");
  }
  log::Debug("Using location callback");
  std::optional<Location> location = source();
  // A position that is no number, or off the globe, would end up in a stored geometry: projected,
  // as a point that is no number or one beyond the pole.
  if (location && location->Failure.empty() && std::abs(location->Lat) <= 90 &&
      std::abs(location->Lon) <= 180) {
    return *std::move(location);
  }
  log::Warnf("Unable to get location from callback: %v", location);
  return log::FailureMsgf("Unable to get location from callback: %v", location);
}

Result<geometry::PointGeometry> getCurrentLocationAsPointGeometry(const appstate::Snapshot& app) {
  if (use_last_identify) {
    log::Info("Using latest identify location as gps location (runtime flag)");
    return getFakeDebugLocation(app);
  }
  // Read anew at each call, and only the exact text "true" counts; "TRUE" does not.
  if (file::GetEnv("USE_LAST_IDENTIFY_AS_GPS_LOCATION") == "true") {
    log::Info("Using latest identify location as gps location (env var)");
    return getFakeDebugLocation(app);
  }
  ASSIGN_OR_RETURN(const Location location, getCurrentLocation());
  // The projection takes longitude first. Longitude 15 and latitude 60 give about X 500000 and Y
  // 6651411.
  const auto [x, y] = reproj::Project4326To25833(location.Lon, location.Lat);
  return In25833(x, y);
}

Result<geometry::PointGeometry> getFakeDebugLocation(const appstate::Snapshot& app) {
  // An exact 0 on either axis counts as not set, so (5, 0) is refused just as (0, 0) is.
  const auto [x, y] = app.env().lastIdentifyPoint.Load();
  // The host's identify may have been given a point that is no number.
  if (x == 0 || y == 0 || !std::isfinite(x) || !std::isfinite(y)) {
    return Errorf("no GPS and no identify location set");
  }
  log::Debug("Using latest identify point");
  return In25833(x, y);
}

Result<JobGeometries> getCurrentJobGeometries(const appstate::Snapshot& app) {
  const auto job = app.env().currentJob.Get();
  if (!job) return Errorf("current jobs is nil");
  // The job read from the slot is passed on, so the whole lookup concerns one job even if the slot
  // changes meanwhile.
  return GeometriesOfJob(app, *job);
}

Result<JobGeometries> GeometriesOfJob(const appstate::Snapshot& app,
                                      const appstate::CurrentJob& job) {
  const auto client = app.GetSyncDb(job.SubCollection);
  if (!client) return Error("unable to get collection", {client.error()});
  // As a filter, an empty id would find the stands that belong to no job.
  if (job.GlobalID.empty()) return Errorf("current job has no global id");
  // The stands point to their job through this attribute; the job itself holds no list of them.
  ASSIGN_OR_RETURN(auto geometries, (*client)->db().GetGeometriesByIndexedAttribute(
                                        {}, "_parentGlobalId", job.GlobalID));
  return JobGeometries{.geometries = std::move(geometries), .database = *client};
}

}  // namespace ovra::location
