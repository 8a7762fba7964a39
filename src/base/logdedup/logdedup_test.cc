/*
 * Runs the sampler and the episode tracker on a fake clock that the tests advance by hand, so that
 * the intervals, counts and stamps in the expected lines are exact. Most tests read the lines from
 * a LogCapture; the last installs a sink of its own that calls back into the tracker.
 */
#include <cstdlib>
#include <ctime>

#include "base/logdedup/failure_episodes.h"
#include "base/logdedup/sampler.h"
#include "base/oqtime/fake_clock.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::log {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(Sampler, LetsOneLinePerKeyAndIntervalThroughAndCountsTheRest) {
  const fixture::LogCapture log;
  FakeClock clock;
  Sampler sampler(300s, clock);
  for (int i = 0; i < 3; ++i) {
    sampler.Warnf("style", "mismatch %d", i);
    clock.Advance(100s);
  }
  sampler.Warnf("other", "other");
  // At 300s the interval since the line at 0s is just over, so this one passes and reports the two
  // held back at 100s and 200s. The one at 600s has none to report.
  sampler.Warnf("style", "mismatch %d", 3);
  clock.Advance(300s);
  sampler.Warnf("style", "mismatch %d", 4);

  EXPECT_THAT(log.Lines(),
              ElementsAre("WARN mismatch 0", "WARN other",
                          "WARN mismatch 3 (suppressed 2 similar messages)", "WARN mismatch 4"));
}

class FailureEpisodes : public ::testing::Test {
 protected:
  FailureEpisodes() {
    // The tracker prints local time and the expected stamps end in "Z"; tzset() makes the C
    // library take up the new zone.
    setenv("TZ", "UTC", 1);
    tzset();
  }

  fixture::LogCapture log_;
  FakeClock clock_;
  FailureEpisodeTracker tracker_{300s, clock_, Level::kInfo};
};

TEST_F(FailureEpisodes, ReportsTheStartNewClassesProgressAndTheEnd) {
  // The empty class is dropped and becomes "unknown", and -3 occurrences count as one.
  tracker_.Observe({.Key = "k", .Message = "Sync", .Classifications = {""}, .Occurrences = -3});
  clock_.Advance(10s);
  tracker_.Observe({.Key = "k",
                    .Message = "ignored",
                    .Classifications = {"timeout", "dns", "dns"},
                    .Affected = {"jobs", "", "areas"},
                    .Occurrences = 2,
                    .Err = ovra::Error("no route")});
  clock_.Advance(299s);
  // A known class, 299s after the last line: it is counted but writes nothing.
  tracker_.Observe({.Key = "k", .Classifications = {"dns"}});
  clock_.Advance(1s);
  // Now 300s have passed since the line at 10s, so an "ongoing" line is due. Having no class makes
  // this event "unknown", which the first one already was. The count is 1 + 2 + 1 + 1 = 5.
  tracker_.Observe({.Key = "k"});
  // The half second shows in the duration, 5m10.5s, but not in the stamps, which have whole
  // seconds.
  clock_.Advance(500ms);
  tracker_.Resolve("k");
  // The episode is already gone, so this adds no line.
  tracker_.Resolve("k");

  EXPECT_THAT(
      log_.Lines(),
      ElementsAre(
          "INFO Sync started (classes=unknown; affected=none; first=2024-05-17T12:00:00Z): <nil>",
          "INFO Sync discovered new classes=dns,timeout (count=3; duration=10s; "
          "first=2024-05-17T12:00:00Z; last_failure=2024-05-17T12:00:10Z; "
          "classes=dns,timeout,unknown; affected=areas,jobs): no route",
          "INFO Sync ongoing (count=5; duration=5m10s; first=2024-05-17T12:00:00Z; "
          "last_failure=2024-05-17T12:05:10Z; classes=dns,timeout,unknown; affected=areas,jobs)",
          "INFO Sync recovered (count=5; duration=5m10.5s; first=2024-05-17T12:00:00Z; "
          "last_failure=2024-05-17T12:05:10Z; ended=2024-05-17T12:05:10Z; "
          "classes=dns,timeout,unknown; affected=areas,jobs)"));
}

TEST_F(FailureEpisodes, AnEndedEpisodeStartsAfreshAndFlushEndsAllInKeyOrder) {
  tracker_.Observe({.Key = "b", .Message = "Old"});
  tracker_.EndUnresolved("b", "logged out");
  tracker_.Observe({.Key = "b", .Message = "B"});
  // Starts after "b" but is flushed before it, since the map is ordered by key.
  tracker_.Observe({.Key = "a", .Message = "A"});
  tracker_.Flush();

  EXPECT_THAT(log_.Lines(),
              ElementsAre(StartsWith("INFO Old started"),
                          StartsWith("INFO Old ended without confirmed recovery: logged out ("),
                          StartsWith("INFO B started"), StartsWith("INFO A started"),
                          StartsWith("INFO A ended during shutdown (count=1;"),
                          StartsWith("INFO B ended during shutdown (count=1;")));
}

TEST_F(FailureEpisodes, ASinkMayCallBack) {
  struct Resolver : Sink {
    void Write(Level, std::string_view message) override {
      // Called before the line is recorded: were "recovered" written from within this call, it
      // would come before "started" in `lines`. Were the tracker's lock held during the write, the
      // call would deadlock.
      tracker->Resolve("k");
      lines.emplace_back(message);
    }
    FailureEpisodeTracker* tracker = nullptr;
    std::vector<std::string> lines;
  };
  const auto sink = std::make_shared<Resolver>();
  sink->tracker = &tracker_;
  SetSink(sink);

  tracker_.Observe({.Key = "k"});
  EXPECT_THAT(sink->lines, ElementsAre(HasSubstr("started"), HasSubstr("recovered")));
}

}  // namespace
}  // namespace ovra::log
