#include "auth/session/request.h"

#include <unistd.h>

#include "base/error/kinds.h"
#include "base/oqenv/oqenv.h"
#include "base/value/value.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/login/login.h"

namespace ovra::auth {
namespace {

using standin::Fault;
using ::testing::HasSubstr;
using ::testing::Not;

class RequestTest : public ::testing::Test, public fixture::Login {
 protected:
  RequestTest() { LogIn(); }
  ~RequestTest() override { oqenv::ResetForTesting(); }

  standin::HttpServer& http_ = server().http();
};

TEST_F(RequestTest, OnlyAGetIsCachedUnlessAModeIsGiven) {
  http_.Route("/echo", http::TextResponse(200, "answer"));
  EXPECT_EQ(authRequest(auth(), {.path = "/echo"}).value(), "answer");
  ASSERT_OK(Send(auth(), {.method = "DELETE", .path = "echo"}));
  EXPECT_EQ(http_.RequestCount("DELETE /echo"), 1);

  http_.SetDown(true);
  EXPECT_EQ(authRequest(auth(), {.path = "echo"}).value(), "answer");
  EXPECT_TRUE(Send(auth(), {.method = "POST", .path = "echo"}).error().Is(errNoResponse));
  EXPECT_TRUE(Send(auth(), {.path = "echo", .mode = cache::kWebNoCache}).error().Is(errNoResponse));
}

TEST_F(RequestTest, AnErrorStatusIsToldInBothLanguages) {
  const struct {
    int status;
    std::string body, norwegian, english;
  } cases[] = {
      {403, R"({"no_NB": " Nei \n", "en": ""})", "(403 Forbidden):\nNei", "(403 Forbidden)"},
      {409, R"({"en": "No"})", "(409 Conflict)", "(409 Conflict):\nNo"},
      {502, "<html>", "(502 Bad Gateway)", "(502 Bad Gateway)"},
      {599, "", "(599)", "(599)"},
  };
  for (const auto& c : cases) {
    http_.Inject(Fault::WithStatus(c.status, c.body).Once());
    const Error error = Send(auth(), {.path = "getMe"}).error();
    ASSERT_NE(error.As<LocalizedError>(), nullptr) << error.text();
    EXPECT_EQ(error.As<LocalizedError>()->Norwegian, "Tjeneren svarte med feil " + c.norwegian);
    EXPECT_EQ(error.text(), "Server responded with error " + c.english);
  }
}

TEST_F(RequestTest, AFailureNamesThePathAndQuotesNoBody) {
  http_.Inject(Fault::WithStatus(200, "{\"token\": \"s3cret\xff"));
  Value json;
  pb::PBBox box;
  box.set_password("s3cret\xff");
  const Error unreadable[] = {authRequestJson(auth(), {.path = "a"}, json).error(),
                              authRequest(auth(), {.path = "a"}, &box).error()};
  for (const Error& error : unreadable) {
    EXPECT_TRUE(error.Is(errReadResponseBody));
    EXPECT_THAT(error.text(), HasSubstr("auth request a failed to parse"));
    EXPECT_THAT(error.text(), Not(HasSubstr("s3cret")));
  }
  box.set_password("s3cret\xff");
  EXPECT_THAT(PostMessage("a", box).error().text(), Not(HasSubstr("s3cret")));
  EXPECT_TRUE(Send(auth(), {.path = "a\nb"}).error().Is(errCreateRequest));
}

// An answer that cannot be read, such as the page of a filtering proxy on the way, is stored by the
// proxy like any other. The copy stored before still answers once the network is gone, and a read
// that takes the stored copy first asks the server again rather than answer with that page.
TEST_F(RequestTest, AnUnreadableAnswerLeavesTheStoredCopy) {
  pb::PBBox served;
  served.set_ssid("OVRA-17");
  http_.Route("/box", http::TextResponse(200, wire::Encode(served).value()));
  const Fault blocked = Fault::WithStatus(200, "<html><body>Blocked by policy</body></html>");
  pb::PBBox box;
  ASSERT_OK(authRequest(auth(), {.path = "box"}, &box));

  http_.Inject(blocked.On("/box").Once());
  EXPECT_TRUE(authRequest(auth(), {.path = "box"}, &box).error().Is(errReadResponseBody));
  http_.SetDown(true);
  box.Clear();
  ASSERT_OK(authRequest(auth(), {.path = "box"}, &box));
  EXPECT_EQ(box.ssid(), "OVRA-17");
  http_.SetDown(false);

  // Nothing stored before: the page is, and a cache-first read does not take it for the answer.
  http_.Route("/fresh", http::TextResponse(200, wire::Encode(served).value()));
  http_.Inject(blocked.On("/fresh").Once());
  EXPECT_TRUE(Fetch<pb::PBBox>(auth(), {.path = "fresh"}).error().Is(errReadResponseBody));
  ASSERT_OK_AND_ASSIGN(box,
                       Fetch<pb::PBBox>(auth(), {.path = "fresh", .mode = cache::kCacheThenWeb}));
  EXPECT_EQ(box.ssid(), "OVRA-17");
  http_.SetDown(true);
  EXPECT_OK(Fetch<pb::PBBox>(auth(), {.path = "fresh"}));
}

TEST_F(RequestTest, ADevelopersPortsFileOverridesTheServer) {
  standin::HttpServer local;
  local.Route("/getMe", http::TextResponse(200, "local"));
  const fixture::TempDir dir;
  const std::string ports = dir.Write(
      "ports", Sprintf("PORT_API=1\nPORT_AUTH=%d\nPORT_CONFIG=1\nPORT_SYNC=1\n", local.port()));
  ASSERT_OK(oqenv::ResolveConfigServerURL("local://127.0.0.1?ports=" + ports));
  EXPECT_EQ(authRequest(auth(), {.path = "getMe"}).value(), "local");
}

TEST(Impersonation, TakesTheFirstSubstituteThatAnswersAndFallsBackOnlyOutsideProduction) {
  standin::HttpServer silent, substitute;
  substitute.Route("", http::TextResponse(200, "substitute"));
  const std::vector<std::string> candidates = {silent.url(), substitute.url()};
  fixture::Login production({.test_build = true, .impersonation_servers = candidates});
  fixture::Login staging(
      {.sdEnv = "stg.", .test_build = true, .impersonation_servers = candidates});
  production.auth().SetImpersonateEnabled(true);
  staging.auth().SetImpersonateEnabled(true);
  EXPECT_EQ(authRequest(production.auth(), {.path = "ping"}).value(), "substitute");

  substitute.SetDown(true);
  EXPECT_THAT(authRequest(production.auth(), {.path = "ping"}),
              FailsWith("auth request ping failed: unable to find an auth server to impersonate"));
  EXPECT_EQ(authRequest(staging.auth(), {.path = "ping"}).value(), "pong");
}

TEST(Impersonation, SendsTheTokenOnlyInATestBuildAndOnlyToTheUsersOwnServer) {
  standin::HttpServer substitute;
  substitute.Route("", http::TextResponse(200, "substitute"));
  std::vector<uid_t> owners = {getuid()};
  const auth::Options options = {
      .test_build = true,
      .impersonation_servers = {"http://10.0.2.2:7777", substitute.url()},
      .listener_owners = [&](int) { return owners; }};
  fixture::Login production(options);
  fixture::Login released({.impersonation_servers = {substitute.url()}});
  const fixture::LogCapture log;

  released.auth().SetImpersonateEnabled(true);
  EXPECT_FALSE(released.auth().impersonateEnabled());
  EXPECT_EQ(authRequest(released.auth(), {.path = "ping"}).value(), "pong");
  EXPECT_THAT(log.Text(), HasSubstr("INFO Impersonate is ignored: only a test build"));

  production.auth().SetImpersonateEnabled(true);
  EXPECT_EQ(authRequest(production.auth(), {.path = "ping"}).value(), "substitute");
  const std::vector<uid_t> someone_elses[] = {{getuid() + 1}, {getuid(), getuid() + 1}, {}};
  for (const std::vector<uid_t>& others : someone_elses) {
    owners = others;
    EXPECT_THAT(authRequest(production.auth(), {.path = "ping"}),
                FailsWith("unable to find an auth server to impersonate"));
  }
  EXPECT_EQ(substitute.Requests().size(), 2u);
  EXPECT_THAT(log.Text(), HasSubstr("Impersonation server http://10.0.2.2:7777 is not on this "
                                    "machine; skipped"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("Trying to ping http://10.0.2.2")));
}

}  // namespace
}  // namespace ovra::auth
