// Where the user is, and where the current job is. Any thread may call these.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "base/value/record.h"
#include "devadav/state/snapshot.h"
#include "geo/geometry/records.h"

namespace ovra::location {

struct Location {
  double Lat = 0;  // WGS 84.
  double Lon = 0;
  double Accuracy = 0;  // Metres.
  std::string Failure;  // Empty when the rest is valid.
};
RECORD(Location) = {FIELD(Lat), FIELD(Lon), FIELD(Accuracy), FIELD(Failure)};

// The process's source of positions, for a host that has one; null for none. It is called from any
// thread, under no lock.
using LocationCallback = std::function<std::optional<Location>()>;
void SetLocationCallback(LocationCallback source);

// For trying the app at a desk: the point that was last tapped on the map then stands for the
// device's. So it does when the variable USE_LAST_IDENTIFY_AS_GPS_LOCATION is "true".
void SetUseLastIdentifyAsGPSLocation(bool enabled);

// What the source says.
Result<Location> getCurrentLocation();

// The user's position and the last tapped point, in EPSG:25833.
Result<geometry::PointGeometry> getCurrentLocationAsPointGeometry(const appstate::Snapshot& app);
Result<geometry::PointGeometry> getFakeDebugLocation(const appstate::Snapshot& app);

struct JobGeometries {
  store::DBGeometries geometries;
  syncdbs::SyncClientDatabasePtr database;  // That they are in; never null.
};
// The stands of the current job, or of one that the caller has already read from the slot.
Result<JobGeometries> getCurrentJobGeometries(const appstate::Snapshot& app);
Result<JobGeometries> GeometriesOfJob(const appstate::Snapshot& app,
                                      const appstate::CurrentJob& job);

}  // namespace ovra::location
