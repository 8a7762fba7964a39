/*
 * Checks the text, the cause and the log entry that the failure functions make. The expected lines
 * are counted from `__LINE__`, so the calls must stay at their distance from it.
 */
#include "base/log/failure.h"

#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::log {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr Sentinel kDiskFull{"disk full"};

// Matches an entry that begins with the text and the caller's line, and whose stack names the
// test's body.
auto Entry(std::string_view text, int line) {
  return AllOf(StartsWith(Sprintf("ERROR %s\nFile: failure_test.cc Line: %d\n", text, line)),
               HasSubstr("TestBody"));
}

TEST(Failure, WrapsItsCauseAndLogsTheCallerAndTheStack) {
  const fixture::LogCapture log;
  const int line = __LINE__;
  // Failure joins its messages as they are, so the "%d" in the second one stays in the text.
  const auto plain = Failure(ovra::Error(kDiskFull), "Unable to save", std::string("100%d"));
  const auto formatted = Failuref(plain, "job %d", 7);

  EXPECT_EQ(formatted.text(), "job 7: Unable to save, 100%d: disk full");
  EXPECT_TRUE(formatted.Is(kDiskFull));
  EXPECT_THAT(log.Lines(),
              ElementsAre(Entry(plain.text(), line + 1), Entry(formatted.text(), line + 2)));
}

TEST(Failure, WithoutACauseTheTextIsTheMessage) {
  const fixture::LogCapture log;
  const int line = __LINE__;
  EXPECT_EQ(Failure(std::nullopt, "a", "b").text(), "a, b");
  EXPECT_EQ(FailureMsg("c").text(), "c");
  EXPECT_EQ(FailureMsgf("d %v", 1.5).text(), "d 1.5");

  EXPECT_THAT(log.Lines(),
              ElementsAre(Entry("a, b", line + 1), Entry("c", line + 2), Entry("d 1.5", line + 3)));
}

}  // namespace
}  // namespace ovra::log
