/*
 * Tests CachedFetch with a fixture that is itself the proxy's request handler, so no real proxy or
 * web is needed. A test sets the stored and web answers, fetches, and compares both the document
 * and the exact order of requests. Fetch waits for background work to let go of the handler, which
 * makes that order predictable.
 */
#include "base/cache/cached_fetch.h"

#include <cstdlib>

#include "base/crypto/random.h"
#include "base/oqenv/oqenv.h"
#include "base/oqtime/fake_clock.h"
#include "base/task/event.h"
#include "base/task/guarded.h"
#include "base/task/task.h"
#include "testing/check/check.h"
#include "testing/http/server.h"

namespace ovra::cache {
namespace {

using ::testing::ElementsAre;

// Is its own proxy: it answers `stored` or `web`, and notes each request's mode and wait.
class CachedFetchTest : public ::testing::Test, public CacheRequestHandler {
 protected:
  CachedFetchTest() {
    // A local server named in the environment would otherwise answer before the fixture is asked.
    unsetenv("LOCAL_CONFIG_SERVER");
    oqenv::ResetForTesting();
  }

  Result<CacheServerResponse> HandleRequest(http::Request request) override {
    const std::string mode = request.headers.Get("collectionMode");
    // Calls arrive from several tasks at once, hence the guarded list.
    asked.Lock()->push_back(mode + " " + request.headers.Get("Timeout"));
    return mode == kCacheOnly ? stored : web;
  }
  int Port(std::optional<std::string_view>) override { return -1; }

  void Store(std::string body, double age) {
    // A negative age stamps the copy in the future: -7200 puts it two hours ahead of the clock.
    stored = {.Body = std::move(body), .Updated = oqtime::EpochD(clock) - age, .StatusCode = 200};
  }

  // Also waits for any background refresh, which is what holds on to the handler.
  Result<std::string> Fetch(int force_refresh_seconds = 0) {
    // The handler's deleter does not destroy the fixture; it sets this event when the last
    // reference goes. Without the wait, a refresh could still be using the fixture, or this event,
    // after the function returns.
    task::Event released;
    Result<std::string> document = CachedFetch(
        url, {this, [&](CacheRequestHandler*) { released.Set(); }}, force_refresh_seconds, clock);
    released.Wait();
    return document;
  }

  FakeClock clock;
  // The memo outlives each test, so a fresh URL keeps one test's documents from answering
  // another's.
  const std::string url = Sprintf("/config/%s/app.json", crypto::NewUuid());
  CacheServerResponse stored = {.StatusCode = 404};
  Result<CacheServerResponse> web = CacheServerResponse{.Body = "web", .StatusCode = 200};
  task::Guarded<std::vector<std::string>> asked;
};

TEST_F(CachedFetchTest, ManyCallersShareOneFetchFromTheWeb) {
  task::Group callers;
  for (int i = 0; i < 10; ++i) callers.Spawn([&] { EXPECT_EQ(Fetch(), "web"); });
  callers.Wait();
  // Even a forced refresh is served from the memo by now, so the list below still holds just two
  // requests.
  EXPECT_EQ(Fetch(10), "web");
  EXPECT_THAT(asked.Load(), ElementsAre("CacheOnly 0", "ReadWebUpdateCache 60"));
}

TEST_F(CachedFetchTest, ACopyOfExactlyAnHourIsFresh) {
  Store("old", 3600);
  EXPECT_EQ(Fetch(), "old");
  EXPECT_THAT(asked.Load(), ElementsAre("CacheOnly 0"));
}

TEST_F(CachedFetchTest, AnOlderCopyIsAnsweredAndThenReplaced) {
  Store("old", 3601);
  EXPECT_EQ(Fetch(), "old");
  // The refresh has replaced the memo's document by now, and reading it makes no third request.
  EXPECT_EQ(Fetch(), "web");
  EXPECT_THAT(asked.Load(), ElementsAre("CacheOnly 0", "ReadWebUpdateCache 60"));
}

// A copy stamped later than now was stored while the clock ran ahead, and is of unknown age.
TEST_F(CachedFetchTest, ACopyStampedInTheFutureIsRefreshed) {
  Store("old", -7200);
  EXPECT_EQ(Fetch(), "old");
  EXPECT_EQ(Fetch(), "web");
  EXPECT_THAT(asked.Load(), ElementsAre("CacheOnly 0", "ReadWebUpdateCache 60"));
}

TEST_F(CachedFetchTest, AFailedRefreshKeepsTheOldCopy) {
  Store("old", 3601);
  // An empty body counts as a failure even with status 200.
  web->Body = "";
  EXPECT_EQ(Fetch(), "old");
  EXPECT_EQ(MemCachedValueForKey(url), "old");
}

TEST_F(CachedFetchTest, AForcedRefreshFallsBackToTheStoreAndThenTheWebAgain) {
  web->StatusCode = 503;
  EXPECT_THAT(Fetch(10), FailsWith("unexpected status code 503"));
  // Emptying the list lets the second half be checked by itself. The failure was not memoized, so
  // the next fetch asks again.
  EXPECT_THAT(asked.Exchange({}),
              ElementsAre("ReadWebUpdateCache 10", "CacheOnly 0", "ReadWebUpdateCache 60"));

  // Well past an hour old, yet no background refresh follows, because the web was tried first.
  Store("old", 9000);
  EXPECT_EQ(Fetch(10), "old");
  EXPECT_THAT(asked.Load(), ElementsAre("ReadWebUpdateCache 10", "CacheOnly 0"));
}

TEST_F(CachedFetchTest, ALocalServerComesBeforeTheMemoAndIsNotMemoized) {
  // Puts "web" in the memo, so that the local answer below has something to take precedence over.
  EXPECT_EQ(Fetch(), "web");
  standin::HttpServer local;
  local.Route("/app.json", http::Response{.body = "local"});
  ASSERT_OK(oqenv::ResolveConfigServerURL(local.host()));
  EXPECT_EQ(Fetch(), "local");
  local.SetDown(true);
  // With the local server down, the memo answers again; "local" here would mean that the local
  // answer had been stored.
  EXPECT_EQ(Fetch(), "web");
}

}  // namespace
}  // namespace ovra::cache
