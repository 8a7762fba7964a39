/*
 * Checks the plain filter, the GPS filter built on it and the degree lengths they use, with
 * numbers that can be worked out by hand. The filter tests feed one object a sequence of
 * observations, so later expectations depend on the calls before them.
 */
#include "geo/kalman/filter.h"

#include <cmath>

#include "geo/kalman/geo_filter.h"
#include "geo/kalman/meters_per_degree.h"
#include "testing/check/check.h"

namespace ovra::kalman {
namespace {

Observed At(double x, double vx, double accuracy) {
  const double a = accuracy;
  return {.X = x, .VX = vx, .XA = a, .YA = a, .ZA = a, .VXA = a, .VYA = a, .VZA = a};
}

TEST(Filter, WeighsThePredictionAgainstTheObservation) {
  ASSERT_OK_AND_ASSIGN(Filter filter, NewFilter({.X = 2, .Step = 4}));
  // The interval of 99 seconds has no effect, as there is no belief to carry forward yet.
  ASSERT_OK(filter.Observe(99, At(0, 1, 1)));
  // Predicted: x = 1 and v = 1, with covariance [3 1; 1 1]. The gain is then [5 1; 1 3] / 7.
  ASSERT_OK(filter.Observe(1, At(8, 1, 1)));
  // The observation differs from the prediction by 7 in x and by 0 in v, so x = 1 + 5 and v = 1 +
  // 1.
  EXPECT_NEAR(filter.belief()->state[0], 6, 1e-12);
  EXPECT_NEAR(filter.belief()->state[3], 2, 1e-12);
  EXPECT_NEAR(filter.belief()->Variance(0), 5.0 / 7, 1e-12);
}

TEST(Filter, AnObservationThatCannotBeWeighedChangesNothing) {
  EXPECT_THAT(NewFilter({.VZ = 1}), FailsWith("invalid process noise arguments"));
  ASSERT_OK_AND_ASSIGN(Filter filter, NewFilter({}));
  // An accuracy of 0 without process noise leaves a covariance of zero, so the next exact
  // observation gives a zero matrix to invert.
  ASSERT_OK(filter.Observe(0, At(3, 1, 0)));
  EXPECT_THAT(filter.Observe(1, At(5, 0, 0)), FailsWith("singular"));
  EXPECT_THAT(filter.Observe(1, {.XA = 1e-9, .YA = 1, .ZA = 1, .VXA = 1, .VYA = 1, .VZA = 1}),
              FailsWith("1.0000e+18"));
  EXPECT_THAT(filter.Observe(1, At(NAN, 0, 1)), FailsWith("not a number"));
  EXPECT_THAT(filter.Observe(1, At(5, 0, INFINITY)), FailsWith("not a number"));
  EXPECT_EQ(filter.belief()->state[0], 3);
  // The refused calls have left the filter usable. Its own variance is still zero, so the gain is
  // zero and x goes to the predicted 4, not to the observed 5.
  EXPECT_OK(filter.Observe(1, At(5, 0, 1)));
}

TEST(GeoFilter, StartsAtTheFirstFixAndFollowsItsHeading) {
  ASSERT_OK_AND_ASSIGN(GeoFilter filter, NewGeoFilter({60, 1, 0.1}));
  EXPECT_FALSE(filter.Estimate());
  GeoObserved fix{.Lat = 60,
                  .Lng = 10,
                  .Altitude = 100,
                  .Speed = 2,
                  .Direction = 90,
                  .HorizontalAccuracy = 5,
                  .VerticalAccuracy = 60};
  ASSERT_OK(filter.Observe(0, fix));
  EXPECT_EQ(filter.Estimate()->Lng, 10);
  EXPECT_NEAR(filter.Estimate()->Speed, 2, 1e-9);
  EXPECT_NEAR(filter.Estimate()->HorizontalAccuracy, 5, 1e-9);

  // Where the speed said it would be; and the worst accuracy allowed is still not "singular".
  fix.Lng += 2 / FastMetersPerDegreeLng(60);
  // The altitude variance of about 7200 against a velocity variance of about 2e-12 gives a
  // condition number near 3.6e15, under the limit of 1e16.
  ASSERT_OK(filter.Observe(1, fix));
  EXPECT_NEAR(filter.Estimate()->Lng, fix.Lng, 1e-11);
  EXPECT_NEAR(filter.Estimate()->Lat, 60, 1e-11);
  // The predicted variance is 25 + 0.01 + 0.5 = 25.51 square metres; weighed against 25 it becomes
  // about 12.63, whose root is 3.55.
  EXPECT_NEAR(filter.Estimate()->HorizontalAccuracy, 3.55, 0.01);
}

TEST(MetersPerDegree, InterpolatesAndClamps) {
  EXPECT_EQ(FastMetersPerDegreeLat(-3), 110574.2727);
  EXPECT_EQ(FastMetersPerDegreeLat(60), 111412.2402);
  EXPECT_EQ(FastMetersPerDegreeLng(60), 55799.979);
  EXPECT_EQ(FastMetersPerDegreeLng(1e30), 0);
  EXPECT_NEAR(FastMetersPerDegreeLng(59.25),
              0.75 * MetersPerDegreeLng(59) + 0.25 * MetersPerDegreeLng(60), 1e-6);
}

}  // namespace
}  // namespace ovra::kalman
