/*
 * Checks what a login stores, what a logout removes and how claims are read from the token. The
 * fixture supplies the proxy and server, and StoreHolds looks for a text in the store, so the
 * tests can tell sealed values from clear ones. Some tests write to the proxy directly, to set up
 * states that the Auth methods would not produce themselves. The claim tests store tokens built by
 * SetClaims instead of logging in.
 */
#include "auth/session/auth.h"

#include "auth/session/claims.h"
#include "auth/session/stored_keys.h"
#include "base/cache/values.h"
#include "base/text/encoding.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/login/login.h"

namespace ovra::auth {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

class AuthTest : public ::testing::Test, public fixture::Login {
 protected:
  void SetClaims(std::string_view json) {
    // Only the middle part carries the claims. The last part is no real signature, so the tests
    // depend on claims being read without verifying it.
    ASSERT_OK(auth().SetAuthToken("e30." + text::Base64Encode(json, text::Base64::kUrlRaw) + ".x"));
  }
  // Answers the keys, which contain the request paths, and not the stored answers.
  std::vector<std::string> CachedAnswers() {
    return proxy().GetKeysFromColl(kAnswersCollection).value();
  }
};

TEST_F(AuthTest, TheTokenIsSealedAndSurvivesARestart) {
  http::Request request;
  EXPECT_THAT(auth().GetTokenForURL(""), FailsWith("missing token"));
  EXPECT_FALSE(auth().SetAuthHeader(request));
  EXPECT_TRUE(auth().SetBearer(request).error().Is(NotLoggedIn));
  // Neither failed attempt may leave a header behind.
  EXPECT_TRUE(request.headers.empty());

  const std::string token = LogIn();
  Restart();
  // Searched for in the clear, while the next line shows that the token can still be opened after
  // the restart.
  EXPECT_FALSE(StoreHolds(token));
  EXPECT_EQ(auth().GetTokenForURL("https://anywhere.invalid").value(), token);
  ASSERT_OK(auth().SetBearer(request));
  // The whole set is compared before SetAuthHeader runs, because SetBearer must not add
  // "BearerSource".
  EXPECT_EQ(request.headers, (http::Headers{{"Authorization", "Bearer " + token}}));
  EXPECT_TRUE(auth().SetAuthHeader(request));
  EXPECT_EQ(request.headers.Get("BearerSource"), "oq");

  // An empty token is stored like another, so the error changes from "missing token" to "empty
  // token", though nobody counts as logged in.
  ASSERT_OK(auth().SetAuthToken(""));
  EXPECT_FALSE(auth().IsLoggedIn());
  EXPECT_THAT(auth().GetTokenForURL(""), FailsWith("empty token"));
}

TEST_F(AuthTest, SecretsOfAnOlderFileLeaveTheClear) {
  const std::string token = server().IssueToken(kMobile);
  // Written straight to the proxy, past SetAuthToken, so that it lies there unsealed.
  ASSERT_OK(cache::BytesToCache(proxy(), kTokenKey, token));
  for (const char* path : {"host/authorization/user", "host/admin/setup/greenBoxes/1"}) {
    ASSERT_OK(cache::BytesToCache(proxy(), path, "box-password", kAnswersCollection));
  }
  // An answer without passwords, which the clean-up has to leave alone.
  ASSERT_OK(cache::BytesToCache(proxy(), "host/getMe", "me", kAnswersCollection));
  ASSERT_TRUE(StoreHolds(token));

  // This first read seals the token and removes the two answers, yet returns the token unchanged.
  // The read at the end has to open the sealed form.
  EXPECT_EQ(auth().GetAuthToken().value(), token);
  EXPECT_FALSE(StoreHolds(token));
  EXPECT_FALSE(StoreHolds("box-password"));
  EXPECT_THAT(CachedAnswers(), ElementsAre("host/getMe"));
  EXPECT_EQ(auth().GetAuthToken().value(), token);
}

TEST_F(AuthTest, ATokenSealedWithALostKeyCountsAsAbsent) {
  LogIn();
  const fixture::TempDir elsewhere;
  // Shares the proxy but has a secret store of its own, so it finds a sealed token that it cannot
  // open.
  Auth other({}, auth().cacheServer(), std::make_shared<secrets::SecretStore>(elsewhere.path()));
  // None and not an error, so the user can simply log in again.
  EXPECT_EQ(other.GetAuthToken().value(), std::nullopt);
  ASSERT_OK(other.SetAuthToken("new"));
  EXPECT_TRUE(other.IsLoggedIn());
}

TEST_F(AuthTest, LogoutForgetsWhatBelongsToTheLogin) {
  LogIn();
  auth().SetCurrentActivation({.ActivationId = "1"});
  for (const char* key : {kUserKey, kTeamIdKey, kTeamMemberIdKey, kTeamMemberStampKey}) {
    // The same word goes under each key and collection, so one search after the logout covers them
    // all.
    ASSERT_OK(cache::BytesToCache(proxy(), key, "forgotten"));
  }
  for (const char* collection : {kAnswersCollection, kSealedAnswersCollection}) {
    ASSERT_OK(cache::BytesToCache(proxy(), "answer", "forgotten", collection));
  }
  // The device id must outlast the login, so it gets a text of its own to search for.
  ASSERT_OK(cache::BytesToCache(proxy(), kDeviceIdKey, "kept-device"));

  ASSERT_OK(auth().Logout());
  EXPECT_FALSE(auth().IsLoggedIn());
  EXPECT_FALSE(auth().currentActivation());
  EXPECT_FALSE(StoreHolds("forgotten"));
  EXPECT_TRUE(StoreHolds("kept-device"));
}

TEST_F(AuthTest, WithoutAProxyNobodyIsLoggedIn) {
  LogIn();
  // Held here so that the same proxy can be put back after it is taken away.
  const auto cache_server = auth().cacheServer();
  auth().WithCacheServer(nullptr);
  EXPECT_FALSE(auth().IsLoggedIn());
  EXPECT_FALSE(auth().SetAuthToken("token"));
  EXPECT_OK(auth().Logout());
  auth().WithCacheServer(cache_server);
  // The logout had no store to work on, so the token is still in the proxy when it returns.
  EXPECT_TRUE(auth().IsLoggedIn());
}

TEST_F(AuthTest, TheContextKeyIsStableForOneObject) {
  const std::string key = auth().SyncBatchAuthContextKey();
  EXPECT_THAT(key, MatchesRegex("oq:[0-9a-f]{32}"));
  EXPECT_EQ(auth().SyncBatchAuthContextKey(), key);
  // Built without a proxy or secrets, which the key does not need. Both objects exist at this
  // moment, so their addresses differ.
  EXPECT_NE(Auth({}, nullptr, nullptr).SyncBatchAuthContextKey(), key);
}

TEST_F(AuthTest, ReadsClaimsByTheirKind) {
  EXPECT_THAT(ValueFromToken(auth(), "app"), FailsWith("empty token string"));
  // Of the three entries, " a " is trimmed, the empty one is dropped and the number 7 is skipped
  // with a log line, which leaves only "a".
  SetClaims(R"({"app": 5, "orgs": [" a ", "", 7]})");
  const fixture::LogCapture log;
  EXPECT_THAT(StrValuesFromToken(auth(), "orgs").value(), ElementsAre("a"));
  EXPECT_THAT(log.Text(), HasSubstr("Unable to cast value of double (7) to string"));
  EXPECT_THAT(StrValuesFromToken(auth(), "app"), FailsWith("token key app has unexpected type"));
  EXPECT_THAT(StringValueFromToken(auth(), "orgs"), FailsWith("key orgs has unexpected type"));
  EXPECT_THAT(AppInToken(auth()), FailsWith("token has bad type double for 'app'"));

  // Has the three parts of a token but cannot be parsed. AppInToken puts its own text before the
  // parser's error.
  ASSERT_OK(auth().SetAuthToken("not.a.token"));
  EXPECT_EQ(AppInToken(auth()).error().text(),
            "token missing value for 'app': unable to parse token string");
}

TEST_F(AuthTest, TheTokenMustNameOneIdentifier) {
  // A blank claim counts as missing, so the email decides; the number 1 in the next token is
  // likewise no email. Only two usable claims make the login ambiguous.
  SetClaims(R"({"email": "a@b", "mobileNumber": " "})");
  EXPECT_EQ(LoginIdentifierType(auth()), pb::LOGIN_IDENTIFIER_TYPE_EMAIL);
  SetClaims(R"({"email": 1, "mobileNumber": "9"})");
  EXPECT_EQ(LoginIdentifierType(auth()), pb::LOGIN_IDENTIFIER_TYPE_MOBILE_NUMBER);
  SetClaims(R"({"email": "kari@ulvmark.invalid", "mobileNumber": "+47 900 00 001"})");
  const auto ambiguous = LoginIdentifierType(auth());
  EXPECT_THAT(ambiguous, FailsWith("ambiguous login identifier claims"));
  // The error reaches the host and the log: it names neither the address nor the number.
  EXPECT_THAT(ambiguous.error().text(), Not(HasSubstr("kari")));
  EXPECT_THAT(ambiguous.error().text(), Not(HasSubstr("900")));
  SetClaims("{}");
  EXPECT_THAT(LoginIdentifierType(auth()), FailsWith(R"(missing both "email" and "mobileNumber")"));
}

}  // namespace
}  // namespace ovra::auth
