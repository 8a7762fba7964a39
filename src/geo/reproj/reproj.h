// The Transverse Mercator projection between geographic degrees and UTM zones.
//
// It is the classic truncated series, on one ellipsoid and without datum shifts. Far from a zone's
// central meridian it differs from an exact projection, but stored coordinates and every peer use
// this series, so it must not be "improved". Ranges are not checked, and NaN gives NaN.
// All functions are pure and may be called from any thread.
#pragma once

#include <optional>

namespace ovra::reproj {

// A positive zone is that UTM zone, north. These two stand for something else:
inline constexpr int kGeographic = 0;  // x is the longitude and y the latitude, in degrees
inline constexpr int kBestZone = -1;   // as a target: the zone that FindBestUtm picks

// Easting and northing in metres, or longitude and latitude in degrees.
struct XY {
  double x = 0;
  double y = 0;
};

struct ZonedXY {
  int zone = kGeographic;
  double x = 0;
  double y = 0;
};

// Converts a position between zones; equal zones leave it untouched. A southern latitude gets the
// false northing of 10,000 km, which the way back does not take off again.
ZonedXY Reproject(int from_zone, int to_zone, double x, double y);

// The UTM zone of a position, with the exceptions for southern Norway and Svalbard.
int FindBestUtm(double lat, double lon);

// The three conversions in daily use. With `decimals`, both results are rounded to that many.
XY Project25833To4326(double x, double y, std::optional<int> decimals = std::nullopt);
XY Project4326To25833(double lon, double lat, std::optional<int> decimals = std::nullopt);
XY Project25832To25833(double x, double y, std::optional<int> decimals = std::nullopt);

// Rounds a coordinate to `decimals` decimals, halves away from zero. None leaves it as it is.
double RoundToDecimals(double value, std::optional<int> decimals);

}  // namespace ovra::reproj
