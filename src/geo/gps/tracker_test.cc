/*
 * Drives the tracker with fixes given in metres from a fixed start and checks what is drawn,
 * saved, rejected or refused. One test walks a noisy route with the default smoothing; the tests
 * of segment handling switch smoothing off, so that distances decide exactly which segment a point
 * joins. The rest cover the limits, values that are no number, concurrent updates and the distance
 * calculation that the tracker relies on.
 */
#include "geo/gps/tracker.h"

#include <cmath>
#include <limits>
#include <random>
#include <thread>

#include "base/value/json.h"
#include "geo/gps/geodesic.h"
#include "geo/reproj/reproj.h"
#include "testing/check/check.h"

namespace ovra::gps {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// On the central meridian of the projection and just south of 60 degrees north.
constexpr double kEasting = 500000, kNorthing = 6650000;

// A fix so many metres east and north of the start.
GpsPointInput Fix(int second, double east, double north) {
  // The projection answers longitude first.
  const auto [lng, lat] = reproj::Project25833To4326(kEasting + east, kNorthing + north);
  return {.EpochSeconds = 1.7e9 + second,
          .Lat = lat,
          .Lng = lng,
          .HorizontalAccuracy = 4,
          .VerticalAccuracy = 8};
}

// Leaves the positions alone, so that a test decides exactly which segment a fix joins.
OvraloggConfigTrackLog Unsmoothed() {
  OvraloggConfigTrackLog settings = kGpsTrackLogSettings;
  // Present but with both stages off, so that the filter still records its last output.
  settings.SmoothingFilter = SmoothingFilterConfig{};
  return settings;
}

std::vector<long> Eastings(const Segment& segment) {
  std::vector<long> metres;
  // Rounded, because projecting to degrees and back is not exact.
  for (const auto& point : segment) metres.push_back(std::lround(point.OutputUtmX - kEasting));
  return metres;
}

TEST(GpsTracker, ANoisyWalkIsSmoothedASpikeIgnoredAndAJumpSplitsTheTrack) {
  // The standard fixes the sequence of this generator for a given seed, so each run walks the same
  // route.
  std::mt19937 random(7);
  // Between -4 and 4 m in steps of 1 cm.
  const auto noise = [&] { return static_cast<double>(random() % 801) / 100 - 4; };
  constexpr int kSpike = 40, kJump = 100, kEnd = 220;
  GpsTracker tracker;
  std::vector<Segment> saved;
  for (int second = 0; second < kEnd; ++second) {
    // Northwards at 1 m/s. After a minute without signal the walk goes on 900 m further east.
    const bool jumped = second >= kJump;
    const double east = (jumped ? 900 : 0) + noise();
    GpsPointInput fix = Fix(second + (jumped ? 60 : 0), east, second + noise());
    // More than 2000 m from the first point, so it is rejected and the answer does not end at it.
    if (second == kSpike) fix = Fix(second, 2500, 0);
    ASSERT_OK_AND_ASSIGN(const GpsTrackerOutput out, tracker.Update(fix));
    if (second != kSpike) {
      EXPECT_EQ(out.Draw.back().Lat, fix.Lat);
    }
    if (out.Save && !out.Save->empty()) saved.push_back(*out.Save);
  }

  int breaks = 0;
  double raw_error = 0, smoothed_error = 0;
  for (size_t i = 0; i < saved.size(); ++i) {
    // Pieces of one segment share a point, so a differing start marks the place where the track
    // was split.
    if (i > 0 && saved[i].front() != saved[i - 1].back()) ++breaks;
    for (const SmoothingOutput& point : saved[i]) {
      // Fixes before the jump have times up to 99 s and those after it begin at 160 s, which tells
      // the two sides apart.
      const bool jumped = point.EpochSeconds - 1.7e9 >= kJump;
      EXPECT_EQ(jumped, breaks > 0);
      // Only the part before the jump has its true line at an offset of 0, so only there is the
      // error summed.
      if (jumped) continue;
      EXPECT_LT(std::abs(point.OutputUtmX - kEasting), 5);
      raw_error += std::abs(point.Input.X - kEasting);
      smoothed_error += std::abs(point.OutputUtmX - kEasting);
    }
  }
  EXPECT_EQ(breaks, 1);
  EXPECT_LT(smoothed_error, raw_error / 2);
  EXPECT_NEAR(saved.back().back().OutputUtmX - kEasting, 900, 10);
}

TEST(GpsTracker, ACandidateTakesOverOnlyOnceItIsLonger) {
  GpsTracker tracker({}, Unsmoothed());
  int second = 0;
  const auto at = [&](double east) { return tracker.Update(Fix(second++, east, 0)).value(); };
  EXPECT_THAT(Eastings(at(0).Draw), ElementsAre(0));
  EXPECT_THAT(Eastings(at(500).Draw), ElementsAre(0, 500));  // a spike shows for one update
  // 10 is within 33 m of 0 and joins the track, while 500 stays behind as a candidate of one.
  EXPECT_THAT(Eastings(at(10).Draw), ElementsAre(0, 10));
  // 10 lies on the straight line from 0 to 20 and is simplified away, but still counts towards the
  // length of the segment.
  EXPECT_THAT(Eastings(at(20).Draw), ElementsAre(0, 20));
  // 60 is 40 m from 20 and replaces 500 as the candidate. At 80 both segments have three points,
  // and a tie changes nothing.
  for (double east : {60, 70, 80}) EXPECT_EQ(at(east).Save, Segment());

  const GpsTrackerOutput takeover = at(90);
  EXPECT_THAT(Eastings(*takeover.Save), ElementsAre(0, 20));
  // The takeover itself draws nothing, so only the raw end is seen.
  EXPECT_THAT(Eastings(takeover.Draw), ElementsAre(90));
  EXPECT_THAT(Eastings(at(100).Draw), ElementsAre(60, 100));
}

TEST(GpsTracker, ALonePointIsNotWorthSaving) {
  GpsTracker tracker({}, Unsmoothed());
  EXPECT_THAT(ToJson(tracker.Update(Fix(0, 0, 0)).value()).value(),
              EndsWith(R"("save":[],"warningLevel":0})"));
  // Starts a candidate, being 100 m away; the next point makes it two against one.
  ASSERT_OK(tracker.Update(Fix(1, 100, 0)));
  ASSERT_OK_AND_ASSIGN(const GpsTrackerOutput out, tracker.Update(Fix(2, 110, 0)));
  EXPECT_THAT(ToJson(out).value(), HasSubstr(R"("save":null)"));
  EXPECT_THAT(Eastings(out.Draw), ElementsAre(100, 110));
}

TEST(GpsTracker, AWindingTrackIsSavedInPiecesThatShareAnEnd) {
  GpsTracker tracker({}, Unsmoothed());
  // Each corner spans a triangle of about 10 square metres, well above the threshold of 1, so no
  // point is simplified away.
  const auto zigzag = [&](int i) { return tracker.Update(Fix(i, i, i % 2 * 10)).value(); };
  for (int i = 0; i < 9; ++i) EXPECT_EQ(zigzag(i).Save, Segment());
  // The tenth point reaches MinSaveSegmentLength. Point 9 stays behind as the start of the next
  // piece.
  EXPECT_THAT(Eastings(*zigzag(9).Save), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9));
  EXPECT_THAT(Eastings(zigzag(10).Draw), ElementsAre(9, 10));
}

TEST(GpsTracker, RejectsImplausibleFixesWithoutFailing) {
  // The far cases use 2001 and 1998 m because a metre on the grid is slightly more on the ground
  // here: 1998 comes to about 1998.8, just within 2000.
  const struct {
    const char* name;
    void (*change)(GpsPointInput&);
    bool accepted;
  } kCases[] = {
      {"no latitude", [](auto& f) { f.Lat = 0; }, false},
      {"no time", [](auto& f) { f.EpochSeconds = 0; }, false},
      {"surely fast", [](auto& f) { f.Speed = 20, f.SpeedAccuracy = 1; }, false},
      {"perhaps fast", [](auto& f) { f.Speed = 20, f.SpeedAccuracy = 2; }, true},
      {"far", [](auto& f) { f = Fix(1, 2001, 0); }, false},
      {"not quite far", [](auto& f) { f = Fix(1, 1998, 0); }, true},
      {"inaccurate", [](auto& f) { f.HorizontalAccuracy = 61; }, false},
      {"inaccurate in height", [](auto& f) { f.VerticalAccuracy = 61; }, false},
      {"at the limits", [](auto& f) { f.HorizontalAccuracy = f.VerticalAccuracy = 60; }, true},
  };
  for (const auto& c : kCases) {
    GpsTracker tracker;
    ASSERT_OK(tracker.Update(Fix(0, 0, 0)));
    GpsPointInput fix = Fix(1, 5, 5);
    c.change(fix);
    ASSERT_OK_AND_ASSIGN(const GpsTrackerOutput out, tracker.Update(fix));
    // A rejected fix leaves the first point alone in the drawing; an accepted one adds at least
    // the raw end.
    EXPECT_EQ(out.Draw.size() > 1, c.accepted) << c.name;
  }

  GpsTracker tracker;
  // The longitude passes the tracker's own checks and is refused by the Kalman step, so this is an
  // error and no first point is set.
  EXPECT_THAT(tracker.Update({.EpochSeconds = 1, .Lat = 60, .Lng = -3}), FailsWith("kalman"));
  EXPECT_FALSE(tracker.LastPoint());
}

// A device may report a value it does not know as no number. Such a fix is refused, and the track
// goes on after it instead of standing still or failing from then on.
TEST(GpsTracker, AFixWithAValueThatIsNoNumberLeavesTheTrackAsItWas) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    void (*change)(GpsPointInput&);
  } kCases[] = {
      {"altitude", [](auto& f) { f.Altitude = kNaN; }},
      {"infinite altitude", [](auto& f) { f.Altitude = -HUGE_VAL; }},
      {"horizontal accuracy", [](auto& f) { f.HorizontalAccuracy = kNaN; }},
      {"vertical accuracy", [](auto& f) { f.VerticalAccuracy = kNaN; }},
      // These two pass the Kalman filter by and would stay in the drawn track.
      {"direction", [](auto& f) { f.Direction = kNaN; }},
      {"time", [](auto& f) { f.EpochSeconds = HUGE_VAL; }},
  };
  for (const auto& c : kCases) {
    for (const int broken : {0, 1}) {  // the first fix, and a later one
      GpsTracker tracker;
      for (int second = 0; second < 4; ++second) {
        GpsPointInput fix = Fix(second, 3 * second, 0);
        if (second == broken) {
          c.change(fix);
          // An error is expected, not a quiet rejection.
          EXPECT_FALSE(tracker.Update(fix)) << c.name;
          continue;
        }
        ASSERT_OK_AND_ASSIGN(const GpsTrackerOutput out, tracker.Update(fix));
        // Would fail if the broken value had stayed in the track.
        EXPECT_OK(ToJson(out)) << c.name;
      }
      ASSERT_TRUE(tracker.LastPoint()) << c.name;
      const double east = tracker.LastPoint()->OutputUtmX - kEasting;
      // The fixes lie at 0, 3, 6 and 9 m. The smoothed end lags behind 9 but must have left the
      // start, which shows that the track went on.
      EXPECT_TRUE(east > 1 && east < 9) << c.name << " " << broken << ": " << east;
    }
  }
}

TEST(GpsTracker, ConcurrentUpdatesLoseNoPoint) {
  OvraloggConfigTrackLog settings = Unsmoothed();
  // Even points on a straight line, with a triangle of 0, are kept, so the drawing can be counted.
  settings.VisvalingamThreshold = -1;
  // Out of reach for 80 points, so nothing is cut off and saved.
  settings.MinSaveSegmentLength = 1000;
  GpsTracker tracker({}, settings);
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&tracker, t] {
      // All positions lie within 3 m by 19 m, less than MaxDistance apart, so each joins the
      // current segment in whatever order the threads run.
      for (int i = 0; i < 20; ++i) EXPECT_OK(tracker.Update(Fix(i, t, i)));
    });
  }
  // Destroying the threads joins them, so all updates are done before the count.
  threads.clear();
  // An empty fix is rejected and adds no raw end, which leaves exactly 4 times 20 points.
  EXPECT_EQ(tracker.Update({})->Draw.size(), 80U);
}

// The expected values are from PROJ: geod +ellps=WGS84 -I
TEST(GeodesicDistance, AgreesWithAnIndependentTool) {
  // The two distances, 40 m and 1151 km, must both agree to a millimetre.
  EXPECT_NEAR(GeodesicDistance(60, 10, 60.0003, 10.0004).value(), 40.1911, 0.001);
  EXPECT_NEAR(GeodesicDistance(59.91, 10.75, 69.65, 18.96).value(), 1151556.2460, 0.001);
  EXPECT_NEAR(GeodesicDistance(0, 10, 0, 11).value(), 111319.4908, 0.001);
  EXPECT_EQ(GeodesicDistance(60, 10, 60, 10).value(), 0);
  // These points are almost opposite each other on the globe, where the calculation gives up with
  // an error; the tracker logs such a failure and counts it as 0 m.
  EXPECT_THAT(GeodesicDistance(0, 0, 0.5, 179.7), FailsWith("did not converge"));
}

}  // namespace
}  // namespace ovra::gps
