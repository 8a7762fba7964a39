/*
 * Pins the projection's numbers from two sides: near the central meridian it must agree with PROJ
 * to two millimetres, and far from it the truncated series must keep its own deviation. The
 * remaining tests cover rounding, equal zones and the choice of a zone. The functions under test
 * are pure, so the order of the tests does not matter.
 */
#include "geo/reproj/reproj.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ovra::reproj {
namespace {

// From PROJ: cs2cs +proj=longlat +ellps=GRS80 +to +proj=utm +zone=33 +ellps=GRS80
constexpr struct {
  XY degrees, metres;
} kControlPoints[] = {
    {{15, 60}, {500000.0000, 6651411.1902}},     {{14, 58}, {440892.1052, 6429147.6110}},
    {{16.5, 65}, {570729.7987, 7209293.7525}},   {{13.2, 69.5}, {429657.0650, 7711151.1024}},
    {{15.6, 78.2}, {513696.9454, 8680760.0531}},
};

TEST(Reproj, AgreesWithAnExactProjectionNearTheCentralMeridian) {
  for (const auto& [degrees, metres] : kControlPoints) {
    const XY forward = Project4326To25833(degrees.x, degrees.y);
    EXPECT_NEAR(forward.x, metres.x, 0.002);
    EXPECT_NEAR(forward.y, metres.y, 0.002);
    const XY back = Project25833To4326(metres.x, metres.y);
    // 1e-8 degrees is about a millimetre on the ground.
    EXPECT_NEAR(back.x, degrees.x, 1e-8);
    EXPECT_NEAR(back.y, degrees.y, 1e-8);
  }
  const XY from_zone_32 = Project25832To25833(670000, 6650000);
  EXPECT_NEAR(from_zone_32.x, 334927.7854, 0.002);
  EXPECT_NEAR(from_zone_32.y, 6649776.4527, 0.002);
  // The false northing of 10,000,000 less 1,105,412.4913 m south of the equator.
  EXPECT_NEAR(Project4326To25833(15, -10).y, 8894587.5087, 0.002);
}

// An exact projection puts Bergen at -33183.5433, 6735342.8443, a centimetre from where peers do.
TEST(Reproj, KeepsTheSeriesFarFromTheCentralMeridian) {
  const XY bergen = Project4326To25833(5.3, 60.4);
  // The exact easting is 0.0102 m away, a thousand times this tolerance, so switching to an exact
  // projection fails here.
  EXPECT_NEAR(bergen.x, -33183.533060, 1e-5);
  EXPECT_NEAR(bergen.y, 6735342.847249, 1e-5);
}

TEST(Reproj, RoundsOnlyWhenAskedTo) {
  EXPECT_EQ(Project4326To25833(14, 58, 1).x, 440892.1);
  EXPECT_EQ(Project4326To25833(14, 58, 0).y, 6429148);
  EXPECT_EQ(Reproject(33, 33, 0.123456789, 5).x, 0.123456789);
}

TEST(Reproj, PicksTheWidenedZonesOfNorway) {
  constexpr struct {
    double lat, lon;
    int zone;
  } kCases[] = {{60, 5, 32},  {60, 2.9, 31}, {64, 5, 31},  {78, 8, 31}, {78, 9, 33},
                {78, 21, 35}, {78, 33, 37},  {78, -1, 30}, {50, 15, 33}};
  for (const auto& c : kCases) {
    // The 0.001 moves latitudes off a band's edge: 64 becomes 64.001, north of the widened zone
    // 32, so longitude 5 gets its ordinary zone 31.
    EXPECT_EQ(Reproject(kGeographic, kBestZone, c.lon, c.lat + 0.001).zone, c.zone) << c.lon;
  }
  EXPECT_TRUE(std::isnan(Reproject(kGeographic, kBestZone, NAN, NAN).x));
}

}  // namespace
}  // namespace ovra::reproj
