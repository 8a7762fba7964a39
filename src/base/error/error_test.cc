/*
 * Checks that sentinels and payloads are still found after wrapping and joining, and that the
 * early-return macros pass errors on with their context. The later tests cover errors that carry a
 * second text, either translated or meant for the log, and which of the texts comes out once the
 * error is wrapped.
 */
#include "base/error/error.h"

#include "base/error/kinds.h"
#include "testing/check/check.h"

namespace ovra {
namespace {

constexpr Sentinel kOffline{"offline"};
// Has the same text as kOffline but its own address, to show that identity decides and not the
// text.
constexpr Sentinel kAlsoOffline{"offline"};

TEST(Error, KindsAreFoundThroughWrapsAndJoins) {
  // The %% stands before the %w on purpose: if it were counted as taking an argument, the wrong
  // one would be looked at for the cause.
  const Status joined = JoinErrors(
      {Errorf("100%% of %d: %w", 3, Error(kOffline)), NewEmptyResult("no stand").Wrap("lookup")});
  const Error error = Errorf("sync: %w", joined.error());

  EXPECT_EQ(error.text(), "sync: 100% of 3: offline\nlookup: no stand");
  EXPECT_TRUE(error.Is(kOffline));
  EXPECT_FALSE(error.Is(kAlsoOffline));
  ASSERT_NE(error.As<EmptyResult>(), nullptr);
  EXPECT_EQ(error.As<EmptyResult>()->Msg, "no stand");
  EXPECT_EQ(error.As<NoOpError>(), nullptr);
  EXPECT_OK(JoinErrors({}));
}

TEST(Error, OnlyTheWrappingVerbKeepsTheCause) {
  // %v puts the text into the message but adds no cause, so the sentinel is lost.
  EXPECT_FALSE(Errorf("sync: %v", Error(kOffline)).Is(kOffline));
}

TEST(Error, MacrosReturnEarlyWithContext) {
  // A unique_ptr cannot be copied, so this compiles only if ASSIGN_OR_RETURN moves the value out.
  const auto make = [](bool fail) -> Result<std::unique_ptr<int>> {
    if (fail) return Error(kOffline);
    return std::make_unique<int>(7);
  };
  const auto is_seven = [&](bool fail_first, bool fail_second) -> Result<bool> {
    RETURN_IF_ERROR(make(fail_first));
    ASSIGN_OR_RETURN(const auto number, make(fail_second), "attempt %d", 2);
    return *number == 7;
  };
  EXPECT_EQ(is_seven(false, false).value(), true);
  // Both calls would fail, and the text without "attempt 2" shows that the first one returned.
  EXPECT_EQ(is_seven(true, true).error().text(), "offline");
  EXPECT_THAT(is_seven(false, true), FailsWith("attempt 2: offline"));
  EXPECT_TRUE(is_seven(false, true).error().Is(kOffline));
}

TEST(LocalizedError, ChoosesByTheFirstLetterOfTheCode) {
  const Error error = NewLocalizedErrf("Fant ikke %v", "Did not find %v", 5).Wrap("open");
  EXPECT_EQ(error.text(), "open: Did not find 5");
  const auto* texts = error.As<LocalizedError>();
  ASSERT_NE(texts, nullptr);
  for (const char* code : {"nb_NO", "NO", "n"}) EXPECT_EQ(texts->ErrorInLan(code), "Fant ikke 5");
  for (const char* code : {"", "en", "sv"}) EXPECT_EQ(texts->ErrorInLan(code), "Did not find 5");
}

TEST(LocalizedError, OnlyAnUnwrappedOneIsShownTranslated) {
  const Error own = NewLocalizedErrf("Fant ikke %v", "Did not find %v", 5);
  ASSERT_NE(OwnLocalizedError(own), nullptr);
  EXPECT_EQ(OwnLocalizedError(own)->Norwegian, "Fant ikke 5");
  EXPECT_EQ(OwnLocalizedError(own.Wrap("open")), nullptr);
  // A wrapped error has a cause, and that alone makes OwnLocalizedError answer null, even though
  // As would still find the texts.
  EXPECT_EQ(OwnLocalizedError(Errorf("open: %w", own)), nullptr);
  EXPECT_EQ(OwnLocalizedError(Errorf("plain")), nullptr);
}

// Whatever wraps a failure that names what the user typed, the log line has the failure's own
// log text in its place, and the user's text stays as it was.
TEST(LogText, StandsInForItsFailureThroughWrapsAndJoins) {
  const Error named = NewErrorWithLogText("Myr ved hytta (g-1) er ugyldig", "g-1 er ugyldig");
  const Error wrapped = Errorf("maxDist %.1f: %w", 1.0, named).Wrap("fiks topologi");
  EXPECT_EQ(wrapped.text(), "fiks topologi: maxDist 1.0: Myr ved hytta (g-1) er ugyldig");
  EXPECT_EQ(LogTextOf(wrapped), "fiks topologi: maxDist 1.0: g-1 er ugyldig");

  // The first cause already reads like the log text of the second. Each is replaced in its own
  // place, because the search for a cause starts after the one before it.
  const Status joined = JoinErrors({Errorf("g-1 er ugyldig"), named, Error(kOffline)});
  EXPECT_EQ(LogTextOf(joined.error()), "g-1 er ugyldig\ng-1 er ugyldig\noffline");
  EXPECT_EQ(LogTextOf(Errorf("plain: %w", Error(kOffline))), "plain: offline");
}

}  // namespace
}  // namespace ovra
