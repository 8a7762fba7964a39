// The length of a degree of latitude and of longitude, at a latitude in degrees.
#pragma once

namespace ovra::kalman {

double MetersPerDegreeLat(double lat);
double MetersPerDegreeLng(double lat);

// The same, interpolated between whole degrees. Latitudes outside 0 to 90 count as the nearer end.
double FastMetersPerDegreeLat(double lat);
double FastMetersPerDegreeLng(double lat);

}  // namespace ovra::kalman
