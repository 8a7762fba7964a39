#include "proxy/server/request.h"

#include <cstdlib>

#include "base/http/client.h"
#include "base/http/loopback.h"
#include "base/oqenv/oqenv.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "proxy/server/proxy_test.h"
#include "proxy/server/service_headers.h"

namespace ovra::proxy {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

TEST(Request, FindsCollectionAndTarget) {
  const struct {
    std::string url;
    http::Headers headers;
    std::string expected;
  } cases[] = {
      {"/mapcache/tiles.example/a/b?x=1", {}, "mapcache|tiles.example/a/b?x=1"},
      {"http://localhost:8000/mapcache/tiles.example/a?x=1", {}, "mapcache|tiles.example/a?x=1"},
      // A resource proxy names the service that it asks in its query, scheme and all.
      {"/mapcache/proxy.example/proxy.ashx?https://tiles.example/tile/1/2/3",
       {},
       "mapcache|proxy.example/proxy.ashx?https://tiles.example/tile/1/2/3"},
      {"http://localhost:8000/c/host/p?next=http://x&back=https://y",
       {},
       "c|host/p?next=http://x&back=https://y"},
      {"/c/https://host/p?u=https://x", {}, "c|host/p?u=https://x"},
      {"/only", {}, "only|"},
      {"https://host", {{"collection", "c"}}, "c|host"},
      {"/c/", {{"collectionMode", "CollectionKeys"}}, "c|"},
      {"/c/", {}, "invalid URL. Must be http://cache-server:PORT/collection/url: got '/c/'"},
      {"http://bare",
       {},
       "invalid URL. Must be http://cache-server:PORT/collection/url: got 'bare'"},
  };
  for (const auto& c : cases) {
    const auto parsed =
        NewCacheServerRequest({.url = c.url, .headers = c.headers}, std::make_shared<Rules>(), {});
    EXPECT_EQ(parsed ? parsed->coll + "|" + parsed->urlString : parsed.error().text(), c.expected);
  }
}

TEST(Request, ChoosesTheSchemeByTheHost) {
  const ScopedSettings settings([](Settings& s) { s.Proxy.PlainHttpHostPrefixes = {"", "box."}; });
  const auto scheme = [](std::string_view target) {
    return http::SplitUrl(CompleteTarget(target, http::SplitUrl("http://config.example:81")))
        .scheme;
  };
  for (const char* target : {"localhost:9000/x", "[::1]:9000/x", "127.0.0.9", "10.0.2.2:1/x",
                             "box.example/x", "config.example:81/x", "http://far.example"}) {
    EXPECT_EQ(scheme(target), "http") << target;
  }
  for (const char* target : {"intranet.example/x", "192.168.1.10/x", "localhost@far.example/",
                             "localhost.example", "config.example:811/x"}) {
    EXPECT_EQ(scheme(target), "https") << target;
  }
  setenv("OVRAGIS_EXPECT_LOCAL", "1", 1);
  oqenv::ResetForTesting();
  EXPECT_EQ(scheme("192.168.1.10/x"), "http");
  unsetenv("OVRAGIS_EXPECT_LOCAL");
}

TEST(ServiceHeaders, GoOnlyToTheServiceItself) {
  const struct {
    std::string_view service;
    std::string_view url;
    bool expected;
  } cases[] = {
      {"api.example", "https://api.example", true},
      {"api.example", "https://Tiles.API.example/x", true},
      {"api.example:443/v1", "https://api.example/v1/a", true},
      {"api.example:8443", "https://api.example:8443/x", true},
      {"http://dev.example:8080", "http://dev.example:8080/x", true},
      {"http://dev.example", "https://dev.example/x", true},
      {"api.example", "http://api.example/", false},
      {"api.example:8443", "http://api.example:8443/", false},
      {"http://dev.example:8080", "http://dev.example/x", false},
      {"api.example", "https://Tiles.API.example:8443/x", false},
      {"https://api.example/", "https://user:pw@api.example?x", false},
      {"api.example", "https://evil.example/?a=api.example", false},
      {"api.example", "https://evil.example/api.example", false},
      {"api.example", "https://api.example@evil.example/", false},
      {"api.example", "https://evil.example\\@api.example/", false},
      {"api.example", "https://evil.example#@api.example/", false},
      {"api.example", "https://api.example.evil.example/", false},
      {"api.example", "https://evilapi.example/", false},
      {"api.example:8443", "https://api.example/", false},
      {"api.example/v1", "https://api.example/v2/v1", false},
      {"api.example/v1", "https://api.example/v1/%2e%2e/v2", false},
      {"", "https://api.example./", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsUrlOfService(c.url, c.service), c.expected) << c.service << " " << c.url;
}

TEST(Request, TheStoreKeyLeavesOutTheToken) {
  const std::pair<std::string_view, std::string_view> kCases[] = {
      {"h/x?token=t", "h/x"},
      {"h/x?a=1&token=t&b=2", "h/x?a=1&b=2"},
      {"h/x?token&token=t2&b=%20", "h/x?b=%20"},
      {"h/x?mytoken=t&Token=u&bearerToken=v", "h/x?mytoken=t&bearerToken=v"},
      {"h/x?TOKEN=u&f=json&%74oken=v", "h/x?f=json"},
      {"h/token=t", "h/token=t"},
  };
  for (const auto& [target, key] : kCases) {
    const auto parsed =
        NewCacheServerRequest({.url = Sprintf("/c/%s", target)}, std::make_shared<Rules>(), {});
    ASSERT_OK(parsed);
    EXPECT_EQ(parsed->cacheKey, key);
    EXPECT_EQ(parsed->urlString, target);
  }
  const auto named =
      NewCacheServerRequest({.url = "/c/h/x?token=t", .headers = {{"cacheKey", "k?token=t"}}},
                            std::make_shared<Rules>(), {});
  EXPECT_EQ(named->cacheKey, "k?token=t");
}

TEST(Request, LogLinesShowNoCredentialAndNoUserOfAStoredToken) {
  const std::pair<std::string_view, std::string_view> kCases[] = {
      {"100000077/cached_token/kari@skog.invalid", "100000077/cached_token/"},
      {"100000077/cached_retro_token/+4791111111", "100000077/cached_retro_token/"},
      {"h/x?token=t&b=1", "h/x?b=1&token=REDACTED"},
      {"h/cached_tokens/x", "h/cached_tokens/x"},
  };
  for (const auto& [target, shown] : kCases) {
    EXPECT_EQ(RedactedKey(target), shown);
    const auto parsed =
        NewCacheServerRequest({.url = Sprintf("/c/%s", target)}, std::make_shared<Rules>(), {});
    ASSERT_OK(parsed);
    EXPECT_EQ(parsed->RedactedTarget(), shown);
    EXPECT_THAT(parsed->String(), Not(HasSubstr("kari")));
  }
}

using UpstreamTest = ProxyTest;

// The service's host is "capture.example", which the proxy's client reaches on loopback: at the
// service's own port by HTTPS, at another by HTTPS and at a third by plain HTTP.
TEST(Credentials, GoOnlyByHttpsToTheServicesPortAndNeverByAForgedTarget) {
  const FakeClock clock;
  const standin::Certificate certificate = standin::GenerateCertificate();
  standin::HttpServer service(certificate);
  standin::HttpServer other_port(certificate);
  standin::HttpServer plain;
  const std::string host = "capture.example";
  const std::string at_service = Sprintf("%s:%d", host, service.port());
  const ScopedSettings plain_for_one_port([&](Settings& settings) {
    settings.Proxy.PlainHttpHostPrefixes = {Sprintf("%s:%d", host, plain.port())};
  });

  const fixture::TempDir dir;
  const auto proxy = NewCacheServer(dir.path(),
                                    std::make_shared<http::Client>(http::ClientOptions{
                                        .trusted_roots_pem = certificate.certificate_pem}),
                                    fixture::ConfigSourceAt("https://config.invalid"),
                                    {.Ports = {0}, .clock = &clock})
                         .value();
  proxy->SetRequestHeaders(
      {{at_service, {{"Authorization", "Bearer secret"}, {"BearerSource", "login"}}}});
  proxy->SetUrlRewriteBeforeWeb([&](http::Request& request) {
    request.url = text::ReplaceFirst(request.url, host, "127.0.0.1");
  });
  const auto ask = [&](std::string_view target) {
    return proxy->HandleRequest(cache::NewRequest("GET", "mapcache", target, cache::kWebNoCache));
  };

  ASSERT_OK(ask(at_service + "/tile"));
  ASSERT_OK(ask(Sprintf("%s:%d/tile", host, other_port.port())));
  ASSERT_OK(ask(Sprintf("%s:%d/tile", host, plain.port())));
  ASSERT_EQ(service.RequestCount(), 1u);
  EXPECT_EQ(service.Requests()[0].headers.Get("Authorization"), "Bearer secret");
  EXPECT_EQ(service.Requests()[0].headers.Get("BearerSource"), "login");
  for (const standin::HttpServer* stranger : {&other_port, &plain}) {
    ASSERT_EQ(stranger->RequestCount(), 1u);
    EXPECT_FALSE(stranger->Requests()[0].headers.Has("Authorization"));
    EXPECT_FALSE(stranger->Requests()[0].headers.Has("BearerSource"));
  }

  const std::string kForged[] = {
      "http://http://" + at_service + "/tile",
      "https://https://" + at_service + "/tile",
      "HTTPS://" + at_service + "/tile",
      "user:pw@" + at_service + "/tile",
      at_service + "\\@elsewhere.example/tile",
      at_service + "/tile#@elsewhere.example",
      at_service + "/a/../tile",
      at_service + "/a/%2E%2e/tile?x=1",
      at_service + "/a/..%2Ftile",
      at_service + "/a%5C..%5Ctile",
      at_service + "/a%5ctile",
  };
  for (const std::string& target : kForged) {
    EXPECT_THAT(ask(target),
                FailsWith("invalid URL. Must be http://cache-server:PORT/collection/url"))
        << target;
  }
  EXPECT_EQ(service.RequestCount() + other_port.RequestCount() + plain.RequestCount(), 3u);

  // The form that a page would send to the proxy's port, had it the capability, is refused too.
  ASSERT_OK(proxy->Start());
  const auto over_http = http::Client().Get(Sprintf(
      "%s/mapcache/http://http://%s/tile", http::LoopbackOrigin(proxy->Port()), at_service));
  ASSERT_OK(over_http);
  EXPECT_EQ(over_http->status, 500);
  EXPECT_EQ(service.RequestCount(), 1u);
}

TEST_F(UpstreamTest, TheTokenIsSentToItsServiceAndNeverStored) {
  standin::HttpServer stranger;
  proxy_->SetRequestHeaders({{web_.url(), {{"X-Login", "first"}, {"X-Login", "last"}}}});

  ASSERT_OK(Ask("GET", "c", At("/x"), cache::kWebNoCache, {{"X-Login", "caller's"}}));
  EXPECT_EQ(web_.Requests()[0].headers.Values("X-Login"), std::vector<std::string>{"last"});
  ASSERT_OK(Ask("GET", "c", stranger.host() + "/?a=" + web_.host(), cache::kWebNoCache));
  EXPECT_FALSE(stranger.Requests()[0].headers.Has("X-Login"));

  Put(*proxy_, "c", At("/y"), "body");
  EXPECT_FALSE(Ask("GET", "c", At("/y"), cache::kCacheOnly)->Response->headers.Has("X-Login"));
}

// A page that the map view loaded through the proxy sends its loopback URL, capability and all.
// The upstream "tiles.example" is reached on loopback; one on loopback itself gets no referrer.
TEST_F(UpstreamTest, NoUpstreamLearnsTheCallersCookiesOrLoopbackPage) {
  const ScopedSettings plain(
      [&](Settings& settings) { settings.Proxy.PlainHttpHostPrefixes = {"tiles.example"}; });
  proxy_->SetUrlRewriteBeforeWeb([&](http::Request& request) {
    request.url = text::ReplaceFirst(request.url, "tiles.example", "127.0.0.1");
  });
  const std::string page = http::LoopbackOrigin(8001) + "/mapcache/style.json";
  for (const std::string& referer :
       {page, std::string("http://127.0.0.1:8001/x"), std::string("http://[::1]:8001/")}) {
    web_.ClearRequests();
    ASSERT_OK(Ask("GET", "c", Sprintf("tiles.example:%d/t", web_.port()), cache::kWebNoCache,
                  {{"Cookie", "session=1"},
                   {"Referer", referer},
                   {"Origin", "http://localhost:8001"},
                   {"X-Kept", "1"}}));
    ASSERT_OK(Ask("GET", "c", At("/t"), cache::kWebNoCache, {{"Referer", referer}}));
    const std::vector<http::Request> sent = web_.Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].headers.Has("Cookie"));
    EXPECT_FALSE(sent[0].headers.Has("Origin"));
    EXPECT_EQ(sent[0].headers.Get("Referer"), Sprintf("http://tiles.example:%d/", web_.port()));
    EXPECT_EQ(sent[0].headers.Get("X-Kept"), "1");
    EXPECT_FALSE(sent[1].headers.Has("Referer"));
  }

  web_.ClearRequests();
  ASSERT_OK(Ask("GET", "c", At("/t"), cache::kWebNoCache,
                {{"Referer", "https://map.example/page"}, {"Origin", "https://map.example"}}));
  EXPECT_EQ(web_.Requests().at(0).headers.Get("Referer"), "https://map.example/page");
  EXPECT_EQ(web_.Requests().at(0).headers.Get("Origin"), "https://map.example");
}

TEST_F(UpstreamTest, SendsTheCallersRequestAfterTheRewrites) {
  proxy_->SetUrlReplacement("c", "old", "new");
  proxy_->SetUrlRewriteBeforeWeb([](http::Request& request) { request.url += "&hook=1"; });
  ASSERT_OK(
      proxy_->Do({.method = "PUT",
                  .url = "/c/" + At("/old/old?token=t&b=1"),
                  .headers = {{"Timeout", "3"}, {"Host", "localhost"}, {"Content-Length", "99"}},
                  .body = "payload"}));
  const http::Request sent = web_.Requests().at(0);
  EXPECT_EQ(Sprintf("%s %s %s %s", sent.method, sent.host, sent.url, sent.body),
            Sprintf("PUT %s /new/old?token=t&b=1&hook=1 payload", web_.host()));
  EXPECT_EQ(sent.headers.Get("Timeout"), "3");
  EXPECT_EQ(sent.headers.Get("Content-Type"), "application/json; charset=utf-8");
}

TEST_F(UpstreamTest, TellsItsFailuresApart) {
  EXPECT_THAT(proxy_->HandleRequest({.url = "/"}), FailsWith("collection missing from request"));
  proxy_->SetCollectionMode("c", "");
  EXPECT_THAT(Ask("GET", "c", "x", ""), FailsWith("mode missing from request"));
  EXPECT_THAT(Ask("GET", "c", "far.example/x", cache::kWebNoCache),
              FailsWith("unable to fetch far.example/x from web: invalid URL. Must be "
                        "http://cache-server:PORT/collection/url\nno such host"));
  web_.Route("/x", http::TextResponse(200, "a whole body"));
  web_.Inject(standin::Fault::CutShort());
  EXPECT_THAT(Ask("GET", "c", At("/x"), cache::kCacheThenWeb),
              FailsWith(At("/x: Empty response: ")));
}

TEST_F(UpstreamTest, TheConfigurationServerIsAskedThroughItsSourceOrPastCaches) {
  web_.Route("/server.json", http::JsonResponse(200, R"({"CacheExpiresDays": 1})"));
  web_.Route("/tile", http::TextResponse(200, "new"));
  const fixture::Proxy proxy(clock_, web_.url());

  EXPECT_THAT(proxy->HandleRequest({.url = "/config/other.example/a"}),
              FailsWith(R"(config cache key "other.example/a" is not namespaced)"));
  EXPECT_EQ(web_.RequestCount(), 0);
  EXPECT_THAT(proxy->HandleRequest({.url = "/config/" + At("/a.json")}),
              FailsWith(R"(config source fetch "a.json": )"));

  // Starting installs the document's lifetime.
  ASSERT_OK(proxy->Start());
  EXPECT_EQ(StoredAs(*proxy, "config", At("/server.json")), R"(200 {"CacheExpiresDays": 1})");
  Put(*proxy, "mapcache", At("/tile"), "old");
  clock_.Advance(25h);
  EXPECT_EQ(proxy->Get("mapcache", web_.url() + "/tile", cache::kWebRefreshWithCacheFallback)->body,
            "new");
  EXPECT_THAT(web_.Requests("/tile").at(0).url, MatchesRegex(R"(/tile\?r=[a-zA-Z0-9]{10})"));
}

}  // namespace
}  // namespace ovra::proxy
