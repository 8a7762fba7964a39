/*
 * Tests for how errors become the failure texts that the host shows and the lines that the log
 * gets. The two can differ: the shown text follows the current language, and an error may carry a
 * separate text for the log. The language is state shared by the whole process; the first test
 * sets it and ends with "", the state before start-up.
 */
#include "devadav/results/results.h"

#include <cmath>

#include "base/error/kinds.h"
#include "schema/messages/messages.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::results {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST(Results, FailuresAreInTheUsersLanguage) {
  const Error error = NewLocalizedError({"feil", "error"});
  // With "" the three choices part: localizedMsgFromErr() takes Norwegian unless English is set,
  // the byte failures take English, and the context is English because IsNorwegian() is false.
  const struct {
    const char* language;
    std::string for_bools;
    std::string for_bytes;
    std::string context;
  } cases[] = {{"nb_NO", "feil", "feil", "nei 7"},
               {"en", "error", "error", "no 7"},
               {"", "feil", "error", "no 7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    language::SetCurrent(c.language);
    EXPECT_EQ(NewBoolResultErr(error, "a %d", 1).Failure, "a 1. " + c.for_bools);
    EXPECT_EQ(NewBoolResultJustErr(error).Failure, c.for_bools);
    // Though it returns bytes, NewByteResult() uses localizedMsgFromErr(), so it follows the bool
    // results.
    EXPECT_EQ(NewByteResult(error).Failure, c.for_bools);
    EXPECT_EQ(NewByteResultJustErr(error).Failure, c.for_bytes);
    EXPECT_EQ(NewByteResultLocErr(error, "nei %d", "no %d", 7).Failure,
              c.context + ". " + c.for_bytes);
    EXPECT_EQ(NewStringResultErr(error, "a").Failure, "a. error");
    // Wrapping hides the two languages: the wrapped error gives its own text in each case.
    EXPECT_EQ(localizedMsgFromErr(error.Wrap("context")), "context: error");
  }
}

TEST(Results, FailuresAreLoggedAsTheyStand) {
  const fixture::LogCapture log;
  // The percent sign shows that a message is logged as text and not read again as a format.
  const Error error("100%d");
  NewByteResult(error);
  NewByteResultErr(error, "a");
  NewByteResultFailedf("%s", "b%s");
  NewBoolResultErr(error, "c");
  // Four calls give three lines, since NewByteResult() doesn't log. Byte failures are warnings,
  // bool failures are errors.
  EXPECT_THAT(log.Lines(), ElementsAre("WARN a. 100%d", "WARN b%s", "ERROR c. 100%d"));
}

// A failure that names what the user typed is shown with it and logged without it.
TEST(Results, AFailureThatNamesWhatTheUserTypedIsLoggedByItsLogText) {
  const fixture::LogCapture log;
  const Error named = NewErrorWithLogText("Myr ved hytta (g-1) er ugyldig", "g-1 er ugyldig");
  EXPECT_EQ(NewBoolResultJustErr(named).Failure, "Myr ved hytta (g-1) er ugyldig");
  // The log text survives Wrap(), with the context put before it.
  EXPECT_EQ(NewByteResultJustErr(named.Wrap("flett")).Failure,
            "flett: Myr ved hytta (g-1) er ugyldig");
  EXPECT_EQ(NewBoolResultErr(named, "a").Failure, "a. Myr ved hytta (g-1) er ugyldig");
  NewByteResultErr(named, "b");
  NewStringResultErr(named, "c");
  EXPECT_THAT(log.Lines(), ElementsAre("ERROR g-1 er ugyldig", "WARN flett: g-1 er ugyldig",
                                       "ERROR a. g-1 er ugyldig", "WARN b. g-1 er ugyldig",
                                       "WARN c. g-1 er ugyldig"));
}

// The host knows a failure only by its text, so an empty one would read as success. NeverEmpty()
// puts "unknown error" in its place.
TEST(Results, AnErrorWithoutATextIsStillAFailure) {
  EXPECT_NE(NewByteResult(Error("")).Failure, "");
  EXPECT_NE(NewByteResultJustErr(Error("")).Failure, "");
  EXPECT_NE(NewBoolResultJustErr(Error("")).Failure, "");
  EXPECT_TRUE(NewBoolResultJustErr({}).Success);
}

TEST(Results, WhatCannotBeEncodedIsAFailure) {
  EXPECT_EQ(NewByteResultJSON(1.5).Bytes, "1.5");
  // JSON has no form for NaN. The quotes are empty because the value is left out of the message on
  // purpose; the reason follows after ". ".
  EXPECT_THAT(NewByteResultJSON(std::nan("")).Failure,
              StartsWith("Noe gikk feil ved konvertering til JSON av ''. "));

  pb::PBString message;
  message.set_value("a");
  EXPECT_EQ(NewByteResultProto(message).Bytes, wire::Encode(message).value());
  // The byte FF can't occur in UTF-8, which a proto string must be.
  message.set_value("\xFF");
  EXPECT_THAT(NewByteResultProto(message).Failure, StartsWith("Unable to serialize proto "));
}

// What could not be encoded may name the user or a seller: neither the failure nor its log line
// repeats it, while both still say why it could not be written.
TEST(Results, AFailureToEncodeRepeatsNothingOfWhatItHeld) {
  const fixture::LogCapture log;
  pb::PBPlannerUser user;
  // One bad byte makes the whole message fail, so the valid phone number and e-mail address below
  // are at stake too.
  user.set_name("Kari \xff");
  user.set_phonenumber("+4791234567");
  user.set_emailaddress("kari@elvheim.no");
  const ValueMap order = {{"sellerName", Value("Kari Nordmann")}, {"price", Value(std::nan(""))}};
  const std::string failures[] = {NewByteResultProto(user).Failure,
                                  NewByteResultJSON(Value(order)).Failure};
  EXPECT_THAT(failures[0], HasSubstr("invalid UTF-8"));
  EXPECT_THAT(failures[1], HasSubstr("NaN"));
  for (const std::string& text : {failures[0], failures[1], log.Text()}) {
    // The number stands without its country code, so it is found with or without it.
    for (const char* personal : {"91234567", "kari@elvheim.no", "Kari"}) {
      EXPECT_THAT(text, Not(HasSubstr(personal))) << text;
    }
  }
}

}  // namespace
}  // namespace ovra::results
