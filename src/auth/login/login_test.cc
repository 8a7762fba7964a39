/*
 * Runs the login against a test server and a proxy, with each LoginTest case run once by phone and
 * once by email. Channel holds what differs between the two, and the fixture's Request and
 * Validate pick the matching functions, so the cases themselves never branch. Results are compared
 * as the short strings that Summary makes. Faults injected into the server produce the failures,
 * and request counts show which checks are made locally.
 */
#include "auth/login/login.h"

#include "auth/session/claims.h"
#include "base/language/language.h"
#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/login/login.h"

namespace ovra::auth {
namespace {

using standin::Fault;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The flags that are set, by their JSON keys, and then the failure.
std::string Summary(ConstRef result) {
  // Going through JSON lets one function serve all four result types. A success gives "success: ",
  // and a failure without a flag gives ": Server error". A second flag set by mistake would show
  // up in the string as well.
  const Value fields = ParseJson(ToJson(result).value()).value();
  std::string summary;
  for (const auto& [key, value] : fields.AsMap()) {
    if (value.AsBool()) summary += key;
  }
  return summary + ": " + fields.Get("failure").AsText();
}

// The two ways to log in differ only in these.
struct Channel {
  std::string name;
  // The second is the same recipient spelled differently, the third fails the local check, and the
  // last passes that check but is not known to the server.
  std::string typed, respelled, malformed, unknown;
  // The first is a whole Summary, the second only the flag's key, because the text after it
  // varies, and the third the exact body expected.
  std::string invalid, service_failed, request_json;
  pb::PBLoginIdentifierType type;
};

class LoginTest : public ::testing::TestWithParam<Channel>, public fixture::Login {
 protected:
  // The language outlives a test, so it is reset here to keep a case that changes it from
  // affecting the next.
  ~LoginTest() override { language::SetCurrent(""); }

  bool by_email() const { return GetParam().type == pb::LOGIN_IDENTIFIER_TYPE_EMAIL; }

  std::string Request(std::string_view to = GetParam().typed) {
    return by_email() ? Summary(RequestActivationCode_Email(auth(), to, "App"))
                      : Summary(RequestActivationCode_PhoneNumber(auth(), to, "App"));
  }
  // Takes the Auth as an argument so that a case can validate with one other than the fixture's.
  std::string Validate(Auth& auth, std::string_view to, int64_t code) {
    return by_email() ? Summary(ValidateActivationCode_Email_Code(auth, to, code))
                      : Summary(ValidateActivationCode_PhoneNumber_Code(auth, to, code));
  }
  std::string Validate() { return Validate(auth(), GetParam().typed, Code()); }
  int64_t Code() { return server().LastCode(GetParam().typed); }

  const fixture::LogCapture log_;
  standin::HttpServer& http_ = server().http();
};

TEST_P(LoginTest, ACodeBecomesAToken) {
  ASSERT_EQ(Request(), "success: ");
  EXPECT_EQ(http_.Requests().at(0).body, GetParam().request_json);
  EXPECT_FALSE(auth().IsLoggedIn());
  ASSERT_EQ(Validate(), "success: ");

  // The token is read after a restart, so it must come from what was saved and not from memory.
  Restart();
  ASSERT_OK_AND_ASSIGN(const std::string token, auth().GetTokenForURL(""));
  EXPECT_TRUE(server().IsValidToken(token));
  EXPECT_EQ(AppInToken(auth()).value(), "App");
  EXPECT_EQ(LoginIdentifierType(auth()), GetParam().type);
  // The token must be found neither in the store as plain text nor in the log.
  EXPECT_FALSE(StoreHolds(token));
  EXPECT_THAT(log_.Text(), Not(HasSubstr(token)));
}

TEST_P(LoginTest, RefusesWhatIsWrongWithoutAskingTheServer) {
  EXPECT_EQ(Request(GetParam().malformed), GetParam().invalid);
  EXPECT_EQ(Validate(), "noSessionActive: No active session");
  EXPECT_EQ(http_.RequestCount(), 0);

  ASSERT_EQ(Request(), "success: ");
  // The code is the right one, so only the spelling can be the reason for the refusal. The count
  // below stays at 1, the request for the code, which shows that neither refusal reached the
  // server.
  EXPECT_EQ(Validate(auth(), GetParam().respelled, Code()), GetParam().invalid);
  EXPECT_EQ(Validate(auth(), "", Code()), GetParam().invalid);
  EXPECT_EQ(http_.RequestCount(), 1);
}

TEST_P(LoginTest, ExplainsAFailedRequestInTheUsersLanguageAndKeepsTheEarlierCode) {
  ASSERT_EQ(Request(), "success: ");
  const std::string failed = GetParam().service_failed + ": ";
  // Makes the same failing request twice, once in each language, so an injected fault has to last
  // for both and is cleared only at the end.
  const auto expect_failure = [&](std::string_view to, const std::string& english,
                                  const std::string& norwegian) {
    language::SetCurrent(language::kEnglish);
    EXPECT_THAT(Request(to), StartsWith(failed + english));
    language::SetCurrent(language::kNorwegian);
    EXPECT_THAT(Request(to), StartsWith(failed + norwegian));
    http_.ClearFaults();
  };

  expect_failure(GetParam().unknown, "Server responded with error (404 Not Found):\nDoes not exist",
                 "Tjeneren svarte med feil (404 Not Found):\nFinnes ikke");
  http_.Inject(Fault::Drop());
  expect_failure(GetParam().typed, "Cannot reach the login server.", "Får ikke kontakt med");
  http_.Inject(Fault::WithStatus(200, "<html>"));
  expect_failure(GetParam().typed, "Got an unexpected response", "Fikk et uventet svar");
  // An answer that names no pending code sent none that the user could type.
  http_.Inject(Fault::WithStatus(200, "{}"));
  expect_failure(GetParam().typed, "Got an unexpected response", "Fikk et uventet svar");
  http_.Inject(Fault::WithStatus(200, "null"));
  expect_failure(GetParam().typed, "Got an unexpected response", "Fikk et uventet svar");
  auth().SetImpersonateEnabled(true);
  expect_failure(GetParam().typed, "No local auth server found", "Fant ingen lokal auth-server");

  auth().SetImpersonateEnabled(false);
  // The code from the first request still works, so none of the failures above replaced the stored
  // activation.
  EXPECT_EQ(Validate(), "success: ");
}

TEST_P(LoginTest, EveryFailedValidationLeavesTheUserLoggedOut) {
  ASSERT_EQ(Request(), "success: ");
  EXPECT_EQ(Validate(auth(), GetParam().typed, Code() + 1), "invalidCode: Invalid code");
  // Once limits the fault to a single request, so the validations that follow reach the server
  // normally.
  http_.Inject(Fault::Drop().Once());
  EXPECT_EQ(Validate(), "invalidCode: Invalid code");
  http_.Inject(Fault::WithStatus(200, R"({"newUser": true})").Once());
  EXPECT_EQ(Validate(), ": Server error");

  // A file stands where the key's folder should be.
  const fixture::TempDir dir;
  // The path of the keys runs through a plain file, so no folder can be made there and saving the
  // token fails.
  Auth keyless(auth().options(), auth().cacheServer(),
               std::make_shared<secrets::SecretStore>(dir.Write("file", "") + "/keys"));
  // The activation is copied over so that this Auth gets past the session check and the
  // comparison, as far as the save.
  keyless.SetCurrentActivation(*auth().currentActivation());
  EXPECT_EQ(Validate(keyless, GetParam().typed, Code()), ": Unable to save data");

  // Stopped last, because the case above needs a running proxy to reach its own failure.
  ASSERT_OK(proxy().Stop());
  EXPECT_EQ(Validate(), ": Cache server is not running");
  EXPECT_FALSE(auth().IsLoggedIn());
}

INSTANTIATE_TEST_SUITE_P(
    Channels, LoginTest,
    ::testing::Values(Channel{"Sms", "+47 900 00 001", "+4790000001", "phone", "555",
                              "invalidPhoneNumber: Invalid phone number", "smsServiceFailed",
                              R"({"mobileNumber":"+47 900 00 001","app":"App"})",
                              pb::LOGIN_IDENTIFIER_TYPE_MOBILE_NUMBER},
                      Channel{"Email", "Kari@ulvmark.invalid", "kari@ulvmark.invalid", "kari",
                              "ola@ulvmark.invalid", "invalidEmail: Invalid email",
                              "emailServiceFailed",
                              R"({"email":"Kari@ulvmark.invalid","app":"App"})",
                              pb::LOGIN_IDENTIFIER_TYPE_EMAIL}),
    [](const auto& tested) { return tested.param.name; });

// The "1" passes the digit check, so the failure comes from the request itself, made with empty
// options. The English text is expected without setting a language, so one left behind by another
// test would break this.
TEST(Login, AFailureWithoutAnExplanationGetsTheGeneralText) {
  Auth unconfigured({}, nullptr, nullptr);
  EXPECT_EQ(RequestActivationCode_PhoneNumber(unconfigured, "1", "App").Failure,
            "Login failed. Please try again, and contact support if it continues.");
}

}  // namespace
}  // namespace ovra::auth
