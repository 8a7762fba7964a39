/*
 * Checks what finally reaches a sink: the default line on standard error, the order of held lines,
 * the cut at kLongestLine and the blanking of secrets. The first test captures standard error
 * itself, while the others make a LogCapture before they log and compare the lines it gathered,
 * which begin with the level's name.
 */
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
  // The pattern has to match the whole output, so a line for "hidden" would fail it too. The text
  // is followed by sixteen spaces.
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

TEST(Log, EveryLineIsCutAtACharacterAndKeepsUnderTheLimit) {
  const fixture::LogCapture capture;
  std::string long_text(1000, 'a');
  // Each of these takes two bytes in UTF-8, so the text has 7000 bytes and a cut by bytes alone
  // could fall inside a character.
  for (int i = 0; i < 3000; ++i) long_text += "\u00e9";
  log::Info(std::string(log::kLongestLine, 'x'));
  // The seven bytes of "target " put the two-byte characters at odd offsets, while in the DEBUG
  // line below they start at even ones.
  log::Warnf("target %v", long_text);
  {
    const log::Hold held;
    log::Debug(long_text);
  }
  const std::vector<std::string> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "INFO " + std::string(log::kLongestLine, 'x'));
  for (const std::string& line : {lines[1], lines[2]}) {
    const std::string message = line.substr(line.find(' ') + 1);
    EXPECT_LE(message.size(), log::kLongestLine);
    EXPECT_THAT(message, MatchesRegex("(target )?a+.+\\.\\.\\. \\(skipped [0-9]+ characters\\)"));
    EXPECT_FALSE(message.contains("\xC3...")) << "cut inside a character";
  }
  // Subtracting the level's name leaves the number of bytes kept. The notice counts bytes too: had
  // 1900 been kept, it would say 5100.
  const size_t kept = lines[2].find("... (skipped") - std::string_view("DEBUG ").size();
  EXPECT_TRUE(lines[2].ends_with(Sprintf("(skipped %d characters)", long_text.size() - kept)));
}

TEST(Log, ABlankedSecretReachesNoLine) {
  const fixture::LogCapture capture;
  log::BlankInEveryLine("c-s3cret", "c-REDACTED");
  log::Info("http://localhost:8000/c-s3cret/tile?x=c-s3cret");
  log::Error("c-s3cret" + std::string(5000, 'y'));
  EXPECT_EQ(capture.Lines().front(), "INFO http://localhost:8000/c-REDACTED/tile?x=c-REDACTED");
  EXPECT_THAT(capture.Lines().back(), ::testing::StartsWith("ERROR c-REDACTEDyyy"));
  EXPECT_THAT(capture.Text(), ::testing::Not(::testing::HasSubstr("s3cret")));
}

}  // namespace
}  // namespace ovra
