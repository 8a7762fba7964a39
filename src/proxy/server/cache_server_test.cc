#include "base/archive/gzip.h"
#include "base/crypto/hash.h"
#include "base/crypto/random.h"
#include "base/http/client.h"
#include "base/http/loopback.h"
#include "base/settings/settings.h"
#include "base/task/future.h"
#include "proxy/server/proxy_test.h"

namespace ovra::proxy {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class CacheServerTest : public ProxyTest {
 protected:
  void SetUp() override { ASSERT_OK(proxy_->Start()); }

  Result<http::Response> OverHttp(std::string_view path) {
    return client_.Do({.url = http::LoopbackOrigin(proxy_->Port()) + std::string(path),
                       .headers = {{"Accept-Encoding", "gzip"}}});
  }

  http::Client client_;
};

TEST_F(CacheServerTest, ServesAnswersWithItsOwnHeaders) {
  web_.Route(
      "/x",
      {.headers = {{"Access-Control-Allow-Origin", "elsewhere"}, {"Link", "a"}, {"Link", "b"}},
       .body = "tile"});
  web_.Route("/empty", {.status = 204});
  proxy_->SetCollectionMode("mapcache", cache::kCacheThenWeb);
  proxy_->SetAllowedHeaders({"A", "B"});

  for (const char* source : {"web", "store", "memory"}) {
    SCOPED_TRACE(source);
    ASSERT_OK_AND_ASSIGN(const http::Response response, OverHttp("/mapcache/" + At("/x")));
    EXPECT_EQ(response.body, "tile");
    EXPECT_EQ(response.headers.ToMap(),
              (http::Headers::Map{{"Access-Control-Allow-Headers", {"A,B"}},
                                  {"Access-Control-Allow-Origin", {"*"}},
                                  {"Cache-Control", {"private"}},
                                  {"Content-Length", {"4"}},
                                  {"Link", {"a", "b"}},
                                  {"Updated", {"1715947200.000000"}}}));
    EXPECT_EQ(OverHttp("/mapcache/" + At("/empty"))->status, 200);
  }
  EXPECT_EQ(web_.RequestCount(), 2);
  EXPECT_EQ(OverHttp("/other/" + At("/empty"))->status, 204);

  proxy_->SetCustomHeaders({{"/x", {{"Only", "1"}, {"Only", "2"}}}});
  EXPECT_EQ(OverHttp("/mapcache/" + At("/x"))->headers.ToMap(),
            (http::Headers::Map{{"Content-Length", {"4"}}, {"Only", {"2"}}}));
}

// A map service's page or drawing may hold scripts, which would run with the proxy's origin, and
// with it the capability, if the map view ever opened one as a document.
TEST_F(CacheServerTest, ServesPagesAndDrawingsOfTheWebSandboxed) {
  const struct {
    const char* type;
    bool active;
  } cases[] = {
      {"text/html", true},
      {"Text/HTML; charset=utf-8", true},
      {"image/svg+xml", true},
      {"image/SVG+xml ;q=1", true},
      {"image/png", false},
      {"application/json", false},
      {"text/html-sandboxed", false},
      {"", false},
  };
  proxy_->SetCollectionMode("c", cache::kCacheThenWeb);
  for (const auto& [type, active] : cases) {
    const std::string path = Sprintf("/%v", crypto::Fnv1a32(type));
    http::Headers headers;
    if (*type != '\0') headers.Set("Content-Type", type);
    web_.Route(path, {.headers = headers, .body = "<svg><script>alert(1)</script></svg>"});
    for (const char* source : {"web", "store"}) {
      SCOPED_TRACE(Sprintf("%q from the %v", type, source));
      ASSERT_OK_AND_ASSIGN(const http::Response response, OverHttp("/c/" + At(path)));
      EXPECT_EQ(response.headers.Get("Content-Security-Policy"), active ? "sandbox" : "");
      EXPECT_EQ(response.headers.Get("X-Content-Type-Options"), active ? "nosniff" : "");
      EXPECT_EQ(response.headers.Get("Content-Type"), type);
    }
  }
  // Also where a service's answers get headers of their own in place of the web's.
  proxy_->SetCustomHeaders({{"/forced", {{"Content-Type", "text/html"}}}});
  web_.Route("/forced", {.body = "<script>alert(1)</script>"});
  EXPECT_EQ(OverHttp("/c/" + At("/forced"))->headers.Get("Content-Security-Policy"), "sandbox");
}

TEST_F(CacheServerTest, ServesSpecialRoutesErrorsAndCustomHandlers) {
  EXPECT_THAT(OverHttp("/ping")->body, MatchesRegex(R"((127.0.0.1|\[::1\]):[0-9]+)"));
  Put(*proxy_, "local_objects", "client_id", "me");
  EXPECT_EQ(Outcome(proxy_->HandleRequest({.url = "/ping"})), "200 me\n");
  EXPECT_EQ(OverHttp("/favicon.ico")->status, 404);
  EXPECT_EQ(OverHttp("/vacuum")->status, 200);
  EXPECT_EQ(OverHttp("/c/")->status, 500);
  EXPECT_THAT(OverHttp("/c/")->body, HasSubstr("invalid URL"));

  proxy_->AddCustomRequestHandler([&](http::Response& response, http::Request& request) {
    proxy_->SetAllowedOrigins({});  // A hook may call back.
    response.body = "custom";
    return request.url == "/c/";
  });
  EXPECT_EQ(OverHttp("/c/")->body, "custom");
  EXPECT_FALSE(OverHttp("/vacuum")->headers.Has("Access-Control-Allow-Origin"));
}

// A resource proxy is asked for the service's URL in its query, which it gets as it was given.
TEST_F(CacheServerTest, PassesOnAUrlInTheQueryOfATarget) {
  web_.Route("/proxy.ashx",
             [](const standin::Call& call) { return http::TextResponse(200, call.url); });
  const std::string asked = "/proxy.ashx?https://tiles.example/t/1?f=json&next=http://x";
  EXPECT_EQ(proxy_->Get("c", web_.url() + asked, cache::kWebNoCache)->body, asked);
  EXPECT_EQ(OverHttp("/c/" + At(asked))->body, asked);
}

TEST_F(CacheServerTest, ReplacesInBodiesThatFit) {
  const std::string packed = archive::Gzip("a-a").value();
  const std::string corrupt = packed.substr(0, packed.size() - 5);
  const http::Headers gzip = {{"Content-Type", "Application/JSON"}, {"Content-Encoding", "gzip"}};
  web_.Route("", {.headers = gzip, .body = packed});
  web_.Route("/style/corrupt", {.headers = gzip, .body = corrupt});
  web_.Route("/style/text", http::TextResponse(200, "a-a"));
  for (int twice = 0; twice < 2; ++twice)
    proxy_->SetBodyReplacement("c", "style", "skip", "a-", "a-long-", "json");
  proxy_->SetBodyReplacement("c", "style/1", "", "long", "longer", "");

  ASSERT_OK_AND_ASSIGN(const http::Response replaced, OverHttp("/c/" + At("/style/1")));
  EXPECT_EQ(replaced.body, "a-longer-a");
  EXPECT_FALSE(replaced.headers.Has("Content-Encoding"));
  EXPECT_EQ(StoredAs(*proxy_, "c", At("/style/1")), "200 " + packed);

  EXPECT_EQ(OverHttp("/c/" + At("/style/skip"))->body, packed);
  EXPECT_EQ(OverHttp("/c/" + At("/tile"))->body, packed);
  EXPECT_EQ(OverHttp("/d/" + At("/style/1"))->body, packed);
  EXPECT_EQ(OverHttp("/c/" + At("/style/text"))->body, "a-a");

  ASSERT_OK_AND_ASSIGN(const http::Response damaged, OverHttp("/c/" + At("/style/corrupt")));
  EXPECT_EQ(damaged.body, corrupt);
  EXPECT_EQ(damaged.headers.Get("Content-Encoding"), "gzip");
  EXPECT_THAT(log_.Text(), HasSubstr("Unable to gunzip " + At("/style/corrupt")));
}

// A few kilobytes that unpack to more than an answer may hold, from the web or from the store.
TEST_F(CacheServerTest, RefusesAnswersThatUnpackPastTheBound) {
  const ScopedSettings settings([](Settings& s) { s.Proxy.MaxAnswerBytes = 1 << 20; });
  const std::string bomb = archive::Gzip(std::string(16 << 20, 'a')).value();
  const std::string fits = archive::Gzip(std::string(1 << 20, 'a')).value();
  const http::Headers gzip = {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}};
  web_.Route("/bomb", {.headers = gzip, .body = bomb});
  web_.Route("/fits", {.headers = gzip, .body = fits});

  // Unpacked by the proxy's client, which offers gzip itself.
  for (const char* mode : {cache::kWebThenCache, cache::kCacheThenWeb}) {
    const Result<cache::CacheServerResponse> refused = Ask("GET", "c", At("/bomb"), mode);
    EXPECT_THAT(refused, FailsWith("answer too large")) << mode;
  }
  EXPECT_EQ(StoredAs(*proxy_, "c", At("/bomb")), "none");
  ASSERT_OK_AND_ASSIGN(const auto whole, Ask("GET", "c", At("/fits"), cache::kWebThenCache));
  EXPECT_EQ(whole.Body.size(), size_t{1} << 20);

  // Passed on packed, and unpacked only for a replacement in the body, which is then skipped.
  proxy_->SetBodyReplacement("c", "", "", "a", "b", "");
  ASSERT_OK_AND_ASSIGN(const http::Response packed, OverHttp("/c/" + At("/bomb")));
  EXPECT_EQ(packed.body, bomb);
  EXPECT_EQ(packed.headers.Get("Content-Encoding"), "gzip");
  EXPECT_THAT(log_.Text(), HasSubstr("Unable to gunzip " + At("/bomb")));
  ASSERT_OK_AND_ASSIGN(const http::Response replaced, OverHttp("/c/" + At("/fits")));
  EXPECT_EQ(replaced.body, std::string(1 << 20, 'b'));
}

// A tile of a few kilobytes that unpacks to megabytes, well under the bound on size, would cost a
// thousand times its size in memory and on disk.
TEST_F(CacheServerTest, RefusesAnswersThatUnpackToFarMoreThanTheyAre) {
  const std::string bomb = archive::Gzip(std::string(8 << 20, '\0')).value();
  const std::string noise = crypto::RandomBytes(2 << 20);
  const http::Headers gzip = {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}};
  web_.Route("/bomb", {.headers = gzip, .body = bomb});
  web_.Route("/noise", {.headers = gzip, .body = archive::Gzip(noise).value()});

  for (const char* mode : {cache::kWebThenCache, cache::kCacheThenWeb, cache::kWebNoCache}) {
    EXPECT_THAT(Ask("GET", "c", At("/bomb"), mode), FailsWith("answer too large")) << mode;
  }
  EXPECT_EQ(StoredAs(*proxy_, "c", At("/bomb")), "none");
  ASSERT_OK_AND_ASSIGN(const auto whole, Ask("GET", "c", At("/noise"), cache::kWebThenCache));
  EXPECT_TRUE(whole.Body == noise);

  // Asked for packed, it is kept so, and a replacement in its body does not unpack it.
  proxy_->SetBodyReplacement("c", "", "", "a", "b", "");
  ASSERT_OK_AND_ASSIGN(const http::Response packed, OverHttp("/c/" + At("/bomb")));
  EXPECT_EQ(packed.body, bomb);
  EXPECT_THAT(log_.Text(), HasSubstr("Unable to gunzip " + At("/bomb")));
}

TEST_F(CacheServerTest, StopsAndStartsAgainWhileAnsweringInProcess) {
  const int port = proxy_->Port();
  ASSERT_OK(proxy_->Start());
  EXPECT_EQ(proxy_->Port(), port);
  for (int twice = 0; twice < 2; ++twice) ASSERT_OK(proxy_->Stop());
  EXPECT_FALSE(proxy_->IsRunning());
  EXPECT_OK(proxy_->HandleRequest({.url = "/vacuum"}));
  ASSERT_OK(proxy_->Start());
  EXPECT_OK(OverHttp("/vacuum"));

  const fixture::TempDir dir;
  ASSERT_OK_AND_ASSIGN(
      const auto second,
      NewCacheServer(dir.path(), nullptr, fixture::ConfigSourceAt("https://config.invalid"),
                     WithPorts({proxy_->Port()})));
  EXPECT_THAT(second->Start(), FailsWith("start cache server: "));
  EXPECT_FALSE(second->IsRunning());
}

TEST_F(CacheServerTest, SettersMayRunWhileItServes) {
  Put(*proxy_, "c", "key", "value");
  task::Group group;
  for (int thread = 0; thread < 4; ++thread) {
    group.Spawn([&] {
      for (int i = 0; i < 50; ++i) {
        proxy_->SetRequestHeaders({{"key", {{"X", Sprint(i)}}}});
        proxy_->SetExpirationProvider([i](std::string_view, std::string_view) { return i; });
        EXPECT_EQ(Outcome(Ask("GET", "c", "key", cache::kCacheOnly)), "200 value");
      }
    });
  }
}

// A tile answered from memory goes out whole, also while it is replaced, and in-process callers
// get their own copy of its bytes.
TEST_F(CacheServerTest, SendsATileFromMemoryWholeWhileItIsReplaced) {
  proxy_->SetCollectionMode(kMapCache, cache::kCacheOnly);
  const std::string path = "/mapcache/t/1/2/3";
  const std::string first(60 << 10, 'a');
  const std::string second(30 << 10, 'b');
  Put(*proxy_, kMapCache, "t/1/2/3", first);
  for (const char* source : {"file", "memory", "memory again"}) {
    SCOPED_TRACE(source);
    ASSERT_OK_AND_ASSIGN(const http::Response response, OverHttp(path));
    EXPECT_EQ(response.headers.Get("Content-Length"), Sprint(first.size()));
    EXPECT_TRUE(response.body == first) << response.body.size();
  }
  ASSERT_OK_AND_ASSIGN(
      const http::Response head,
      client_.Do({.method = "HEAD", .url = http::LoopbackOrigin(proxy_->Port()) + path}));
  EXPECT_EQ(head.headers.Get("Content-Length"), Sprint(first.size()));
  EXPECT_EQ(head.body, "");
  ASSERT_OK_AND_ASSIGN(const auto in_process, Ask("GET", kMapCache, "t/1/2/3", cache::kCacheOnly));
  EXPECT_FALSE(in_process.KeptBody);
  EXPECT_TRUE(in_process.Body == first);

  task::Group group;
  for (int thread = 0; thread < 3; ++thread) {
    group.Spawn([&] {
      for (int i = 0; i < 40; ++i) {
        const Result<http::Response> response = OverHttp(path);
        ASSERT_OK(response);
        EXPECT_TRUE(response->body == first || response->body == second) << response->body.size();
      }
    });
  }
  for (int i = 0; i < 20; ++i) Put(*proxy_, kMapCache, "t/1/2/3", i % 2 == 0 ? second : first);
  group.Wait();

  // A replacement changes the answer, never the copy kept for the next one.
  proxy_->SetBodyReplacement(kMapCache, "t/1", "", "a", "c", "");
  for (int twice = 0; twice < 2; ++twice)
    EXPECT_TRUE(OverHttp(path)->body == std::string(first.size(), 'c'));
  EXPECT_TRUE(StoredAs(*proxy_, kMapCache, "t/1/2/3") == "200 " + first);
}

TEST(CacheServer, HandsOutPortsInTurnOrByName) {
  const fixture::TempDir dir;
  const std::vector<int> ports = {11, 12, 13};  // Never bound.
  ASSERT_OK_AND_ASSIGN(
      const auto server,
      NewCacheServer(dir.path(), nullptr, fixture::ConfigSourceAt("https://config.invalid"),
                     WithPorts(ports)));
  EXPECT_THAT((std::vector{server->Port(), server->Port(), server->Port(), server->Port()}),
              ElementsAre(11, 12, 13, 11));
  const size_t index = crypto::Fnv1a32("tiles") % 3;
  EXPECT_EQ(server->Port("tiles"), ports[index]);
  EXPECT_EQ(server->Port("tiles"), ports[index]);
  EXPECT_EQ(server->Port(), ports[(index + 1) % 3]);
}

struct Reports final : Inflight {
  void CacheServerInflightStatus(const std::vector<std::string>& targets) override {
    seen.Lock()->push_back(Sprint(targets));
  }
  task::Guarded<std::vector<std::string>> seen;
};

TEST_F(CacheServerTest, ReportsTilesInFlightUntilItIsDestroyed) {
  const auto reports = std::make_shared<Reports>();
  const auto tick = [&] {
    clock_.AwaitSleepers(1);
    clock_.Advance(200ms);
    clock_.AwaitSleepers(1);
  };
  proxy_->SetInflightCallback(reports);
  tick();

  web_.Inject(standin::Fault::Stall());
  const auto tile =
      task::Async([&] { return Ask("GET", "mapcache", At("/tile"), cache::kWebNoCache); });
  const auto other =
      task::Async([&] { return Ask("GET", "other", At("/other"), cache::kWebNoCache); });
  web_.AwaitStalled(2);
  tick();
  tick();
  ASSERT_OK(proxy_->Shutdown());
  web_.ReleaseStalled();
  EXPECT_OK(tile.Get());
  EXPECT_OK(other.Get());
  tick();
  EXPECT_THAT(reports->seen.Load(), ElementsAre("[" + At("/tile]"), "[]"));

  proxy_.Restart();
  EXPECT_EQ(clock_.PendingAlarms(), 0);
}

}  // namespace
}  // namespace ovra::proxy
