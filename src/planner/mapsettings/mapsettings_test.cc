/*
 * Checks the planner's map settings, elevation answers, photo archives, GPS recorder and current
 * position through their public functions. Settings are written through a setter or put straight
 * into the cache behind it, then read back, so that both good and unusable stored values are
 * covered. Elevation runs against a local service that counts its requests, which makes a cached
 * answer visible as a request that was not sent. The location callback is set without naming an
 * app, so the test that uses it clears it before and after.
 */
#include "planner/mapsettings/mapsettings.h"

#include <gmock/gmock.h>

#include <cmath>

#include "base/cache/values.h"
#include "base/value/json.h"
#include "devadav/location/location.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/elevation/elevation_service.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

using ::testing::HasSubstr;

TEST(MinScaleOverride, IsZeroUntilSetAndThenTheStoredScale) {
  fixture::PlannerApp app;
  const IntResult none = GetMinScaleOverride(app.env(), app.state());
  EXPECT_EQ(none.Success, 0);
  // Zero is an ordinary answer here, so the empty Failure is what tells "none set" from a read
  // that failed.
  EXPECT_EQ(none.Failure, "");

  EXPECT_TRUE(SetMinScaleOverride(app.env(), app.state(), 25'000).Success);
  EXPECT_EQ(GetMinScaleOverride(app.env(), app.state()).Success, 25'000);

  // Something else under the key is a failure, not a scale.
  ASSERT_OK(cache::BytesToCache(*app.state()->cacheServer, kMinScaleOverrideKey, "big"));
  EXPECT_NE(GetMinScaleOverride(app.env(), app.state()).Failure, "");

  // The state is fetched anew for both calls below, so they see the null server and must answer
  // with a failure instead of using it.
  app.Update([](PlannerState& state) { state.cacheServer = nullptr; });
  EXPECT_NE(SetMinScaleOverride(app.env(), app.state(), 1).Failure, "");
  EXPECT_NE(GetMinScaleOverride(app.env(), app.state()).Failure, "");
}

// The sources are met from the last resort upwards: 3.0 with nothing configured, 7.5 from the
// organisation's map, then 0.5 once a stored value takes precedence over it.
TEST(FreehandPointsDistance, StoredThenOrganisationThenThree) {
  fixture::PlannerApp plain;
  EXPECT_EQ(GetFreehandPointsDistance(plain.env(), plain.state()).Success, 3.0);

  fixture::PlannerApp app({.org_config = R"({"map": {"freeHandPointDistance": 7.5}})"});
  EXPECT_EQ(GetFreehandPointsDistance(app.env(), app.state()).Success, 7.5);
  EXPECT_TRUE(SetFreehandPointsDistance(app.env(), app.state(), 0.5).Success);
  const FloatResult stored = GetFreehandPointsDistance(app.env(), app.state());
  EXPECT_EQ(stored.Success, 0.5);
  EXPECT_EQ(stored.Failure, "");
}

TEST(FreehandPointsDistance, ADistanceThatIsNoNumberIsNeitherStoredNorAnswered) {
  fixture::PlannerApp app({.org_config = R"({"map": {"freeHandPointDistance": 7.5}})"});
  EXPECT_TRUE(SetFreehandPointsDistance(app.env(), app.state(), 0.5).Success);
  for (const double none : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    const BoolResult set = SetFreehandPointsDistance(app.env(), app.state(), none);
    EXPECT_FALSE(set.Success) << none;
    EXPECT_THAT(set.Failure, HasSubstr("not a number")) << none;
  }
  // The three refused writes left the earlier 0.5 in place. Had one cleared the value first, the
  // organisation's 7.5 would show here.
  EXPECT_EQ(GetFreehandPointsDistance(app.env(), app.state()).Success, 0.5);

  // One stored before such distances were refused is taken as none stored.
  ASSERT_OK(cache::BytesToCache(*app.state()->cacheServer, kFreehandPointsDistanceKey, "NaN"));
  const FloatResult stored = GetFreehandPointsDistance(app.env(), app.state());
  // An unusable stored value falls back to the organisation's 7.5, not straight to 3.0, and does
  // not count as a failure.
  EXPECT_EQ(stored.Success, 7.5);
  EXPECT_EQ(stored.Failure, "");
}

TEST(Elevation, OfAPointThroughTheCacheAndNoServiceForBadJson) {
  standin::ElevationService service;
  // The height depends on x alone: at x = 12.5 it is 1000 - 3.125 = 996.875, which a double holds
  // exactly, so the test can compare with EXPECT_EQ.
  service.SetTerrain([](double x, double) { return 1000 - x / 4; });
  const elevation::Client heights = service.NewClient();
  fixture::PlannerApp app;

  for (const char* bad : {"", "{\"x\": 12", "not json"}) {
    EXPECT_FALSE(ElevationForEsriGeometry_PBElevation(app.env(), app.state(), bad, heights)) << bad;
  }
  // Counted before the good geometry is asked for, so the zero belongs to the bad texts alone.
  EXPECT_EQ(service.server().RequestCount(), 0U);

  const std::string json = R"({"x": 12.5, "y": 3, "spatialReference": {"wkid": 25833}})";
  // The same text is asked for twice. Both rounds check the whole answer, and the single request
  // counted after the loop shows that the second came from the cache.
  for (int i = 0; i < 2; ++i) {
    ASSERT_OK_AND_ASSIGN(const std::string bytes, ElevationForEsriGeometry_PBElevation(
                                                      app.env(), app.state(), json, heights));
    ASSERT_OK_AND_ASSIGN(const auto elevation, wire::Decode<pb::PBElevation>(bytes));
    ASSERT_EQ(elevation.results_size(), 1);
    EXPECT_EQ(elevation.results(0).elevation(), 996.875);
    EXPECT_EQ(elevation.geometryjson(), json);
  }
  EXPECT_EQ(service.server().RequestCount(), 1U);
}

TEST(GeoJpgZipArchive, DecodesTheImageOrFails) {
  // Each 0xff byte says that another follows, so the text ends inside a number and cannot be
  // decoded.
  EXPECT_FALSE(GetGeoJpgZipArchive("\xff\xff\xff", "kart"));
  pb::PBGeoJpg image;
  image.set_bytes("\xff\xd8 not much of a jpeg");
  ASSERT_OK_AND_ASSIGN(const std::string bytes, wire::Encode(image));
  // With four bytes cut off, the field's length promises more than is left, so decoding fails
  // instead of giving a shorter image.
  EXPECT_FALSE(GetGeoJpgZipArchive(bytes.substr(0, bytes.size() - 4), "kart"));
  ASSERT_OK_AND_ASSIGN(const std::string zip, GetGeoJpgZipArchive(bytes, "kart"));
  // A ZIP archive begins with "PK" and keeps its entry names uncompressed, so the name of the
  // world file can be searched for in the raw bytes.
  EXPECT_EQ(zip.substr(0, 2), "PK");
  EXPECT_THAT(zip, HasSubstr("kart.jgw"));
}

TEST(GpsTracker, AnswersTheTrackAsJsonOrTheFailure) {
  const std::unique_ptr<GpsTracker> tracker = NewGpsTracker();
  const ByteResult first =
      tracker->UpdateJSON(1'700'000'000, 60.5, 10.25, 200, 1, 0.5, 90, 5, 4, 6);
  ASSERT_EQ(first.Failure, "");
  EXPECT_TRUE(IsValidJson(first.Bytes)) << first.Bytes;
  EXPECT_THAT(first.Bytes, HasSubstr("\"draw\":[{")) << first.Bytes;
  EXPECT_THAT(first.Bytes, HasSubstr("\"warningLevel\":")) << first.Bytes;
  tracker->Stop();
  // Stop came just before, and the recorder must still take this fix, five seconds and about a
  // metre further north.
  EXPECT_EQ(tracker->UpdateJSON(1'700'000'005, 60.50001, 10.25, 200, 1, 0.5, 90, 5, 4, 6).Failure,
            "");

  // A fix whose direction is no number is refused, and the track goes on after it.
  EXPECT_THAT(
      tracker->UpdateJSON(1'700'000'006, 60.50002, 10.25, 200, 1, 0.5, NAN, 5, 4, 6).Failure,
      HasSubstr("not a number"));
  const ByteResult next =
      tracker->UpdateJSON(1'700'000'007, 60.50003, 10.25, 200, 1, 0.5, 90, 5, 4, 6);
  EXPECT_EQ(next.Failure, "");
  EXPECT_TRUE(IsValidJson(next.Bytes));
}

TEST(CurrentLocation, IsTheCallbacksPointInMetresAndNothingElse) {
  fixture::PlannerApp app;
  // A callback left by another test in this process would otherwise answer below.
  location::SetLocationCallback(nullptr);
  // No stand-in from the map: a tapped point never stands for the device's here.
  app.app().SetPosition({300'000, 6'700'000});
  EXPECT_THAT(getCurrentLocationAsPointGeometry(app.env(), app.state()),
              FailsWith("LocationCallback not set"));

  location::SetLocationCallback(
      [] { return std::optional<location::Location>({.Lat = 60.5, .Lon = 10.25}); });
  ASSERT_OK_AND_ASSIGN(const auto point, getCurrentLocationAsPointGeometry(app.env(), app.state()));
  EXPECT_EQ(point.SpatialReference.Wkid, 25833);
  // A coordinate already in whole centimetres does not change when it is rounded again.
  EXPECT_EQ(point.X, std::round(point.X * 100) / 100);
  // The bounds are wide on purpose: they catch degrees passed off as metres and swapped axes, not
  // small errors of projection. Longitude 10.25 lies west of the zone's central meridian at 15,
  // hence an X well below 500,000.
  EXPECT_NEAR(point.X, 235'000, 25'000);
  EXPECT_NEAR(point.Y, 6'720'000, 30'000);

  // The error is the text form of the whole answer, not only its failure.
  location::SetLocationCallback(
      [] { return std::optional<location::Location>({.Accuracy = 40, .Failure = "no fix"}); });
  EXPECT_THAT(getCurrentLocationAsPointGeometry(app.env(), app.state()), FailsWith("40"));
  location::SetLocationCallback(nullptr);
}

}  // namespace
}  // namespace ovra::planner
