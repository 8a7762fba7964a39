/*
 * Gives the length of a degree from cosine series, either computed directly or read from tables
 * with a row for each whole degree. A table is filled on the first call that needs it and only
 * read afterwards; the language makes that first fill happen once even when threads compete.
 */
#include "geo/kalman/meters_per_degree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ovra::kalman {
namespace {

// A function's value at every whole degree from 0 to 90, to six decimals.
class DegreeTable {
 public:
  explicit DegreeTable(double (*function)(double)) {
    for (size_t lat = 0; lat < rows_.size(); ++lat) {
      rows_[lat] = std::round(function(static_cast<double>(lat)) * 1e6) / 1e6;
    }
  }

  double At(double lat) const {
    // NaN would pass through the clamp, and converting it to an index is undefined.
    if (std::isnan(lat)) return lat;
    lat = std::clamp(lat, 0.0, 90.0);
    const double below = rows_[static_cast<size_t>(std::floor(lat))];
    const double above = rows_[static_cast<size_t>(std::ceil(lat))];
    // At 59.25 this takes a quarter of the step from row 59 to row 60. At a whole degree both rows
    // are the same one, and its value comes back exactly.
    return below + (lat - std::floor(lat)) * (above - below);
  }

 private:
  std::array<double, 91> rows_;
};

}  // namespace

double MetersPerDegreeLat(double lat) {
  const double phi = std::numbers::pi * lat / 180;
  return 111132.92 - 559.82 * std::cos(2 * phi) + 1.175 * std::cos(4 * phi) -
         0.0023 * std::cos(6 * phi);
}

double MetersPerDegreeLng(double lat) {
  const double phi = std::numbers::pi * lat / 180;
  return 111412.84 * std::cos(phi) - 93.5 * std::cos(3 * phi) + 0.118 * std::cos(5 * phi);
}

double FastMetersPerDegreeLat(double lat) {
  static const DegreeTable table(MetersPerDegreeLat);
  return table.At(lat);
}

double FastMetersPerDegreeLng(double lat) {
  static const DegreeTable table(MetersPerDegreeLng);
  return table.At(lat);
}

}  // namespace ovra::kalman
