/*
 * Checks who gets a name and what is logged, step by step on the process-wide grabber and in a
 * race on a separate one.
 */
#include "sync/grabber/grabber.h"

#include <atomic>

#include "base/task/task.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::oqsync {
namespace {

TEST(GrabberTest, RefusesATakenNameUntilItsHolderLetsGo) {
  const fixture::LogCapture log;
  {
    const Grab first("A", "order %v", 17);
    EXPECT_TRUE(first);
    // The refused temporary is destroyed within this statement, with held_ false, so the name
    // stays with first.
    EXPECT_FALSE(Grab("A", "second"));
    EXPECT_FALSE(Grab("A", "")) << "a refused attempt must not free the name";
    EXPECT_TRUE(Grab("B", ""));
  }
  EXPECT_TRUE(Grab("A", ""));
  ProcessGrabber().UnGrab("never taken");

  constexpr char kRefused[] = "ERROR Unable to grab 'A', triggered by (next line)...";
  constexpr char kHolder[] = "INFO ... this was already in progress: 'order 17'";
  // An empty reason logs nothing, when taking or freeing, so B leaves no trace.
  EXPECT_THAT(log.Lines(), testing::ElementsAre("INFO order 17", kRefused, "INFO second", kHolder,
                                                kRefused, kHolder, "INFO Ungrabbing A: order 17"));
}

TEST(GrabberTest, OneOfManySimultaneousAttemptsWins) {
  const fixture::LogCapture log;
  Grabber grabber;
  std::atomic<int> winners = 0;
  task::Group attempts;
  // Nothing frees the name here, so late attempts lose too.
  for (int i = 0; i < 16; ++i) attempts.Spawn([&] { winners += grabber.Grab("A", "race"); });
  attempts.Wait();
  EXPECT_EQ(winners, 1);
}

}  // namespace
}  // namespace ovra::oqsync
