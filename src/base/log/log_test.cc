#include "base/log/log.h"

#include <gmock/gmock.h>

#include "testing/check/log_capture.h"

namespace ovra {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

TEST(Log, WithoutASinkAllButDebugGoesToStandardError) {
  ::testing::internal::CaptureStderr();
  log::Debug("hidden");
  log::Infof("started %d", 5);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              MatchesRegex("[0-9/]{10} [0-9:]{8}  info started 5 {16}\n"));
}

TEST(Log, HeldLinesAreWrittenWhenTheOutermostHoldEnds) {
  const fixture::LogCapture capture;
  {
    const log::Hold outer;
    log::Info("first");
    {
      const log::Hold inner;
      log::Warn("second");
    }
    EXPECT_EQ(capture.Text(), "");
  }
  log::Info("third");
  EXPECT_THAT(capture.Lines(), ElementsAre("INFO first", "WARN second", "INFO third"));
}

TEST(Log, FunctionsThatReturnAnErrorLogItOnce) {
  static constexpr Sentinel kCause{"cause"};
  const fixture::LogCapture capture;
  EXPECT_TRUE(log::ErrWarnf("failed: %w", Error(kCause)).Is(kCause));
  EXPECT_EQ(log::LogErrorStr("%d%%", 5).text(), "5%");
  EXPECT_THAT(capture.Lines(), ElementsAre("WARN failed: cause", "ERROR 5%"));
}

}  // namespace
}  // namespace ovra
