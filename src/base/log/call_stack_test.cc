/*
 * Logs from the bottom of a deep recursion and checks that the output stops at the frame limit.
 */
#include "base/log/call_stack.h"

#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::log {
namespace {

[[gnu::noinline]] void Descend(int depth) {
  volatile int keeps_the_frame = depth;
  depth == 0 ? LogStackTrace("job %d", 7) : Descend(depth - 1);
  // Work after the recursive call keeps it from being a tail call, which could drop the frames.
  keeps_the_frame = keeps_the_frame + 1;
}

TEST(LogStackTrace, WritesTheLabelAndALineForEachOfTheInnermostFrames) {
  const fixture::LogCapture log;
  Descend(50);
  const std::vector<std::string> lines = log.Lines();
  // One label and 32 of the 51 Descend frames.
  ASSERT_EQ(lines.size(), 33);
  EXPECT_EQ(lines.front(), "DEBUG Stack trace requested by 'job 7'");
  EXPECT_THAT(lines.back(), ::testing::MatchesRegex("DEBUG [^ \t]+ .*Descend.*"));
}

}  // namespace
}  // namespace ovra::log
