/*
 * Checks the smoothing filter through its public calls, then the moving average on its own. Most
 * filter tests use the default settings, where the Kalman step and a window of 15 values are both
 * on, and read the effect of each stage from the output. Positions lie mostly at 15 degrees east,
 * the central meridian of the projection, where the easting is exactly 500000 and offsets are easy
 * to read.
 */
#include "geo/gps/smoothing_filter.h"

#include "base/oqtime/device_location.h"
#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::gps {
namespace {

using ::testing::HasSubstr;

// Speed and direction are left unset, so the Kalman filter gets a speed of 0 from these fixes.
GpsPointInput Fix(double seconds, double lat, double lng) {
  return {.EpochSeconds = 1.7e9 + seconds,
          .Lat = lat,
          .Lng = lng,
          .HorizontalAccuracy = 5,
          .VerticalAccuracy = 8};
}

// Gives the same answer for any position, so a test controls the alarms without geometry.
struct FixedAlarm : GPSAlarmSource {
  explicit FixedAlarm(std::optional<GPSAlarm> answer) : answer(std::move(answer)) {}
  std::optional<GPSAlarm> WarningForPoint(const geometry::PointGeometry&) override {
    return answer;
  }
  std::optional<GPSAlarm> answer;
};

// Takes the type before the message, the other way round from the fields of GPSAlarm.
std::shared_ptr<GPSAlarmSource> Alarm(double level, std::string type, std::string message) {
  return std::make_shared<FixedAlarm>(
      GPSAlarm{.WarningLevel = level, .WarningMessage = message, .WarningType = type});
}

TEST(SmoothingFilter, TheFirstFixPassesThroughAlsoAfterAReset) {
  SmoothingFilter filter;
  ASSERT_OK(filter.Update(Fix(0, 61, 11)));
  // If anything survived this, the next point would be drawn towards 61 north, 11 east and the
  // differences below would not be 0.
  filter.Reset();
  ASSERT_OK_AND_ASSIGN(const SmoothingOutput out, filter.Update(Fix(1, 60, 15)));
  EXPECT_EQ(out.String(), "Input 500000.0 6651411.2, 𝝙kal 0.0 0.0, 𝝙avg 0.0 0.0");
  EXPECT_EQ(out.OutputUtmY, out.Input.Y);
}

TEST(SmoothingFilter, EachStepHalvesTheWayToASimultaneousFix) {
  SmoothingFilter filter;
  ASSERT_OK(filter.Update(Fix(5, 60, 15)));
  // The earlier time makes the time step 0, so nothing is predicted, and two equally accurate
  // fixes weigh the same. The Kalman estimate is 60.0002, halfway to 60.0004; its mean with the
  // first 60 is 60.0001. In metres that is 22.3 from input to estimate and 11.1 from estimate to
  // average.
  ASSERT_OK_AND_ASSIGN(const SmoothingOutput out, filter.Update(Fix(4, 60.0004, 15)));
  EXPECT_NEAR(out.Lat, 60.0001, 1e-9);
  EXPECT_THAT(out.String(), HasSubstr("𝝙kal 0.0 22.3, 𝝙avg 0.0 11.1"));
}

TEST(SmoothingFilter, ASpeedCountsOnlyWithADirection) {
  const auto predicted_east = [](double direction_accuracy) {
    GpsPointInput first = Fix(0, 60, 15), vague = Fix(1, 60, 15);
    first.Speed = vague.Speed = 10;
    first.Direction = vague.Direction = 90;
    first.DirectionAccuracy = vague.DirectionAccuracy = direction_accuracy;
    // So inaccurate a fix hardly counts, which leaves the position that the filter predicted from
    // the first one.
    vague.HorizontalAccuracy = 1000;
    SmoothingFilter filter;
    EXPECT_OK(filter.Update(first));
    // Reads the Kalman position, since the average would halve the distance.
    return filter.Update(vague)->Kalman->X - 500000;
  };
  // 10 m/s eastwards for one second gives 10 m; with a direction accuracy of 0 the speed is
  // dropped and the point stays put.
  EXPECT_NEAR(predicted_east(5), 10, 0.1);
  EXPECT_NEAR(predicted_east(0), 0, 0.1);
}

TEST(SmoothingFilter, ARefusedFixOnlyMovesTheLastGpsPoint) {
  fixture::LogCapture log;
  SmoothingFilter filter;
  ASSERT_OK(filter.Update(Fix(0, 58, 3)));
  EXPECT_THAT(log.Text(), HasSubstr("INFO Got a point outside of Norway: 58 3"));
  EXPECT_THAT(filter.Update(Fix(1, 58, -3)), FailsWith("unable to perform kalman, invalid geom"));
  EXPECT_EQ(filter.last_output()->Lng, 3);
  // The raw position is stored before the Kalman step refuses the longitude.
  EXPECT_EQ(LastGpsPoint()->X, UtmPoint::FromDegrees(58, -3).X);
}

TEST(SmoothingFilter, WithoutSettingsAFixComesBackUnsmoothed) {
  SmoothingFilter filter({}, {});
  ASSERT_OK_AND_ASSIGN(const SmoothingOutput out, filter.Update(Fix(0, 60, 15)));
  EXPECT_THAT(ToJson(out).value(), HasSubstr(R"("kalman":null,"average":null)"));
  EXPECT_FALSE(filter.last_output());
}

TEST(SmoothingFilter, TheMostSevereAlarmWins) {
  const auto warning = [](GPSAlarmSources sources) {
    const SmoothingOutput out = SmoothingFilter(std::move(sources)).Update(Fix(0, 60, 15)).value();
    return Sprintf("%v %v %v", out.WarningLevel, out.WarningType, out.WarningMessage);
  };
  // The three alarms tie on level. The empty type counts as "error" and outranks "caution", and of
  // the two errors the earlier one, b, stays. The null source is passed over.
  EXPECT_EQ(warning({Alarm(2, "caution", "a"), nullptr, Alarm(2, "", "b"), Alarm(2, "error", "c")}),
            "2 error b");
  // The level is compared before the type.
  EXPECT_EQ(warning({Alarm(3, "caution", "a"), Alarm(2, "error", "b")}), "3 caution a");
  EXPECT_EQ(warning({std::make_shared<FixedAlarm>(std::nullopt)}), "0  ");
}

TEST(TimedMovingAverage, KeepsTheLatestValuesByCountAndAge) {
  // String() prints in the zone of the device, which would otherwise decide the expected text.
  const oqtime::ScopedDeviceLocation utc(oqtime::Zone::Utc());
  const Time start = oqtime::FromUnix(60);
  TimedMovingAverage average(15s, 3);
  for (double value : {100, 1, 2}) average.Add(start, value);
  // The fourth value pushes out 100, leaving 1, 2 and 6. An age of exactly 15 s is still within
  // the window.
  EXPECT_EQ(average.Add(start + 15s, 6), 3);
  // The refused value also evicts nothing, although 1 and 2 are 16 s old by now.
  EXPECT_EQ(average.Add(start + 16s, NAN), 3);
  // 1 goes by count and 2 by age, so 6 and 8 remain.
  EXPECT_EQ(average.Add(start + 16s, 8), 7);
  EXPECT_EQ(average.ValuesAdded(), 5);
  EXPECT_EQ(average.String(),
            "2 values, min 6, max 8, first 1970-01-01 00:01:15, last 1970-01-01 00:01:16");

  // Raised to 1 ms and one value, so the second value replaces the first.
  TimedMovingAverage narrowest(-1s, 0);
  narrowest.Add(start, 1);
  EXPECT_EQ(narrowest.Add(start, 5), 5);
}

}  // namespace
}  // namespace ovra::gps
