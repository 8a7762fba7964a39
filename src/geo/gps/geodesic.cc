/*
 * Computes the distance by fixed-point iteration. Latitudes are first reduced to an auxiliary
 * sphere; then each pass builds the arc for the current longitude difference and corrects that
 * difference for the flattening. Once it settles, the last arc is converted into metres.
 */
#include "geo/gps/geodesic.h"

#include <cmath>
#include <numbers>

namespace ovra::gps {
namespace {

constexpr double kMajorAxis = 6378137;
constexpr double kFlattening = 1 / 298.257223563;
constexpr double kMinorAxis = kMajorAxis * (1 - kFlattening);
constexpr int kMaxIterations = 20;
constexpr double kConverged = 1e-12;  // radians

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

double ReducedLatitude(double lat) { return std::atan((1 - kFlattening) * std::tan(Radians(lat))); }

// The great-circle arc on the auxiliary sphere, in Vincenty's symbols.
struct Arc {
  double sin_sigma, cos_sigma, sigma;
  double sin_alpha, cos2_alpha;  // of the azimuth at the equator
  double cos_2sigma_m;           // of twice the angle from the equator to the arc's middle
};

Arc ArcBetween(double u1, double u2, double lambda) {
  const double sin1 = std::sin(u1), cos1 = std::cos(u1), sin2 = std::sin(u2), cos2 = std::cos(u2);
  Arc arc;
  // The hypotenuse is never negative, and atan2 on sine and cosine stays accurate for very short
  // arcs, where an arc cosine would lose digits.
  arc.sin_sigma = std::hypot(cos2 * std::sin(lambda), cos1 * sin2 - sin1 * cos2 * std::cos(lambda));
  arc.cos_sigma = sin1 * sin2 + cos1 * cos2 * std::cos(lambda);
  arc.sigma = std::atan2(arc.sin_sigma, arc.cos_sigma);
  // Equal positions give a zero sine; the guard avoids 0 / 0, and the distance comes out as 0 in
  // the first pass.
  arc.sin_alpha = arc.sin_sigma == 0 ? 0 : cos1 * cos2 * std::sin(lambda) / arc.sin_sigma;
  arc.cos2_alpha = 1 - arc.sin_alpha * arc.sin_alpha;
  const bool along_equator = arc.cos2_alpha == 0;
  // On the equator the quotient would be 0 / 0. Any finite value would do, because the series
  // terms that use it are multiplied by factors that are 0 there.
  arc.cos_2sigma_m = along_equator ? 0 : arc.cos_sigma - 2 * sin1 * sin2 / arc.cos2_alpha;
  return arc;
}

// How much more longitude the arc spans on the sphere than the geodesic does on the ellipsoid.
double LongitudeExcess(const Arc& arc) {
  const double m = arc.cos_2sigma_m;
  const double c = kFlattening / 16 * arc.cos2_alpha * (4 + kFlattening * (4 - 3 * arc.cos2_alpha));
  return (1 - c) * kFlattening * arc.sin_alpha *
         (arc.sigma + c * arc.sin_sigma * (m + c * arc.cos_sigma * (2 * m * m - 1)));
}

double LengthOnEllipsoid(const Arc& arc) {
  const double m = arc.cos_2sigma_m;
  // This is Vincenty's u squared, not the second reduced latitude that has the same name
  // elsewhere.
  const double u2 = arc.cos2_alpha * (kMajorAxis * kMajorAxis / (kMinorAxis * kMinorAxis) - 1);
  const double a = 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2)));
  const double b = u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2)));
  const double third_order = b / 6 * m * (4 * arc.sin_sigma * arc.sin_sigma - 3) * (4 * m * m - 3);
  const double delta_sigma =
      b * arc.sin_sigma * (m + b / 4 * (arc.cos_sigma * (2 * m * m - 1) - third_order));
  return kMinorAxis * a * (arc.sigma - delta_sigma);
}

}  // namespace

Result<double> GeodesicDistance(double lat1, double lng1, double lat2, double lng2) {
  const double u1 = ReducedLatitude(lat1), u2 = ReducedLatitude(lat2);
  // The difference needs no wrapping: from 179° to -179° it is -358°, and only its sine and cosine
  // shape the arc, as for 2°.
  const double longitude = Radians(lng2 - lng1);
  double lambda = longitude;
  for (int i = 0; i < kMaxIterations; ++i) {
    const Arc arc = ArcBetween(u1, u2, lambda);
    const double next = longitude + LongitudeExcess(arc);
    // 1e-12 radians is about 6 micrometres at the equator. A NaN never passes this comparison, so
    // such input ends in the error below.
    if (std::abs(next - lambda) <= kConverged) return LengthOnEllipsoid(arc);
    lambda = next;
  }
  return Errorf("geodesic distance did not converge in %d iterations", kMaxIterations);
}

}  // namespace ovra::gps
