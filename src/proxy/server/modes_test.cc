#include "base/http/client.h"
#include "base/task/future.h"
#include "base/text/unicode.h"
#include "proxy/server/proxy_test.h"
#include "proxy/server/web_reader.h"

namespace ovra::proxy {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The values index ModeCase::expected, so their order must stay that of the table's columns.
enum Web { kUp, kDown, kSlow, k404, k500 };

// For each state of the web: "ANSWER > STORED AFTERWARDS".
struct ModeCase {
  // The empty mode is expected to act as kWebThenCache and an unknown one as kCacheThenWeb: their
  // rows equal those two with a stale copy.
  cache::CollectionMode mode;
  bool has_stale_copy;
  // An empty body leaves two spaces: status 404 without a body prints as "404 ", and with " >
  // none" after it gives "404  > none". The text is compared exactly, so the spaces matter.
  std::array<std::string_view, 5> expected;
};

// clang-format off
constexpr ModeCase kModeCases[] = {
  // mode, stale copy                             up                   down                 slow                 404                    500
  {cache::kCacheOnly, false,                    {"404  > none",       "404  > none",       "404  > none",       "404  > none",         "404  > none"}},
  {cache::kCacheOnly, true,                     {"200 old > 200 old", "200 old > 200 old", "200 old > 200 old", "200 old > 200 old",   "200 old > 200 old"}},
  {cache::kWebNoCache, false,                   {"200 new > none",    "error > none",      "error > none",      "404 gone > none",     "500 oops > none"}},
  {cache::kWebNoCache, true,                    {"200 new > 200 old", "error > 200 old",   "error > 200 old",   "404 gone > 200 old",  "500 oops > 200 old"}},
  {cache::kReadWebUpdateCache, false,           {"200 new > 200 new", "error > none",      "error > none",      "404 gone > 404 gone", "500 oops > none"}},
  {cache::kReadWebUpdateCache, true,            {"200 new > 200 new", "error > 200 old",   "error > 200 old",   "404 gone > 404 gone", "500 oops > 200 old"}},
  {cache::kWebThenCache, false,                 {"200 new > 200 new", "error > none",      "error > none",      "404 gone > 404 gone", "500 oops > none"}},
  {cache::kWebThenCache, true,                  {"200 new > 200 new", "200 old > 200 old", "200 old > 200 old", "404 gone > 404 gone", "500 oops > 200 old"}},
  {"", true,                                    {"200 new > 200 new", "200 old > 200 old", "200 old > 200 old", "404 gone > 404 gone", "500 oops > 200 old"}},
  {cache::kCacheThenWeb, false,                 {"200 new > 200 new", "error > none",      "error > none",      "404 gone > 404 gone", "500 oops > none"}},
  {cache::kCacheThenWeb, true,                  {"200 old > 200 new", "200 old > 200 old", "200 old > 200 old", "200 old > 404 gone",  "200 old > 200 old"}},
  {"Unheard-of", true,                          {"200 old > 200 new", "200 old > 200 old", "200 old > 200 old", "200 old > 404 gone",  "200 old > 200 old"}},
  {cache::kCacheWebRefresh, false,              {"404  > 200 new",    "404  > none",       "404  > none",       "404  > 404 gone",     "404  > none"}},
  {cache::kCacheWebRefresh, true,               {"200 old > 200 new", "200 old > 200 old", "200 old > 200 old", "200 old > 404 gone",  "200 old > 200 old"}},
  {cache::kWebRefreshWithCacheFallback, false,  {"200 new > 200 new", "error > none",      "404  > none",       "404 gone > 404 gone", "500 oops > none"}},
  {cache::kWebRefreshWithCacheFallback, true,   {"200 new > 200 new", "200 old > 200 old", "200 old > 200 old", "200 old > 404 gone",  "200 old > 200 old"}},
};
// clang-format on

void CheckMode(const ModeCase& c, Web state) {
  FakeClock clock;
  const fixture::TempDir dir;
  standin::HttpServer web;
  // The bodies tell the sources apart: "old" can come only from the store, "new", "gone" and
  // "oops" only from the web.
  web.Route("/x", state == k404   ? http::TextResponse(404, "gone")
                  : state == k500 ? http::TextResponse(500, "oops")
                                  : http::TextResponse(200, "new"));
  web.SetDown(state == kDown);
  if (state == kSlow) web.Inject(standin::Fault::Stall());
  // The client's timeout runs on the fake clock, so a stalled fetch fails when the test advances
  // 60 seconds and not by itself.
  const auto client =
      std::make_shared<http::Client>(http::ClientOptions{.timeout = 60s, .clock = &clock});
  // No CacheControl is given, so the manifest is not polled and sets no timers on this clock. The
  // alarm counts awaited below rely on that.
  ASSERT_OK_AND_ASSIGN(
      const auto server,
      NewCacheServer(dir.path(), client, fixture::ConfigSourceAt("https://config.invalid"),
                     {.Ports = {0}, .clock = &clock}));
  // Without a token in its query, the target is also the cache key, so the copy put here is the
  // one that the request finds and that StoredAs reads.
  const std::string target = web.host() + "/x";
  // The copy must be stored before the clock moves: 2 hours later it is past its limit of 1 hour,
  // yet still there to fall back on.
  server->SetCollectionExpiration("c", 1h);
  if (c.has_stale_copy) Put(*server, "c", target, "old");
  clock.Advance(2h);

  // The request needs its own thread, since with a stalled web it returns only after this thread
  // has moved the clock.
  const auto answer = task::Async(
      [&] { return server->HandleRequest(cache::NewRequest("GET", "c", target, c.mode)); });
  // kCacheOnly is left out because it does not ask the web, and waiting for a stalled call would
  // hang.
  if (state == kSlow && c.mode != cache::kCacheOnly) {
    // The one mode that has a wait of its own gives up before the client does.
    const bool waits = c.mode == cache::kWebRefreshWithCacheFallback;
    // The order matters: the call must have reached the web and the timers must be set before the
    // clock moves, or a timer set later would count from the new time and not ring.
    web.AwaitStalled();
    clock.AwaitAlarms(waits ? 2 : 1);
    // Five seconds end the mode's own wait but not the client's 60, so the answer is given while
    // the fetch still hangs.
    clock.Advance(waits ? 5s : 60s);
  }

  // The store is read anew at each try, because a background refresh may write after the answer
  // has been given. The answer itself stays the same.
  const auto seen = [&] { return Outcome(answer.Get()) + " > " + StoredAs(*server, "c", target); };
  EXPECT_TRUE(Eventually([&] { return seen() == c.expected[state]; })) << seen();
}

TEST(Modes, AnswerAndStoreByTheStateOfTheWeb) {
  const fixture::LogCapture quiet;
  for (const ModeCase& c : kModeCases) {
    for (const Web state : {kUp, kDown, kSlow, k404, k500}) {
      // Names the row and column in a failure message, since all 80 combinations run through the
      // same checks.
      SCOPED_TRACE(Sprintf("%q, stale copy %t, web %d", c.mode, c.has_stale_copy, state));
      CheckMode(c, state);
    }
  }
}

using ModesTest = ProxyTest;

TEST_F(ModesTest, ExpiryComesFromHeaderThenProviderThenCollection) {
  web_.Route("/x", http::TextResponse(200, "new"));
  // Each call stores "old" again, so its age starts from zero however far earlier calls moved the
  // clock. The body then tells the verdict: "new" means that the copy was found stale and fetched.
  const auto is_stale_after = [&](Duration age, const http::Headers& headers) {
    Put(*proxy_, "c", At("/x"), "old");
    clock_.Advance(age);
    return Ask("GET", "c", At("/x"), cache::kWebRefreshWithCacheFallback, headers)->Body == "new";
  };
  // With no header, provider or collection limit the expiry is 0, which means that a copy does not
  // go stale by age.
  EXPECT_FALSE(is_stale_after(10000h, {}));

  proxy_->SetCollectionExpiration("c", 1h);
  EXPECT_FALSE(is_stale_after(59min, {}));
  EXPECT_TRUE(is_stale_after(61min, {}));

  // The provider counts in days: 2 gives 172800 seconds, or 48 hours, and overrides the
  // collection's 1 hour. A header that is no number, as "abc", is passed over, so 47 hours is
  // fresh and 49 is stale.
  proxy_->SetExpirationProvider([](std::string_view, std::string_view) { return 2; });
  EXPECT_FALSE(is_stale_after(47h, {{"Expiration", "abc"}}));
  EXPECT_TRUE(is_stale_after(49h, {}));
  // The header counts in seconds, fractions included, and goes before the provider: 1.5 seconds
  // have passed after 2.
  EXPECT_TRUE(is_stale_after(2s, {{"Expiration", "1.5"}}));
  // A header of 0 does parse, so it displaces the provider's 48 hours, but 0 then falls through to
  // the collection's 1 hour. At 61 minutes the copy is stale.
  EXPECT_TRUE(is_stale_after(61min, {{"Expiration", "0"}}));

  // The clock does not move here, so age cannot be the reason for fetching: the copy's own
  // Cache-Control header is.
  Put(*proxy_, "c", At("/x"), "old", {{"Cache-Control", "max-age=0, No-Store"}});
  EXPECT_EQ(Ask("GET", "c", At("/x"), cache::kWebRefreshWithCacheFallback)->Body, "new");
}

// A copy stored while the clock ran a day ahead ages from when the clock is put right.
TEST_F(ModesTest, ACopyStoredWhileTheClockRanAheadIsStaleOnceItIsPutRight) {
  web_.Route("/x", http::TextResponse(200, "new"));
  proxy_->SetCollectionExpiration("c", 1h);
  const Time right = clock_.Now();
  clock_.Set(right + 24h);
  Put(*proxy_, "c", At("/x"), "old");
  clock_.Set(right);
  // The copy's age comes out as minus 24 hours. Compared simply with the limit of 1 hour, it would
  // pass as fresh for another 25 hours.
  EXPECT_EQ(Ask("GET", "c", At("/x"), cache::kWebRefreshWithCacheFallback)->Body, "new");
}

TEST_F(ModesTest, ARefreshOutlivesTheWaitAndTheCaller) {
  web_.Route("/x", http::TextResponse(200, "new"));
  web_.Inject(standin::Fault::Stall());
  const CancelContext caller;
  http::Request request =
      cache::NewRequest("GET", "c", At("/x"), cache::kWebRefreshWithCacheFallback);
  // Half a second replaces the default wait, which is why advancing by 500 ms below is enough.
  request.headers.Set(cache::kFallbackTimeoutHeader, "0.5");
  request.context = caller;

  const auto answer = task::Async([&] { return proxy_->HandleRequest(request); });
  web_.AwaitStalled();
  clock_.AwaitAlarms(1);
  clock_.Advance(500ms);
  // Nothing is stored yet, so giving up the wait leaves an empty 404 to answer with.
  EXPECT_EQ(Outcome(answer.Get()), "404 ");
  // Cancelled while the fetch still hangs: if the refresh used the caller's context, it would end
  // here and "new" would not be stored.
  caller.Cancel();
  web_.ReleaseStalled();
  EXPECT_TRUE(Eventually([&] { return StoredAs(*proxy_, "c", At("/x")) == "200 new"; }));
}

TEST_F(ModesTest, OtherMethodsThanGet) {
  web_.Route("/x", http::TextResponse(200, "done"));
  EXPECT_THAT(Ask("POST", "c", At("/x"), cache::kCacheWebRefresh),
              FailsWith("mode CacheWebRefresh only implemented for GET: invalid method"));
  EXPECT_THAT(Ask("POST", "c", At("/x"), cache::kWebRefreshWithCacheFallback),
              FailsWith("only implemented for GET: invalid method"));
  // The answer to a POST is passed on but not stored under its target, as the check for "none"
  // below shows.
  EXPECT_EQ(Outcome(Ask("POST", "c", At("/x"), cache::kReadWebUpdateCache)), "200 done");
  EXPECT_EQ(Outcome(Ask("DELETE", "c", At("/x"), cache::kWebNoCache)), "200 done");
  EXPECT_EQ(StoredAs(*proxy_, "c", At("/x")), "none");
  // With a cache key of its own, a POST is stored, under that key and not under the target.
  EXPECT_EQ(Outcome(Ask("POST", "c", At("/x"), cache::kWebThenCache, {{"cacheKey", "k"}})),
            "200 done");
  EXPECT_EQ(StoredAs(*proxy_, "c", "k"), "200 done");
}

TEST_F(ModesTest, TheTimeOfAnAnswer) {
  const double now = oqtime::EpochD(clock_);
  // The two headers give different times, so the result shows which was used: Last-Modified is 1
  // minute 40 seconds after the epoch, that is 100.
  web_.Route("/tile/1", {.headers = {{"Updated", "1234.5"},
                                     {"Last-Modified", "Thu, 01 Jan 1970 00:01:40 GMT"}}});
  EXPECT_EQ(Ask("GET", "c", At("/tile/1"), cache::kWebThenCache)->Updated, 1234.5);
  // Must follow the request above, which stored the answer: the upstream's time is kept with the
  // copy.
  EXPECT_EQ(Ask("GET", "c", At("/tile/1"), cache::kCacheOnly)->Updated, 1234.5);
  // These two modes stamp a GET with the present time, even though the upstream sends an Updated
  // header.
  EXPECT_EQ(Ask("GET", "c", At("/tile/1"), cache::kReadWebUpdateCache)->Updated, now);
  EXPECT_EQ(Ask("GET", "c", At("/tile/1"), cache::kWebNoCache)->Updated, now);
  EXPECT_EQ(Ask("POST", "c", At("/tile/1"), cache::kWebNoCache)->Updated, 100);

  // A time sent with a PUT is kept if it is a positive, finite number; otherwise the present time
  // stands in. Each round overwrites the same key.
  for (const auto& [header, kept] :
       {std::pair("77.25", 77.25), {"0", now}, {"-1", now}, {"inf", now}, {"soon", now}}) {
    EXPECT_EQ(Outcome(Ask("PUT", "c", "k", cache::kCacheOnly, {{"updated", header}})),
              "201 POST k OK");
    EXPECT_EQ(Ask("GET", "c", "k", cache::kCacheOnly)->Updated, kept) << header;
  }
}

TEST_F(ModesTest, AClosedStoreFailsOnlyWhatNeedsIt) {
  web_.Route("/x", http::TextResponse(200, "new"));
  proxy_->CloseDB();
  EXPECT_THAT(Ask("GET", "c", At("/x"), cache::kCacheOnly), FailsWith("unable to fetch from db: "));
  EXPECT_FALSE(Ask("PUT", "c", At("/x"), cache::kCacheOnly));
  // Modes that can turn to the web still answer; the failed write costs no more than the warning
  // checked at the end.
  EXPECT_EQ(Outcome(Ask("GET", "c", At("/x"), cache::kCacheThenWeb)), "200 new");
  EXPECT_EQ(Outcome(Ask("GET", "c", At("/x"), cache::kWebRefreshWithCacheFallback)), "200 new");
  // This mode answers from the store alone and refreshes behind it, so the web being up does not
  // help.
  EXPECT_THAT(Ask("GET", "c", At("/x"), cache::kCacheWebRefresh), FailsWith("database is closed"));
  // Here the closed store shows as a response with status 500, not as an error.
  EXPECT_EQ(Ask("GET", "vacuum", "x", "")->StatusCode, 500);
  EXPECT_THAT(log_.Text(), HasSubstr("WARN Unable to persist " + At("/x")));
}

TEST_F(ModesTest, NoSecretReachesALogLineOrAnError) {
  std::string errors;
  // The secret is put in the query, the bearer token and the body at once, and error texts are
  // gathered too, since a caller may log them.
  const auto try_all_modes = [&] {
    for (const ModeCase& c : kModeCases) {
      for (const char* method : {"GET", "POST", "DELETE"}) {
        for (const char* collection : {"mapcache", "mobile_auth", "config"}) {
          http::Request request =
              cache::NewRequest(method, collection, At("/3/2/1?token=s3cret&b=1"), c.mode);
          request.headers.SetBearerToken("s3cret");
          request.body = collection == std::string_view("mobile_auth") ? R"({"wifi":"s3cret"})"
                                                                       : "a=1&Password=s3cret";
          if (const auto answer = proxy_->HandleRequest(request); !answer)
            errors += answer.error().text();
        }
      }
    }
  };
  // The refusal's own body repeats the secret, so logging the web's response is tested as well as
  // logging the request.
  web_.Inject(standin::Fault::WithStatus(403, "access_token=s3cret"));
  try_all_modes();
  web_.SetDown(true);
  try_all_modes();
  // Must come before the store is closed, as the delete is expected to succeed.
  EXPECT_OK(proxy_->DeleteUrl("c", "x?token=s3cret"));
  proxy_->CloseDB();
  try_all_modes();
  // Without a "/" there is no collection to find, so parsing fails and the error quotes the URL,
  // which must be redacted there too.
  errors += proxy_->HandleRequest({.url = "nothing?token=s3cret"}).error().text();
  errors += Ask("GET", "c", "host/%zz?token=s3cret", cache::kWebNoCache).error().text();

  const std::string all = log_.Text() + errors;
  EXPECT_THAT(all, Not(HasSubstr("s3cret")));
  // These checks show that the lines were written at all; an empty log would pass the one above.
  // The redacted query has b before token, unlike the request.
  EXPECT_THAT(all,
              HasSubstr("/3/2/1?b=1&token=REDACTED got 403 (req auth header was '<redacted>')"));
  EXPECT_THAT(all, HasSubstr("Request was \n-------------\na=1&Password=<redacted>\n"));
  // A body for mobile_auth is shown by its length alone: {"wifi":"s3cret"} is 17 bytes.
  EXPECT_THAT(all, HasSubstr("Request was \n-------------\n<17 bytes>\n"));
}

// A refused search is logged with its body, which may hold the name searched for.
TEST_F(ModesTest, ARefusedRequestIsLoggedWithoutThePersonalValuesOfItsBody) {
  web_.Inject(standin::Fault::WithStatus(500, R"({"SellerName":"Ola Skog"})"));
  http::Request request = cache::NewRequest("POST", "c", At("/grid"), cache::kWebNoCache);
  request.body = R"({"SearchSellerName":"Ola Skog","Take":10})";
  // A status of 500 is an answer and not an error, so the call succeeds and the refusal shows in
  // the log.
  ASSERT_OK(proxy_->HandleRequest(request));
  EXPECT_THAT(log_.Text(), HasSubstr("Request body was \n-------------\n"
                                     R"({"SearchSellerName":"","Take":10})"));
  EXPECT_THAT(log_.Text(), HasSubstr(R"(Response was )"));
  EXPECT_THAT(log_.Text(), Not(HasSubstr("Ola")));
}

// The older trade interface asks for its token with the user name, often an e-mail address, in the
// address and in the form.
TEST_F(ModesTest, ARefusedTokenRequestIsLoggedWithoutTheUserName) {
  web_.Inject(standin::Fault::WithStatus(500, "no"));
  http::Request request =
      cache::NewRequest("POST", "c", At("/vhx/token?uKari.Nord@skog.no"), cache::kWebNoCache);
  request.body = "grant_type=password&username=Kari.Nord%40skog.no&password=s3cret";
  ASSERT_OK(proxy_->HandleRequest(request));
  EXPECT_THAT(log_.Text(), HasSubstr("/vhx/token?uREDACTED got 500"));
  EXPECT_THAT(log_.Text(),
              HasSubstr("grant_type=password&username=<redacted>&password=<redacted>"));
  // Lower-cased first, so that the name is found in whatever letter case it might be logged.
  EXPECT_THAT(text::ToLowerAscii(log_.Text()), Not(HasSubstr("kari")));
}

// What the user searches the authentication server for, a name say, is in the query.
TEST_F(ModesTest, AnAuthTargetIsLoggedWithoutItsQuery) {
  const std::string search = At("/admin/setup/contractorSearch?q=Kari%20Nordmann");
  web_.Inject(standin::Fault::WithStatus(500, "no"));
  ASSERT_OK(Ask("GET", "mobile_auth", search, cache::kWebNoCache));
  // Two log lines are wanted: the refusal above, and then a good answer that cannot be stored. The
  // second needs the fault gone and the store closed.
  web_.ClearFaults();
  web_.Route("/admin/setup/contractorSearch", http::TextResponse(200, "[]"));
  proxy_->CloseDB();
  EXPECT_EQ(Outcome(Ask("GET", "mobile_auth", search, cache::kCacheThenWeb)), "200 []");
  EXPECT_THAT(log_.Text(), HasSubstr("/admin/setup/contractorSearch?... got 500"));
  EXPECT_THAT(log_.Text(),
              HasSubstr("WARN Unable to persist " + At("/admin/setup/contractorSearch?...")));
  EXPECT_THAT(log_.Text(), Not(HasSubstr("Nordmann")));
}

// The cache's own lines about a key of the authentication server's answers leave out its query too.
TEST_F(ModesTest, AnAuthKeyIsDeletedWithoutItsQueryInTheLog) {
  const std::string search = At("/admin/setup/contractorSearch?q=Kari%20Nordmann");
  ASSERT_OK(proxy_->DeleteUrl("mobile_auth", search));
  // The line is written even when the delete matches nothing, so the key needs redacting in that
  // case too.
  EXPECT_THAT(log_.Text(), HasSubstr("/admin/setup/contractorSearch?...' from cache (0 rows)"));
  EXPECT_THAT(log_.Text(), Not(HasSubstr("Nordmann")));
}

// A stored token's key ends in its user's name, an e-mail address or a phone number: the lines
// about its writes, reads and deletes show the rest of the key.
TEST_F(ModesTest, NoLogLineNamesTheUserOfAStoredToken) {
  for (const char* key :
       {"100000077/cached_token/kari@skog.invalid", "100000077/cached_retro_token/+4791111111"}) {
    http::Request put = cache::NewRequest("POST", "c", key, cache::kCacheOnly);
    put.body = "sealed";
    ASSERT_OK(proxy_->HandleRequest(put));
    ASSERT_OK(Ask("GET", "c", key, cache::kCacheOnly));
    ASSERT_OK(proxy_->DeleteUrl("c", key));
  }
  const std::string all = log_.Text();
  EXPECT_THAT(all, Not(HasSubstr("kari")));
  EXPECT_THAT(all, Not(HasSubstr("91111111")));
  // The key is cut just after the marker: "/cached_token/" starts at 9 and is 14 long, so 23
  // characters are shown.
  EXPECT_THAT(all, HasSubstr("POST 100000077/cached_token/ POST OK"));
  EXPECT_THAT(all, HasSubstr("POST 100000077/cached_retro_token/ POST OK"));
}

// Calls the web reader directly, on the real clock. The web stalls from the start, so fetches
// overlap until a test clears the fault, and each answer names the login it was fetched with.
class SharedFetchTest : public ::testing::Test {
 protected:
  SharedFetchTest() {
    web_.Route("/x", [](const standin::Call& call) {
      return http::TextResponse(200, "for " + call.headers.Get("Authorization"));
    });
    web_.Inject(standin::Fault::Stall());
  }

  CacheServerRequest Request(std::string_view login, const Context& ctx = {}) const {
    return NewCacheServerRequest({.url = "/c/" + web_.host() + "/x",
                                  .headers = {{"Authorization", std::string(login)}},
                                  .context = ctx},
                                 std::make_shared<Rules>(), config_->URL())
        .value();
  }
  // The request is captured by value, because the argument is gone before the other thread is done
  // with it.
  auto Fetch(CacheServerRequest request) {
    return task::Async(
        [this, request] { return Outcome(reader_.getUrlFromWeb(request, StoreKind::kStamp)); });
  }

  standin::HttpServer web_;
  fixture::TempDir dir_;
  std::shared_ptr<cache::ConfigSource> config_ = fixture::ConfigSourceAt("https://config.invalid");
  std::unique_ptr<Store> store_ = Store::Open(dir_.path(), SystemClock()).value();
  // Declared last and so destroyed first, since it holds a reference to the store.
  WebReader reader_{Upstream(fixture::LoopbackClient(), config_, SystemClock()), *store_,
                    SystemClock()};
};

TEST_F(SharedFetchTest, ManyIdenticalGetsCostOneFetchAndOneWrite) {
  std::vector<task::Future<std::string>> answers;
  for (int i = 0; i < 24; ++i) answers.push_back(Fetch(Request("ann")));
  // All 24 must have joined before the web is released; one that came after the fetch had ended
  // would start another and spoil the counts.
  reader_.AwaitCallers(Request("ann"), StoreKind::kStamp, answers.size());
  EXPECT_OK(store_->GetCollectionNames());  // The store is not locked meanwhile.
  web_.ClearFaults();

  for (const auto& answer : answers) EXPECT_EQ(answer.Get(), "200 for ann");
  EXPECT_EQ(web_.RequestCount(), 1);
  EXPECT_EQ(store_->cacheWrites(), 1);
}

TEST_F(SharedFetchTest, NeitherALoginNorACancellationIsShared) {
  const CancelContext impatient;
  const auto first = Fetch(Request("ann", impatient));
  // Makes sure that the caller cancelled below is the one whose fetch is under way when the second
  // joins.
  web_.AwaitStalled();
  const auto second = Fetch(Request("ann"));
  const auto other = Fetch(Request("bob"));
  reader_.AwaitCallers(Request("ann"), StoreKind::kStamp, 2);
  impatient.Cancel();
  // Checked while the web still hangs: a cancelled caller returns at once, and the other with the
  // same login must still get its answer.
  EXPECT_EQ(first.Get(), "error");
  web_.ClearFaults();
  EXPECT_EQ(second.Get(), "200 for ann");
  EXPECT_EQ(other.Get(), "200 for bob");
}

}  // namespace
}  // namespace ovra::proxy
