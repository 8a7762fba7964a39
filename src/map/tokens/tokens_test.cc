#include "base/oqtime/fake_clock.h"
#include "base/settings/settings.h"
#include "base/task/task.h"
#include "base/text/encoding.h"
#include "map/tokens/request_decorators.h"
#include "map/tokens/token_manager.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/map_services/token_service.h"
#include "testing/proxy/proxy.h"

namespace ovra::maptokens {
namespace {

using standin::Fault;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class TokenManagerTest : public ::testing::Test {
 protected:
  TokenManagerTest() { endpoint_.SetToken("vern", "s3cret-1"); }

  std::string Token(std::string_view service = "vern", bool force = false) {
    const Result<std::string> token = tokens_.GetTokenForService(service, force);
    return token ? *token : token.error().text();
  }

  const fixture::LogCapture log_;
  FakeClock clock_;
  standin::MapTokenService endpoint_{clock_};
  const fixture::Proxy proxy_;
  TokenManager tokens_{proxy_.server(), endpoint_.url(), clock_};
};

TEST_F(TokenManagerTest, KeepsATokenInMemoryUntilSeventySecondsAreLeft) {
  endpoint_.SetToken("other", "s3cret-other");
  EXPECT_EQ(Token(), "s3cret-1");
  EXPECT_EQ(Token("other"), "s3cret-other");

  endpoint_.SetToken("vern", "s3cret-2");
  clock_.Advance(standin::MapTokenService::kLifetime - 70s);
  EXPECT_EQ(Token(), "s3cret-1");
  clock_.Advance(1s);
  EXPECT_EQ(Token(), "s3cret-2");
  endpoint_.SetToken("vern", "s3cret-3");
  EXPECT_EQ(Token("vern", /*force=*/true), "s3cret-3");

  EXPECT_THAT(proxy_->GetKeysFromColl("mapcache").value(), IsEmpty());
  EXPECT_THAT(log_.Text(), Not(HasSubstr("s3cret")));
}

TEST_F(TokenManagerTest, CallersForOneServiceShareARequest) {
  endpoint_.server().Inject(Fault::Stall().Once());
  task::Group callers;
  for (int i = 0; i < 10; ++i) callers.Spawn([this] { EXPECT_EQ(Token(), "s3cret-1"); });
  endpoint_.server().AwaitStalled();
  endpoint_.server().ReleaseStalled();
  callers.Wait();
  EXPECT_EQ(endpoint_.server().RequestCount(), 1u);
}

TEST_F(TokenManagerTest, RemembersNoFailure) {
  const std::pair<Fault, const char*> cases[] = {
      {Fault::WithStatus(503, "busy"), "server returned error 503: busy"},
      {Fault::WithStatus(200, "<html>"), "failed to unmarshal response: "},
      {Fault::WithStatus(200, R"({"token":"","expires":9000000000000})"), "received empty token"},
      {Fault::CutShort(), "failed to read response body: "},
      {Fault::Drop(), "failed to make request: "},
  };
  for (const auto& [fault, error] : cases) {
    endpoint_.server().Inject(fault.Once());
    EXPECT_THAT(Token(), HasSubstr(error));
  }
  EXPECT_EQ(Token(), "s3cret-1");

  TokenManager unconfigured(proxy_.server(), "");
  EXPECT_EQ(unconfigured.GetTokenForService("").value(), "");
  EXPECT_THAT(unconfigured.GetTokenForService("vern"), FailsWith("no server URL configured"));
}

TEST(AddOqAuthKeyTest, BuildsTheValueFromTheSettings) {
  http::Request request{.headers = {{"oqauth", "old"}}};
  EXPECT_THAT(AddOqAuthKey(request), FailsWith("servers.oqAuthPrefix"));

  const auto add_with = [&](std::string_view key) {
    const ScopedSettings settings([&](Settings& s) {
      s.Servers.OqAuthPrefix = "hello";
      s.Servers.OqAuthKey = key;
    });
    return AddOqAuthKey(request);
  };
  EXPECT_THAT(add_with("6b6c"), FailsWith("not eight hexadecimal digits"));
  ASSERT_OK(add_with("6B6c316e"));
  EXPECT_EQ(text::Base64Decode(request.headers.Get("oqauth")).value(), "hello6b6c316eKL1N");
}

TEST(WrappyClientTest, SendsAndShowsOnlyWhatWasPrepared) {
  std::vector<std::string> events;
  WrappyClient client(
      std::make_shared<http::FunctionClient>([&](http::Request sent) -> Result<http::Response> {
        events.push_back("sent " + sent.headers.Get("Who"));
        return Errorf("offline");
      }),
      [](http::Request& request) -> Status {
        if (request.url == "refused") return Errorf("no login");
        request.headers.Set("Who", "me");
        return {};
      },
      [&](const http::Request& sent, const Result<http::Response>& outcome) {
        events.push_back(Sprintf("saw %s %v", sent.headers.Get("Who"), outcome.error()));
      });
  EXPECT_THAT(client.Do({.url = "refused"}), FailsWith("no login"));
  EXPECT_THAT(client.Do({.url = "a"}), FailsWith("offline"));
  EXPECT_THAT(events, ElementsAre("sent me", "saw me offline"));
}

}  // namespace
}  // namespace ovra::maptokens
