/*
 * Converts coordinates between UTM zones and geographic degrees with series expansions of the
 * transverse Mercator projection. Reproject does so in two steps, from the source to a latitude
 * and longitude and from there to the target, and the Project functions are fixed pairs of zones
 * with rounding added. Positive zone numbers mean UTM; a negative target asks FindBestUtm to
 * choose from the position. One ellipsoid serves all systems, and no datum shift is applied.
 */
#include "geo/reproj/reproj.h"

#include <cmath>

namespace ovra::reproj {
namespace {

// The ellipsoid has the flattening 1/298.2572236, which is within a millimetre of WGS 84 and GRS 80
// but equal to neither.
constexpr double kA = 6378137.0;              // semi-major axis, metres
// The constants down to kS4 describe one ellipsoid. Those written out as numbers do not follow
// when another is edited, so they must be changed together.
constexpr double kE = 0.08181919083755415;    // eccentricity
constexpr double kE2 = 0.006694379989312105;  // e²
constexpr double kE4 = kE2 * kE2;
constexpr double kE6 = kE4 * kE2;
constexpr double kEp2 = 0.006739496741436008;   // second eccentricity squared, e² / (1 - e²)
constexpr double kE1 = 0.0016792203861749964;   // (1 - √(1 - e²)) / (1 + √(1 - e²))
constexpr double kM1 = 0.9983242984530031;      // 1 - e²/4 - 3e⁴/64 - 5e⁶/256
// One factor of e1 is left out here and multiplied in by FootpointLatitude, whereas kS4 is the
// complete coefficient.
constexpr double kS2 = 1.4999976208096923;      // 3/2 - 27 e1²/32
constexpr double kS4 = 3.7009490347005646e-06;  // 21 e1²/16 - 55 e1⁴/32

constexpr double kScale = 0.9996;  // on the central meridian
constexpr double kFalseEasting = 500000;
constexpr double kFalseNorthing = 10000000;
constexpr double kRadiansPerDegree = 0.017453292519943295;

struct Geodetic {
  double phi;  // latitude, radians
  double lon;  // longitude, degrees
};

double CentralMeridian(int zone) { return 6.0 * zone - 183; }

double Square(double v) { return v * v; }

// The latitude on the central meridian that has this northing.
double FootpointLatitude(double northing) {
  // Undoing the scale and dividing by the mean radius gives the angle on a sphere with an equally
  // long meridian; the sine terms then correct it for the flattening.
  const double mu = northing / kScale / (kA * kM1);
  return mu + kS2 * kE1 * std::sin(2 * mu) + kS4 * std::sin(4 * mu) +
         kE1 * kE1 * kE1 * (151.0 / 96 * std::sin(6 * mu) + 1097.0 / 512 * kE1 * std::sin(8 * mu));
}

// The distance from the equator along a meridian.
double MeridianArc(double phi) {
  return kA * (kM1 * phi - (3 * kE2 / 8 + 3 * kE4 / 32 + 45 * kE6 / 1024) * std::sin(2 * phi) +
               (15 * kE4 / 256 + 45 * kE6 / 1024) * std::sin(4 * phi) -
               35 * kE6 / 3072 * std::sin(6 * phi));
}

Geodetic FromUtm(int zone, double easting, double northing) {
  const double phi1 = FootpointLatitude(northing);
  const double cos = std::cos(phi1);
  const double tan = std::tan(phi1);
  const double c = kEp2 * cos * cos;
  const double t = tan * tan;
  const double w = 1 - Square(kE * std::sin(phi1));
  // The radius of curvature across the meridian; `r1` below is the one along it. The offset from
  // the central meridian is divided by the former to give the small angle `d` that both series run
  // on.
  const double n1 = kA / std::sqrt(w);
  const double r1 = (1 - kE2) * n1 / w;
  const double d = (easting - kFalseEasting) / (kScale * n1);
  const double d2 = d * d, d3 = d2 * d, d4 = d3 * d, d5 = d4 * d, d6 = d5 * d;

  const double lat_series =
      d2 / 2 - (5 + 3 * t + 10 * c - 4 * c * c - 9 * kEp2) * d4 / 24 +
      (61 + 90 * t + 298 * c + 45 * t * t - 252 * kEp2 - 3 * c * c) * d6 / 720;
  const double lon_series = d - (1 + 2 * t + c) * d3 / 6 +
                            (5 - 2 * c + 28 * t - 3 * c * c + 8 * kEp2 + 24 * t * t) * d5 / 120;
  return {.phi = phi1 - n1 * tan / r1 * lat_series,
          .lon = CentralMeridian(zone) + lon_series / cos / kRadiansPerDegree};
}

ZonedXY ToUtm(int zone, Geodetic p) {
  const double cos = std::cos(p.phi);
  const double tan = std::tan(p.phi);
  const double c = kEp2 * cos * cos;
  const double t = tan * tan;
  const double n = kA / std::sqrt(1 - Square(kE * std::sin(p.phi)));
  // The longitude difference in radians, shrunk by the cosine of the latitude. It is 0 on the
  // central meridian, which gives an easting of exactly 500000. The series are cut off after the
  // sixth power, so they lose accuracy far from that meridian.
  const double a = cos * kRadiansPerDegree * (p.lon - CentralMeridian(zone));
  const double a2 = a * a, a3 = a2 * a, a4 = a3 * a, a5 = a4 * a, a6 = a5 * a;

  const double east_series =
      a + (1 - t + c) * a3 / 6 + (5 - 18 * t + t * t + 72 * c - 58 * kEp2) * a5 / 120;
  const double north_series = a2 / 2 + (5 - t + 9 * c + 4 * c * c) * a4 / 24 +
                              (61 - 58 * t + t * t + 600 * c - 330 * kEp2) * a6 / 720;
  const double northing = kScale * (MeridianArc(p.phi) + n * tan * north_series);
  // South of the equator the northing comes out negative and is counted from the false northing
  // instead: -1000 becomes 9999000.
  return {.zone = zone,
          .x = kFalseEasting + kScale * n * east_series,
          .y = northing < 0 ? northing + kFalseNorthing : northing};
}

XY Rounded(ZonedXY p, std::optional<int> decimals) {
  return {RoundToDecimals(p.x, decimals), RoundToDecimals(p.y, decimals)};
}

}  // namespace

ZonedXY Reproject(int from_zone, int to_zone, double x, double y) {
  // Returning early keeps the input exact, where a round trip through the series would disturb the
  // last digits.
  if (from_zone == to_zone) return {to_zone, x, y};
  const Geodetic p = from_zone > 0 ? FromUtm(from_zone, x, y) : Geodetic{kRadiansPerDegree * y, x};
  const double lat = p.phi / kRadiansPerDegree;
  // The choice needs degrees, and it can also yield kGeographic, in which case the result is
  // longitude and latitude.
  if (to_zone < 0) to_zone = FindBestUtm(lat, p.lon);
  return to_zone > 0 ? ToUtm(to_zone, p) : ZonedXY{to_zone, p.lon, lat};
}

int FindBestUtm(double lat, double lon) {
  struct WidenedZone {
    double south, north, west, east;
    int zone;
  };
  static constexpr WidenedZone kWidenedZones[] = {
      {56, 64, 3, 12, 32},  // southern Norway; the others are Svalbard
      {72, 84, 0, 9, 31},  {72, 84, 9, 21, 33}, {72, 84, 21, 33, 35}, {72, 84, 33, 42, 37},
  };
  // The exceptions must be tried before the regular six-degree grid: latitude 60 and longitude 5
  // belong to zone 32 here, but the formula below gives 31. The upper bounds are exclusive, so
  // longitude 12 at that latitude falls through to the formula and gets 33.
  for (const WidenedZone& z : kWidenedZones) {
    if (z.south <= lat && lat < z.north && z.west <= lon && lon < z.east) return z.zone;
  }
  const double zone = std::floor((180 + lon) / 6) + 1;
  // NaN and absurd longitudes have no zone that an int can hold.
  return std::abs(zone) < 1e9 ? static_cast<int>(zone) : kGeographic;
}

// The result has the longitude in x and the latitude in y, both in degrees, so `decimals` counts
// decimals of a degree here and of a metre in the two functions that return UTM.
XY Project25833To4326(double x, double y, std::optional<int> decimals) {
  return Rounded(Reproject(33, kGeographic, x, y), decimals);
}

XY Project4326To25833(double lon, double lat, std::optional<int> decimals) {
  return Rounded(Reproject(kGeographic, 33, lon, lat), decimals);
}

XY Project25832To25833(double x, double y, std::optional<int> decimals) {
  return Rounded(Reproject(32, 33, x, y), decimals);
}

double RoundToDecimals(double value, std::optional<int> decimals) {
  if (!decimals) return value;
  // A negative count rounds to the left of the decimal point: with -2 the factor is 0.01, and 1234
  // becomes 12.34, then 12, then 1200. Halves go away from zero.
  const double factor = std::pow(10.0, *decimals);
  return std::round(value * factor) / factor;
}

}  // namespace ovra::reproj
