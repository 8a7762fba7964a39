#include "base/cache/values.h"
#include "base/text/unicode.h"
#include "proxy/server/proxy_test.h"

namespace ovra::proxy {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

class CacheControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_OK(server_->Start());
    // The first poll runs at once on Start(). Waiting for its sleep keeps it from picking up a
    // manifest that a test publishes later.
    clock_.AwaitSleepers(1);
  }

  // Publishes an answer and lets one poll run.
  void Poll(std::string manifest, int status = 200) {
    web_.Route("GET /cache-control.json", http::JsonResponse(status, std::move(manifest)));
    // The last recorded sleep is the one in progress, so this wakes the loop whatever interval is
    // in force.
    clock_.Advance(clock_.Sleeps().back());
    clock_.AwaitSleepers(1);
  }

  std::vector<std::string> Keys(std::string_view collection) {
    return server_->GetKeysFromColl(collection).value();
  }
  std::optional<int64_t> Revision() {
    return cache::IntFromCache(*server_, "cache_control_revision").value();
  }

  fixture::LogCapture log_;
  FakeClock clock_;
  standin::HttpServer web_;
  fixture::TempDir dir_;
  // Declared last and so destroyed first, while the clock, web server and folder that it uses
  // still exist. The interval of 0s makes the loop fall back to its default of 300s.
  std::shared_ptr<CacheServer> server_ =
      NewCacheServer(
          dir_.path(), fixture::LoopbackClient(), fixture::ConfigSourceAt(web_.url() + "/base"),
          {.Ports = {0}, .CacheControl = CacheControlOptions{.PollInterval = 0s}, .clock = &clock_})
          .value();
};

TEST_F(CacheControlTest, AppliesEachKindOfInvalidationOncePerRevision) {
  for (const char* collection : {"a", "b", "c"}) {
    for (const char* key : {"p/x", "p/y", "q/x"}) Put(*server_, collection, key, "");
    Put(*server_, collection, "t1", "", {{"Tag", "everywhere"}});
    Put(*server_, collection, "t2", "", {{"Tag", "here"}});
  }
  const std::string manifest = R"({"revision": 2, "invalidations": [
      {"tag": "everywhere", "url": "q/x"}, {"collection": "a", "tag": "here"},
      {"collection": "a", "urlPrefix": "p/"},
      {"collection": "b", "url": "p/x", "urlContains": "y"}, {"collection": "b", "urlContains": "/x"},
      {"collection": "c"}]})";
  // Of 15 rows 12 go: 3 by the tag everywhere, 1 by the tag in "a", 2 by the prefix "p/", none
  // where url and urlContains disagree, 2 by "/x" in "b", and the 4 left in "c". The url "q/x"
  // beside the first tag has no effect, so that key survives in "a".
  Poll(manifest);
  EXPECT_THAT(Keys("a"), ElementsAre("q/x"));
  EXPECT_THAT(Keys("b"), ElementsAre("p/y", "t2"));
  EXPECT_THAT(Keys("c"), ElementsAre());
  EXPECT_THAT(log_.Text(), HasSubstr("INFO Applied cache control revision 2 (12 rows deleted)"));

  // Both polls would empty "c" again if the stored revision 2 did not hold back an equal and a
  // lower one.
  Put(*server_, "c", "new", "");
  Poll(manifest);
  Poll(R"({"revision": 1, "invalidations": [{"collection": "c"}]})");
  EXPECT_THAT(Keys("c"), ElementsAre("new"));
  EXPECT_EQ(Revision(), 2);
}

TEST_F(CacheControlTest, FetchesDeletedKeysAgainWhenAsked) {
  web_.Route("/style", http::TextResponse(200, "new"));
  Put(*server_, "c", web_.host() + "/style", "old");
  Poll(
      R"({"revision": 1, "invalidations": [{"collection": "c", "urlContains": "style", "refresh": true}]})");
  EXPECT_TRUE(
      Eventually([&] { return StoredAs(*server_, "c", web_.host() + "/style") == "200 new"; }));
}

// A stored token's key ends in the user's name, an e-mail address or a phone number.
TEST_F(CacheControlTest, NamesNoUserOfAStoredTokenInItsLines) {
  const std::string key = "912345678/cached_token/kari.nord@skog.no";
  Put(*server_, cache::kLocalObjects, key, "t");
  Poll(R"({"revision": 1, "invalidations": [{"collection": "local_objects",
      "urlContains": "/cached_token/", "refresh": true}]})");
  // The failed refresh writes the last line that could show the key, so the log is read only after
  // it.
  EXPECT_TRUE(Eventually([&] { return log_.Text().contains("Unable to refresh cache control"); }));
  EXPECT_THAT(Keys(cache::kLocalObjects), Not(Contains(key)));
  EXPECT_THAT(text::ToLowerAscii(log_.Text()), Not(HasSubstr("kari")));
}

TEST_F(CacheControlTest, StoresNoRevisionForAManifestThatFails) {
  Put(*server_, "c", "key", "");
  // A 204 means that no manifest is published, which is not a failed fetch.
  Poll("", 204);
  EXPECT_THAT(log_.Text(), Not(HasSubstr("Unable to fetch cache control")));
  // Each of these three would delete "c" if it were accepted: one has revision 0, one comes with
  // status 500, and one has an interval of the wrong type, which fails the parse as a whole.
  Poll(R"({"revision": 0, "pollIntervalSeconds": 1, "invalidations": [{"collection": "c"}]})");
  Poll(R"({"revision": 1, "invalidations": [{"collection": "c"}]})", 500);
  Poll(R"({"revision": 1, "invalidations": [{"collection": "c"}], "pollIntervalSeconds": "x"})");
  EXPECT_THAT(Keys("c"), ElementsAre("key"));
  // The 1 s of the manifest with revision 0 was not taken over either.
  EXPECT_EQ(clock_.Sleeps().back(), 300s);

  // One that names no collection and no tag can never be carried out, and the others would be
  // carried out again at every poll: a whole collection deleted every five minutes.
  for (int poll = 0; poll < 2; ++poll) {
    Poll(R"({"revision": 1, "invalidations": [{"collection": "c"}, {"url": "key"}]})");
    EXPECT_THAT(Keys("c"), ElementsAre("key"));
  }
  EXPECT_EQ(Revision(), std::nullopt);
  EXPECT_THAT(log_.Text(), HasSubstr("WARN Unable to apply cache control manifest revision 1: "
                                     "invalid cache control invalidation"));
}

TEST_F(CacheControlTest, PollsAtTheManifestsIntervalWhileStarted) {
  EXPECT_THAT(log_.Text(),
              HasSubstr("Cache control polling " + web_.url() + "/cache-control.json every 5m0s"));
  EXPECT_THAT(web_.Requests("/cache-control.json").at(0).url,
              MatchesRegex(R"(.*\?r=[a-zA-Z0-9]{10})"));
  Poll(R"({"revision": 1, "pollIntervalSeconds": 60})");
  EXPECT_THAT(clock_.Sleeps(), ElementsAre(300s, 60s));

  ASSERT_OK(server_->Stop());
  // The old loop's alarm must be gone first, or the wait for a sleeper below could be met by it
  // instead of the new loop.
  EXPECT_TRUE(Eventually([&] { return clock_.PendingAlarms() == 0; }));
  ASSERT_OK(server_->Start());
  clock_.AwaitSleepers(1);
  EXPECT_THAT(clock_.Sleeps(), ElementsAre(300s, 60s, 60s));
  // One request from SetUp(), one from Poll() and one from the restart, which polls before it
  // sleeps.
  EXPECT_EQ(web_.RequestCount("/cache-control.json"), 3);
}

}  // namespace
}  // namespace ovra::proxy
