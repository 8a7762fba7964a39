#include "planner/authhttp/authhttp.h"

#include <gmock/gmock.h>

#include <atomic>

#include "base/cache/request_handler.h"
#include "base/http/loopback.h"
#include "base/language/language.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/http/server.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// A trade client that holds a token until it is told to drop it. What these tests do not use
// fails.
class FakeTradeClient final : public tradeclient::PlannerClient {
 public:
  Result<tradeclient::ITokenPtr> CachedToken() const override { return nullptr; }
  Result<rireroro::SDRetroSupplyPoint> CreateSupplyPoint(
      std::string_view, const rireroro::SDRetroSupplyPoint&) const override {
    return Unused();
  }
  Status DeleteSupplyPoint(std::string_view, std::string_view) const override { return Unused(); }
  std::string GetBearerSource() const override { return "sd"; }
  Result<tradeclient::Fetched<rireroro::SDContractorOrderSearchResultRow>>
  GetContractorOrderWithCache(std::string_view, std::string_view,
                              const tradeclient::OptParms&) const override {
    return Unused();
  }
  Result<tradeclient::ContractorOrderWithBody> GetContractorOrderWithHead(
      std::string_view, const tradeclient::OptParms&) const override {
    return Unused();
  }
  Result<tradeclient::ContractorOrdersWithBody> GetContractorOrdersForHeadID(
      std::string_view, const tradeclient::OptParms&) const override {
    return Unused();
  }
  tradeclient::CredentialPtr GetCredential() const override {
    return std::make_shared<tradeendpoints::Credential>("ola@askdal.no", "hemmelig", "100000010");
  }
  std::string GetEmail() const override { return "ola@askdal.no"; }
  tradeendpoints::SDEnvironment GetEnv() const override { return tradeendpoints::SdEnv("stg."); }
  std::string GetOrgNum() const override { return "100000010"; }
  std::string GetPhone() const override { return ""; }
  Result<rireroro::SDRetroLocalLocations> GetRetroLocalLocation(
      std::string_view, const tradeclient::OptParms&) const override {
    return Unused();
  }
  Result<rireroro::SDRetroSupplyPoints> GetRetroSupplyPoints(
      std::string_view, const tradeclient::OptParms&) const override {
    return Unused();
  }
  std::string GetTemplateKey() const override { return "sdtoken"; }
  Result<tradeclient::ITokenPtr> GetToken(bool) const override { return Unused(); }
  Result<std::string> GetTokenForURL(std::string_view) const override { return "tok-1"; }
  bool HasCachedToken() const override { return has_token_; }
  Result<tradeclient::KeyFiguresAnswer> KeyFigures(std::string_view,
                                                   const tradeclient::OptParms&) const override {
    return Unused();
  }
  Result<model::OrderNumBundle> OrderNumBundleByHeadID(
      std::string_view, const tradeclient::OptParms&) const override {
    return Unused();
  }
  Status RemoveCachedToken() const override {
    has_token_ = false;
    return {};
  }
  Result<rireroro::SDRetroSupplyPoint> UpdateSupplyPoint(
      const rireroro::SDRetroSupplyPoint&) const override {
    return Unused();
  }

 private:
  static Error Unused() { return Errorf("not used here"); }

  mutable std::atomic<bool> has_token_ = true;
};

TEST(AuthedHttpClient, GivesAServicesHeadersOnlyToThatService) {
  std::vector<http::Request> sent;
  auto inner = std::make_shared<http::FunctionClient>([&](http::Request request) {
    sent.push_back(std::move(request));
    return Result<http::Response>(http::Response{});
  });
  language::SetCurrent("nb_NO");
  AuthedHttpClient client(
      inner, std::make_shared<FakeTradeClient>(),
      {{"maps.ulvmark.test:8443/wms", {{"X-Map-Token", {"Bearer {{sdtoken}}"}}}}});
  const std::string urls[] = {
      "https://maps.ulvmark.test:8443/wms/layer?x=1",             // the service
      "https://tiles.maps.ulvmark.test:8443/wms/a",               // a subdomain of it
      "https://evil.test/steal?next=maps.ulvmark.test:8443/wms",  // merely mentions it
      "https://maps.ulvmark.test.evil.test:8443/wms",  // another host that begins like it
      "https://maps.ulvmark.test:9443/wms",            // another port
      "https://maps.ulvmark.test:8443/other",          // another path
  };
  for (const std::string& url : urls) {
    ASSERT_OK(client.Do({.url = url, .headers = {{"X-Map-Token", "old"}}}));
  }
  ASSERT_EQ(sent.size(), std::size(urls));
  EXPECT_EQ(sent[0].headers.Values("X-Map-Token"), std::vector<std::string>{"Bearer tok-1"});
  EXPECT_EQ(sent[1].headers.Get("X-Map-Token"), "Bearer tok-1");
  for (size_t i = 2; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].headers.Get("X-Map-Token"), "old") << sent[i].url;
  }
  EXPECT_EQ(sent[2].headers.Get("Accept-Language"), "nb_NO");
}

class Prepare : public ::testing::Test {
 protected:
  Prepare() {
    app_.Update([&](PlannerState& state) { state.sdClient = trade_; });
  }

  Result<http::Request> Prepared(std::string url) {
    http::Request request{.url = std::move(url)};
    RETURN_IF_ERROR(PrepareRequest(app_.env(), app_.state(), request));
    return request;
  }

  const ScopedSettings settings_{[](Settings& s) {
    s.Servers.OqAuthPrefix = "hello";
    s.Servers.OqAuthKey = "6B6c316e";
  }};
  fixture::PlannerApp app_;
  const std::shared_ptr<FakeTradeClient> trade_ = std::make_shared<FakeTradeClient>();
};

TEST_F(Prepare, UsesTheBasicLoginOfTheTradeClientByDefault) {
  ASSERT_OK_AND_ASSIGN(const http::Request request, Prepared("https://sync.test/sync"));
  EXPECT_TRUE(request.headers.Get("Authorization").starts_with("Basic "));
  EXPECT_EQ(request.headers.Get("sdorgnum"), "100000010");
  EXPECT_TRUE(request.headers.Has("oqauth"));
  EXPECT_EQ(request.headers.Get("Accept-Encoding"), "gzip");
  EXPECT_EQ(request.headers.Get("User-Agent"), "gzip");
  ASSERT_OK_AND_ASSIGN(const http::Request batch, Prepared("https://sync.test/sync/batch"));
  EXPECT_FALSE(batch.headers.Has("Accept-Encoding"));

  trade_->RemoveCachedToken().value();
  EXPECT_THAT(Prepared("https://sync.test/a"), FailsWith("auth missing (no token)"));
  app_.Update([](PlannerState& state) { state.sdClient = nullptr; });
  EXPECT_THAT(Prepared("https://sync.test/a"), FailsWith("sdclient not yet ready (missing auth)"));
}

TEST_F(Prepare, PrefersABearerWhereTheLoginGaveOne) {
  app_.Update([](PlannerState& state) { state.makerLoginUser = std::make_shared<pb::PBUser>(); });
  ASSERT_OK_AND_ASSIGN(const http::Request maker, Prepared("https://sync.test/a"));
  EXPECT_EQ(maker.headers.Get("Authorization"), "Bearer tok-1");
  EXPECT_EQ(maker.headers.Get("BearerSource"), "sd");

  app_.Update([](PlannerState& state) { state.vsysIDLogin = VsysIDLoginParams{}; });
  ASSERT_OK_AND_ASSIGN(const http::Request vsys, Prepared("https://sync.test/a"));
  EXPECT_EQ(vsys.headers.Get("Authorization"), "Bearer tok-1");
  EXPECT_FALSE(vsys.headers.Has("BearerSource"));
}

TEST_F(Prepare, ARefusedLoginLogsOutOnceAndTellsTheHost) {
  const fixture::LogCapture log;
  const ScopedSettings domain([](Settings& s) { s.TimberTrade.Domain = "trade.test"; });
  const http::Request token_fetch{.method = "POST",
                                  .url = "https://api.trade.test/authorization/login"};
  const http::Response unauthorized{.status = 401};
  const http::Response refused{.status = 400};

  SniffResponse(app_.env(), app_.state(), token_fetch, unauthorized);
  EXPECT_NE(app_.state()->syncDbs, nullptr);
  SniffResponse(app_.env(), app_.state(), token_fetch, refused);
  EXPECT_EQ(app_.state()->syncDbs, nullptr);
  EXPECT_FALSE(trade_->HasCachedToken());
  const auto events = app_.events().Take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].has_loggedout());

  SniffResponse(app_.env(), app_.state(), token_fetch, refused);
  EXPECT_THAT(app_.events().Take(), IsEmpty());
  EXPECT_THAT(log.Text(), HasSubstr("DEBUG No cached token (user already notified)"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("hemmelig")));
}

TEST_F(Prepare, TheWrappedClientSendsPreparedRequests) {
  standin::HttpServer server;
  server.Route("GET /ok", http::Response{.body = "ok"});
  const auto client = NewHttpLogoutClientWithAuth(app_.env());
  ASSERT_OK_AND_ASSIGN(const http::Response answer, client->Do({.url = server.url() + "/ok"}));
  EXPECT_EQ(answer.body, "ok");
  EXPECT_EQ(server.Requests().at(0).headers.Get("sdorgnum"), "100000010");

  app_.Update([](PlannerState& state) { state.sdClient = nullptr; });
  EXPECT_THAT(client->Do({.url = server.url() + "/ok"}),
              FailsWith("sdclient not yet ready (missing auth)"));
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(Prepare, HandsTheProxyItsSettings) {
  const int port = app_.state()->cacheServer->Port();
  EXPECT_EQ(CachePort(app_.env(), app_.state()).Success, port);
  EXPECT_EQ(GetIp(app_.env(), app_.state()), "");
  ASSERT_OK_AND_ASSIGN(const http::Request noop,
                       newHttpRequestWithNoopAuth("GET", "https://a", ""));
  EXPECT_EQ(noop.headers.Get("BearerSource"), "noop");
}

// The proxy admits only URLs with the capability, so the port that a replacement puts in a body
// carries it too, as the map view model's replacements do.
TEST_F(Prepare, BodyReplacementsPointAtTheProxyWithItsCapability) {
  standin::HttpServer web;
  web.Route("/style", http::TextResponse(200, R"({"a": "ORIGIN/t", "b": "ORIGIN/u"})"));
  proxy::CacheServer& proxy = *app_.state()->cacheServer;
  SetBodyReplacement(app_.env(), app_.state(), "mapcache", "style", "", "ORIGIN",
                     "localhost:[CACHEPORT]", "");
  ASSERT_OK_AND_ASSIGN(const auto answer,
                       proxy.HandleRequest(cache::NewRequest(
                           "GET", "mapcache", web.host() + "/style", cache::kWebNoCache)));
  const std::string origin(text::TrimPrefix(http::LoopbackOrigin(proxy.Port()), "http://"));
  EXPECT_EQ(answer.Body, Sprintf(R"({"a": "%s/t", "b": "%s/u"})", origin, origin));
}

}  // namespace
}  // namespace ovra::planner
