#include "planner/mapsettings/mapsettings.h"

#include <gmock/gmock.h>

#include <cmath>

#include "devadav/location/location.h"
#include "testing/check/check.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

TEST(CurrentLocation, IsTheCallbacksPointInMetresAndNothingElse) {
  fixture::PlannerApp app;
  location::SetLocationCallback(nullptr);
  // No stand-in from the map: a tapped point never stands for the device's here.
  app.app().SetPosition({300'000, 6'700'000});
  EXPECT_THAT(getCurrentLocationAsPointGeometry(app.env(), app.state()),
              FailsWith("LocationCallback not set"));

  location::SetLocationCallback(
      [] { return std::optional<location::Location>({.Lat = 60.5, .Lon = 10.25}); });
  ASSERT_OK_AND_ASSIGN(const auto point, getCurrentLocationAsPointGeometry(app.env(), app.state()));
  EXPECT_EQ(point.SpatialReference.Wkid, 25833);
  EXPECT_EQ(point.X, std::round(point.X * 100) / 100);
  EXPECT_NEAR(point.X, 235'000, 25'000);
  EXPECT_NEAR(point.Y, 6'720'000, 30'000);

  location::SetLocationCallback(
      [] { return std::optional<location::Location>({.Failure = "no fix"}); });
  EXPECT_THAT(getCurrentLocationAsPointGeometry(app.env(), app.state()), FailsWith("no fix"));
  location::SetLocationCallback(nullptr);
}

}  // namespace
}  // namespace ovra::planner
