/*
 * Checks the user text of errors and the answers built from it, against a key/value store in
 * memory. Each test has a store of its own, so a language stored in one does not reach another.
 * The process language is shared, and is set only to show that it has no say.
 */
#include "zedavudav/answers/answers.h"

#include <gtest/gtest.h>

#include "base/error/kinds.h"
#include "base/language/language.h"
#include "devadav/texts/language_choice.h"
#include "testing/check/check.h"
#include "testing/http/memory_cache.h"

namespace ovra::answers {
namespace {

const Error kLocalized = NewLocalizedError({"Fant ikke jobben", "Job not found"});

TEST(LocalizedMsgFromErr, FollowsTheStoredLanguageAtEachCall) {
  standin::MemoryCache store;
  EXPECT_EQ(localizedMsgFromErr(store, kLocalized), "Fant ikke jobben");  // Nothing stored.

  ASSERT_OK(apptexts::SetLanguage(store, "en"));
  EXPECT_EQ(localizedMsgFromErr(store, kLocalized), "Job not found");

  // Another core's store, or a change made behind the process language's back, counts.
  language::SetCurrent(language::kEnglish);
  standin::MemoryCache norwegian;
  ASSERT_OK(apptexts::SetLanguage(norwegian, "nb"));
  // Set once more, so that the process language is English whatever SetLanguage did to it. The
  // Norwegian text can then come only from the store.
  language::SetCurrent(language::kEnglish);
  EXPECT_EQ(localizedMsgFromErr(norwegian, kLocalized), "Fant ikke jobben");
}

TEST(LocalizedMsgFromErr, PassesOtherErrorsThroughUnchanged) {
  standin::MemoryCache store;
  ASSERT_OK(apptexts::SetLanguage(store, "en"));
  // English is stored, so a wrapped error that was wrongly unwrapped would give "Job not found"
  // instead of its own text.
  for (const Error& error :
       {Error("not logged in"), kLocalized.Wrap("lagre"), Errorf("set up: %w", kLocalized)}) {
    EXPECT_EQ(localizedMsgFromErr(store, error), error.text());
  }
}

TEST(Answers, AlertCarriesTheUserTextAndSuccessNone) {
  standin::MemoryCache store;
  const svc::EmptyResponse alert = Alert(store, kLocalized);
  EXPECT_FALSE(alert.success());
  ASSERT_TRUE(alert.has_alert());
  EXPECT_EQ(alert.alert().message(), "Fant ikke jobben");
  EXPECT_EQ(alert.alert().type(), svc::PBAlertMessage::Error);

  const svc::EmptyResponse success = Success();
  EXPECT_TRUE(success.success());
  EXPECT_FALSE(success.has_alert());
}

}  // namespace
}  // namespace ovra::answers
