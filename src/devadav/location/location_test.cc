#include "devadav/location/location.h"

#include <cmath>
#include <cstdlib>

#include "base/value/json.h"
#include "devadav/location/gps_tracker.h"
#include "devadav/location/municipalities.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/registers/registers.h"

namespace ovra::location {
namespace {

using ::testing::StartsWith;

TEST(Position, ComesFromTheHostsSource) {
  const fixture::App app;
  // Asks again at each use, so each expectation sees the source that was set just before it.
  const auto position = [&] { return getCurrentLocationAsPointGeometry(app); };
  EXPECT_THAT(position(), FailsWith("LocationCallback not set"));
  SetLocationCallback([] { return std::nullopt; });
  EXPECT_THAT(position(), FailsWith("Unable to get location from callback: "));
  // A source that reports a failure is refused even though its coordinates, both 0, lie within
  // range. Its text has to reach the caller's error.
  SetLocationCallback([] { return Location{.Failure = "no permission"}; });
  EXPECT_THAT(position(), FailsWith("no permission"));

  // Comparisons with a value that is no number are false, so the range check refuses it without a
  // test of its own.
  SetLocationCallback([] { return Location{.Lat = std::nan(""), .Lon = 15}; });
  EXPECT_THAT(position(), FailsWith("Unable to get location from callback: "));
  SetLocationCallback([] { return Location{.Lat = 60, .Lon = HUGE_VAL}; });
  EXPECT_THAT(position(), FailsWith("Unable to get location from callback: "));
  // No place on earth: projected, they give a point that is no number, or one far out in space.
  for (const auto [lat, lon] :
       {std::pair{60.0, 1e300}, {95.0, 15.0}, {-90.5, 15.0}, {60.0, -181.0}}) {
    SetLocationCallback([=] { return Location{.Lat = lat, .Lon = lon}; });
    EXPECT_THAT(position(), FailsWith("Unable to get location from callback: "))
        << lat << " " << lon;
  }

  SetLocationCallback([] { return Location{.Lat = 60, .Lon = 15}; });
  ASSERT_OK_AND_ASSIGN(const auto point, position());
  // 15 degrees east is the central meridian of UTM zone 33, where the easting is 500000 by
  // definition.
  EXPECT_NEAR(point.X, 500'000, 1);
  EXPECT_NEAR(point.Y, 6'651'411, 1);
  EXPECT_EQ(point.SpatialReference.Wkid, 25833);
}

TEST(Position, TheLastIdentifyPointStandsInWhenAskedFor) {
  constexpr char kVariable[] = "USE_LAST_IDENTIFY_AS_GPS_LOCATION";
  // The variable is set, but in capitals, so the position must still be asked of the callback.
  setenv(kVariable, "TRUE", 1);
  const fixture::App app;
  const auto position = [&] { return getCurrentLocationAsPointGeometry(app); };
  EXPECT_THAT(position(), FailsWith("LocationCallback not set"));

  SetUseLastIdentifyAsGPSLocation(true);
  // A zero on one axis is enough to count as unset, and so is one value that is not finite.
  for (const geometry::Point unset :
       {geometry::Point{5, 0}, {0, 6}, {std::nan(""), 6}, {5, -HUGE_VAL}}) {
    app.env().lastIdentifyPoint.Store(unset);
    EXPECT_THAT(position(), FailsWith("no GPS and no identify location set")) << unset.x;
  }
  app.env().lastIdentifyPoint.Store({5, 6});
  // The identify point is already in EPSG:25833, so it comes back unchanged and not projected.
  EXPECT_EQ(position(), (geometry::PointGeometry{5, 6, {25833}}));

  SetUseLastIdentifyAsGPSLocation(false);
  // With the flag off and the variable still "TRUE", the identify point that is stored must not be
  // used.
  EXPECT_FALSE(position());
  // The variable alone is now enough, with the flag still off.
  setenv(kVariable, "true", 1);
  EXPECT_TRUE(position());
}

TEST(CurrentJobGeometries, AreThoseOfThatJobAlone) {
  fixture::App app;
  EXPECT_THAT(getCurrentJobGeometries(app), FailsWith("current jobs is nil"));
  app.AddJob();
  // A stand of another job in the same collection, which the lookup has to leave out.
  app.Put(fixture::kStands, "other", {{"_parentGlobalId", "job-2"}});
  ASSERT_OK_AND_ASSIGN(const JobGeometries found, getCurrentJobGeometries(app));
  ASSERT_EQ(found.geometries.size(), 1U);
  EXPECT_EQ(found.geometries[0].GlobalId, fixture::kStandId);

  // This job has no global id either, but the collection is looked up first, so that is the error
  // to expect.
  app.env().currentJob.Set({.SubCollection = "UMPSaaingGeom"});
  EXPECT_THAT(getCurrentJobGeometries(app), FailsWith("unable to get collection"));

  // Without an id the job has no stands, not those that belong to no job.
  app.Put(fixture::kStands, "orphan", {{"_parentGlobalId", ""}});
  // The collection can be opened this time, so the missing id is what stops the lookup before it
  // could match the orphan.
  app.env().currentJob.Set({.Collection = fixture::kJobs, .SubCollection = fixture::kStands});
  EXPECT_THAT(getCurrentJobGeometries(app), FailsWith("current job has no global id"));
}

TEST(GpsTracker, AnswersTheTrackOrTheFailure) {
  const auto tracker = NewGpsTracker();
  // Latitude 95 is a finite number, so it passes the check for numbers and is refused by the
  // tracker itself.
  EXPECT_NE(tracker->UpdateJSON({.EpochSeconds = 1, .Lat = 95, .Lng = 11}).Failure, "");
  tracker->Stop();
  // Neither the refused fix nor the stop may keep a later fix from being drawn.
  const auto answer = tracker->UpdateJSON({.EpochSeconds = 2, .Lat = 60, .Lng = 11});
  ASSERT_OK_AND_ASSIGN(const auto output, ParseJson<gps::GpsTrackerOutput>(answer.Bytes));
  ASSERT_FALSE(output.Draw.empty());
  EXPECT_NEAR(output.Draw.back().Lat, 60, 1e-6);
}

// A device that once reports no number must not end the track for the rest of the trip.
TEST(GpsTracker, RefusesAFixWithAValueThatIsNoNumberAndGoesOn) {
  using Fix = gps::GpsPointInput;
  const double values[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
  // Pointers to members let one loop spoil each field in turn: ten fields with three values make
  // 30 cases.
  double Fix::* const fields[] = {&Fix::EpochSeconds,
                                  &Fix::Lat,
                                  &Fix::Lng,
                                  &Fix::Altitude,
                                  &Fix::Speed,
                                  &Fix::SpeedAccuracy,
                                  &Fix::Direction,
                                  &Fix::DirectionAccuracy,
                                  &Fix::HorizontalAccuracy,
                                  &Fix::VerticalAccuracy};
  for (double Fix::* const field : fields) {
    for (const double value : values) {
      // A new tracker for each case, so what one bad value leaves behind cannot hide or cause a
      // failure in the next.
      const auto tracker = NewGpsTracker();
      ASSERT_EQ(tracker->UpdateJSON({.EpochSeconds = 1, .Lat = 60, .Lng = 11}).Failure, "");
      Fix fix = {.EpochSeconds = 2, .Lat = 60.0001, .Lng = 11};
      fix.*field = value;
      EXPECT_THAT(tracker->UpdateJSON(fix).Failure, StartsWith("Invalid GPS fix"));

      // The proof that the bad fix left nothing behind: the next good one is accepted and ends the
      // drawn track.
      const auto next = tracker->UpdateJSON({.EpochSeconds = 3, .Lat = 60.0002, .Lng = 11});
      ASSERT_EQ(next.Failure, "") << value;
      ASSERT_OK_AND_ASSIGN(const auto output, ParseJson<gps::GpsTrackerOutput>(next.Bytes));
      ASSERT_FALSE(output.Draw.empty());
      EXPECT_NEAR(output.Draw.back().Lat, 60.0002, 1e-6);
    }
  }
}

TEST(Municipalities, AreFetchedThroughTheProxy) {
  standin::Registers registers;
  const ScopedSettings settings([&](Settings& s) { registers.Configure(s); });
  registers.AddMunicipality("3420", "Elverum");
  const fixture::App app;

  registers.server().SetDown(true);
  EXPECT_THAT(GetMunicipalities_PBMunicipalities(app).Failure,
              StartsWith("Klarte ikke laste kommuner. failed to get municipalities: "));
  // The same app is asked again, so a failed fetch must not be remembered as the answer.
  registers.server().SetDown(false);
  ASSERT_OK_AND_ASSIGN(const auto list, wire::Decode<pb::PBMunicipalities>(
                                            GetMunicipalities_PBMunicipalities(app).Bytes));
  ASSERT_EQ(list.codes_size(), 1);
  EXPECT_EQ(list.codes(0).name(), "Elverum");
}

// Norway is never without municipalities: an answer that lists none is no list.
TEST(Municipalities, AnAnswerWithoutAnyIsAFailure) {
  standin::Registers registers;
  const ScopedSettings settings([&](Settings& s) { registers.Configure(s); });
  for (const char* body : {"null", "{}", R"({"codes": []})", R"({"codes": null})"}) {
    // The status is 200, so only the content of the answer can show that something is wrong.
    registers.server().Inject(standin::Fault::WithStatus(200, body));
    // A new app for each body, so that no earlier answer can serve for this one.
    const fixture::App app;
    EXPECT_THAT(GetMunicipalities(app), FailsWith("failed to unmarshal municipalities: ")) << body;
    EXPECT_THAT(GetMunicipalities_PBMunicipalities(app).Failure,
                StartsWith("Klarte ikke laste kommuner. failed to unmarshal municipalities: "));
    registers.server().ClearFaults();
  }
}

}  // namespace
}  // namespace ovra::location
