/*
 * Checks how offline areas are prepared, listed and deleted, using a fixture app with a cache
 * store and, where tiles are fetched, a local tile server. The plain tests put rows and entries
 * into the store themselves and look at what a deletion leaves. PrepareOfflineTest runs whole
 * preparations, waits for their background tasks and then compares reports, list and tiles. Faults
 * set on the server make tiles fail or hang, which lets a deletion land in the middle of the work.
 * Its areas each need 31 tiles, a number that returns in many expectations.
 */
#include "planner/offline/offline.h"

#include <gmock/gmock.h>

#include <limits>
#include <thread>
#include <vector>

#include "base/cache/values.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/http/server.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

TEST(DeleteAllCachedMapData, DropsTheTilesAndTheListOfAreas) {
  fixture::PlannerApp app;
  proxy::CacheServer& store = *app.state()->cacheServer;
  ASSERT_OK(cache::BytesToCache(store, "/tiles/1/2/3", "tile", "mapcache"));
  // This need not be an encoded list, since the item is removed without being decoded.
  ASSERT_OK(cache::BytesToCache(store, kOfflineAreasKey, "areas"));
  ASSERT_OK(cache::BytesToCache(store, "language", "nb_NO"));

  const BoolResult deleted = DeleteAllCachedMapData(app.env(), app.state());
  EXPECT_TRUE(deleted.Success) << deleted.Failure;
  EXPECT_EQ(cache::BytesFromCache(store, "/tiles/1/2/3", "mapcache").value(), std::nullopt);
  EXPECT_EQ(cache::BytesFromCache(store, kOfflineAreasKey).value(), std::nullopt);
  // The setting lies in the same store but outside the map cache, so it must survive.
  EXPECT_EQ(cache::BytesFromCache(store, "language").value(), "nb_NO");

  app.Update([](PlannerState& state) { state.cacheServer = nullptr; });
  EXPECT_EQ(DeleteAllCachedMapData(app.env(), app.state()).Failure,
            "sletting feilet. no cache server");
}

// Writes the row as a PUT request, because the tag travels in a header. An empty tag sends no
// header, which gives an untagged row. The function returns void so that ASSERT_OK can leave it.
void PutTagged(proxy::CacheServer& store, std::string_view collection, std::string_view key,
               std::string_view tag) {
  http::Request request = cache::NewRequest("PUT", collection, key, cache::kCacheOnly);
  if (!tag.empty()) request.headers.Set(cache::kTagHeader, tag);
  request.body = "tile";
  ASSERT_OK(store.HandleRequest(request));
}

// Progress equals total, so the area counts as ready, even with a total of 0. The total also tells
// one recording of an id from the next.
pb::PBPrepareOffline Area(const std::string& id, int64_t total) {
  pb::PBPrepareOffline area;
  area.set_orderid(id);
  area.set_progress(total);
  area.set_total(total);
  return area;
}

// Reads the list as the host gets it, as bytes, and gives "id:total" for each entry in stored
// order. Bytes that do not decode become a marker that matches no expected list.
std::vector<std::string> Listed(fixture::PlannerApp& app) {
  const ByteResult listed = PreparedOfflineAreas_PBPrepareOfflineList(app.env(), app.state());
  EXPECT_EQ(listed.Failure, "");
  std::vector<std::string> ids;
  const auto list = wire::Decode<pb::PBPrepareOfflineList>(listed.Bytes);
  if (!list) return {"undecodable"};
  for (const auto& entry : list->values()) {
    ids.push_back(Sprintf("%v:%v", entry.orderid(), entry.total()));
  }
  return ids;
}

TEST(PreparedOfflineAreas, RecordedOnceEachInPlaceAndAllOfThemAtOnce) {
  fixture::PlannerApp app;
  EXPECT_EQ(PreparedOfflineAreas_PBPrepareOfflineList(app.env(), app.state()).Bytes, "");
  ASSERT_OK(persistPreparedOfflineArea(app.env(), app.state(), Area("a", 10)));
  ASSERT_OK(persistPreparedOfflineArea(app.env(), app.state(), Area("b", 0)));
  ASSERT_OK(persistPreparedOfflineArea(app.env(), app.state(), Area("a", 12)));
  // "a" has its new total and still comes first. Removing and appending it would have given "b:0"
  // before "a:12".
  EXPECT_THAT(Listed(app), ::testing::ElementsAre("a:12", "b:0"));

  // Each thread reads the whole list, adds its entry and writes the list back. Without the lock
  // two could start from the same list, and the later write would drop the other's entry. The
  // order of the threads is open, so only the size is checked: 2 + 8 = 10.
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&app, i] {
      EXPECT_OK(persistPreparedOfflineArea(app.env(), app.state(), Area(Sprintf("t%d", i), i)));
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Listed(app).size(), 10U);

  ASSERT_OK(cache::BytesToCache(*app.state()->cacheServer, kOfflineAreasKey, "\xff\xff"));
  EXPECT_FALSE(preparedOfflineAreas(app.env(), app.state()));
  // Recording must fail on a broken list and not replace it with one that holds only "c".
  EXPECT_FALSE(persistPreparedOfflineArea(app.env(), app.state(), Area("c", 1)));
}

TEST(DeleteFromPreparedOffline, DeletesOnlyTheAreasOwnTilesAndEntry) {
  fixture::PlannerApp app;
  proxy::CacheServer& store = *app.state()->cacheServer;
  PutTagged(store, "mapcache", "/tiles/a/1", "a");
  PutTagged(store, "mapcache", "/tiles/b/1", "b");
  PutTagged(store, "mapcache", "/tiles/untagged", "");
  // The same tag in another collection: the deletion of "a" has to stay within the map cache.
  PutTagged(store, "uploads", "/queued/a", "a");
  ASSERT_OK(cache::BytesToCache(store, "client_id", "me"));
  ASSERT_OK(persistPreparedOfflineArea(app.env(), app.state(), Area("a", 1)));
  ASSERT_OK(persistPreparedOfflineArea(app.env(), app.state(), Area("b", 1)));

  // The empty id comes first, while all rows are there: used as a tag, it would take the untagged
  // ones. An unknown id deletes nothing and still succeeds.
  for (const std::string id : {"", "nowhere", "a"}) {
    const BoolResult deleted = DeleteFromPreparedOffline(app.env(), app.state(), id);
    EXPECT_TRUE(deleted.Success) << id << ": " << deleted.Failure;
  }
  EXPECT_THAT(Listed(app), ::testing::ElementsAre("b:1"));
  EXPECT_EQ(cache::BytesFromCache(store, "/tiles/a/1", "mapcache").value(), std::nullopt);
  EXPECT_NE(cache::BytesFromCache(store, "/tiles/b/1", "mapcache").value(), std::nullopt);
  EXPECT_NE(cache::BytesFromCache(store, "/tiles/untagged", "mapcache").value(), std::nullopt);
  EXPECT_NE(cache::BytesFromCache(store, "/queued/a", "uploads").value(), std::nullopt);
  EXPECT_EQ(cache::BytesFromCache(store, "client_id").value(), "me");

  ASSERT_OK(cache::BytesToCache(store, kOfflineAreasKey, "\xff\xff"));
  EXPECT_THAT(DeleteFromPreparedOffline(app.env(), app.state(), "b").Failure,
              ::testing::StartsWith("Feil ved lesing av nedlastede kartområder. "));
  // The tiles go before the list is read, so they are gone although the call failed.
  EXPECT_EQ(cache::BytesFromCache(store, "/tiles/b/1", "mapcache").value(), std::nullopt);
}

// One raster and one vector layer on a server of tiles, which the organisation's map draws.
class PrepareOfflineTest : public ::testing::Test {
 protected:
  PrepareOfflineTest() {
    web_.Route("/raster/tile/{z}/{y}/{x}",
               {.headers = {{"Content-Type", "image/png"}}, .body = "png"});
    // The vector layer answers with a document whose tile template is relative; it leads to the
    // route below.
    web_.Route("/vector", http::JsonResponse(200, R"({"tiles": ["tile/{z}/{y}/{x}"]})"));
    web_.Route("/vector/tile/{z}/{y}/{x}",
               {.headers = {{"Content-Type", "application/octet-stream"}}, .body = "pbf"});
  }

  // Inside one tile of the finest level, so there is one job for each level of each layer.
  BoolResult Prepare(const std::string& id, double x = 250'690) {
    // The rectangle is one metre square, and x alone moves it, which is how a test gets a second
    // area elsewhere.
    return PrepareOffline(app_.env(), app_.state(), id, x, 6'700'670, x + 1, 6'700'671);
  }

  // Waits until every preparation started has ended, and keeps their reports.
  void AwaitPreparations() {
    // PrepareOffline returns before its work is done, so events taken without this wait could lack
    // the last reports. The reports are appended, so after a second round back() belongs to the
    // latest preparation.
    app_.env().preparations().Wait();
    for (const pb::PBCallback& event : app_.events().Take()) {
      if (event.has_prepareoffline()) reports_.push_back(event.prepareoffline());
    }
  }

  // Cached tiles are looked up by host and path, without the scheme. The answer is nullopt when
  // the tile is not in the map cache.
  std::optional<cache::CacheServerResponse> Tile(std::string_view path) {
    return app_.state()
        ->cacheServer->getUrlFromDb(web_.host() + std::string(path), "mapcache")
        .value();
  }

  std::vector<pb::PBPrepareOffline> reports_;
  // Declared before the app, whose configuration is made from this server's address; being
  // destroyed in reverse order, the server also outlives the app.
  standin::HttpServer web_;
  fixture::PlannerApp app_{{.org_config = Sprintf(R"({"map": {"layers": [
      {"name": "r", "type": "raster", "URL": "%s/raster"},
      {"name": "v", "type": "vector", "URL": "%s/vector"}]}})",
                                                  web_.url(), web_.url())}};
};

TEST_F(PrepareOfflineTest, AnAreaIsPreparedListedOnceAndDeletedWithItsOwnTilesOnly) {
  ASSERT_TRUE(Prepare("a").Success);
  AwaitPreparations();
  // One tile for each level of each layer: 16 of the raster layer and 15 of the vector layer make
  // 31.
  EXPECT_THAT(Listed(app_), ::testing::ElementsAre("a:31"));
  ASSERT_FALSE(reports_.empty());
  EXPECT_EQ(reports_.back().orderid(), "a");
  EXPECT_EQ(reports_.back().progress(), 31);
  EXPECT_EQ(reports_.back().extent().wkid(), 25833);

  // Again, and another area's tile beside them.
  ASSERT_TRUE(Prepare("a").Success);
  AwaitPreparations();
  PutTagged(*app_.state()->cacheServer, "mapcache", web_.host() + "/raster/tile/9/9/9", "b");
  EXPECT_THAT(Listed(app_), ::testing::ElementsAre("a:31"));
  // The tile is there before the deletion, so its absence afterwards is the deletion's doing.
  ASSERT_NE(Tile("/raster/tile/16/27700/32488"), std::nullopt);

  const BoolResult deleted = DeleteFromPreparedOffline(app_.env(), app_.state(), "a");
  ASSERT_TRUE(deleted.Success) << deleted.Failure;
  EXPECT_EQ(Tile("/raster/tile/16/27700/32488"), std::nullopt);
  EXPECT_EQ(Tile("/vector/tile/15/13850/16244.pbf"), std::nullopt);
  // A tile of the same layer with another area's tag stays.
  EXPECT_NE(Tile("/raster/tile/9/9/9"), std::nullopt);
  EXPECT_THAT(Listed(app_), ::testing::IsEmpty());
}

// The recorded entry of an area as "progress/failures/total".
std::string Recorded(fixture::PlannerApp& app, const std::string& id) {
  // A list that cannot be read and an area that is not in it give different texts, so a test that
  // expects "none" does not pass on a broken list.
  const Result<pb::PBPrepareOfflineList> list = preparedOfflineAreas(app.env(), app.state());
  if (!list) return "unreadable";
  for (const pb::PBPrepareOffline& entry : list->values()) {
    if (entry.orderid() == id) {
      return Sprintf("%v/%v/%v", entry.progress(), entry.failures(), entry.total());
    }
  }
  return "none";
}

// Tiles that did not come leave the area unfinished: it is kept with what failed, and a second
// preparation that gets them all makes it ready.
TEST_F(PrepareOfflineTest, AnAreaWithFailedTilesIsKeptUnfinishedUntilPreparedAgain) {
  web_.Inject(standin::Fault::WithStatus(500).On("/raster/tile/{z}/{y}/{x}"));
  // All 16 raster tiles fail, and 3 of the 15 vector tiles: 19 failures, which leaves 12 of 31.
  web_.Inject(standin::Fault::WithStatus(500).On("/vector/tile/{z}/{y}/{x}").Times(3));
  ASSERT_TRUE(Prepare("a").Success);
  AwaitPreparations();
  ASSERT_FALSE(reports_.empty());
  // The report to the host counts failed tiles as handled and so reaches 31, while the recorded
  // entry below stops at 12.
  EXPECT_EQ(reports_.back().progress(), 31);
  EXPECT_EQ(reports_.back().failures(), 19);
  EXPECT_EQ(Recorded(app_, "a"), "12/19/31");

  web_.ClearFaults();
  ASSERT_TRUE(Prepare("a").Success);
  AwaitPreparations();
  EXPECT_EQ(Recorded(app_, "a"), "31/0/31");
  EXPECT_THAT(Listed(app_), ::testing::ElementsAre("a:31"));
}

TEST_F(PrepareOfflineTest, AreasEndingAtOnceAndOneWithoutTilesAreAllListed) {
  ASSERT_TRUE(Prepare("east", 250'690).Success);
  // Started without waiting for the first, so this one becomes the current preparation while
  // "east" may still be working. Both must be recorded all the same.
  ASSERT_TRUE(Prepare("west", 260'690).Success);
  AwaitPreparations();

  // Without layers there is nothing to fetch, and nothing is reported while it works.
  app_.Update([](PlannerState& state) { state.orgConfig = std::make_shared<pb::Config>(); });
  ASSERT_TRUE(Prepare("bare").Success);
  AwaitPreparations();
  // Whichever of the two ends first is recorded first, so the order is left open. "bare" is
  // complete with 0 of 0.
  EXPECT_THAT(Listed(app_), ::testing::UnorderedElementsAre("east:31", "west:31", "bare:0"));

  app_.Update([](PlannerState& state) { state.cacheServer = nullptr; });
  EXPECT_EQ(Prepare("none").Failure, "Mangler server konfig. the caching proxy is not running");
}

// A rectangle with a corner that is no number covers no tile: prepared, it would be listed as an
// area ready for offline use with nothing in it.
TEST_F(PrepareOfflineTest, ARectangleThatCoversNothingIsRefusedAndListedNowhere) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::string name;
    double xmin, ymin, xmax, ymax;
  } cases[] = {
      {"no number", nan, 6'700'670, 250'691, 6'700'671},
      {"infinite", 250'690, 6'700'670, 250'691, inf},
      {"unbounded", -inf, 6'700'670, 250'691, 6'700'671},
  };
  // One corner value that is not finite is enough for refusal, be it NaN or an infinity of either
  // sign.
  for (const auto& c : cases) {
    EXPECT_THAT(
        PrepareOffline(app_.env(), app_.state(), c.name, c.xmin, c.ymin, c.xmax, c.ymax).Failure,
        ::testing::StartsWith("Ugyldig kartområde"))
        << c.name;
  }
  // Waiting shows that the refused calls started nothing: a preparation begun by mistake would
  // have reported or been listed by now.
  AwaitPreparations();
  EXPECT_THAT(reports_, ::testing::IsEmpty());
  EXPECT_THAT(Listed(app_), ::testing::IsEmpty());
  // A point is a rectangle still: it lies in a tile of every level.
  ASSERT_TRUE(
      PrepareOffline(app_.env(), app_.state(), "point", 250'690, 6'700'670, 250'690, 6'700'670)
          .Success);
  AwaitPreparations();
  EXPECT_THAT(Listed(app_), ::testing::ElementsAre("point:31"));
}

// Its tiles fetched so far go with it, so it is not listed as ready when its preparation ends.
TEST_F(PrepareOfflineTest, AnAreaDeletedWhileItIsPreparedIsNotListedWhenItEnds) {
  // The raster requests after the first two hang, so the preparation cannot complete before the
  // deletion.
  web_.Inject(standin::Fault::Stall().On("/raster/tile/{z}/{y}/{x}").After(2));
  ASSERT_TRUE(Prepare("a").Success);
  // Only when a request hangs is the work known to be under way; without this the deletion could
  // come before any fetch.
  web_.AwaitStalled(1);
  ASSERT_TRUE(DeleteFromPreparedOffline(app_.env(), app_.state(), "a").Success);
  // The fault is cleared before the held requests are let go, so that later ones do not hang in
  // their turn.
  web_.ClearFaults();
  web_.ReleaseStalled();
  AwaitPreparations();
  EXPECT_EQ(Recorded(app_, "a"), "none");

  // Prepared again, it is listed as before.
  ASSERT_TRUE(Prepare("a").Success);
  AwaitPreparations();
  // The new preparation takes the raised deletion count as its starting point, so the earlier
  // deletion does not keep it off the list.
  EXPECT_EQ(Recorded(app_, "a"), "31/0/31");
}

// Deleting all map data takes the tiles of an area still being prepared with it, and of one that
// was begun before another and is no longer the current preparation.
TEST_F(PrepareOfflineTest, AreasPreparedWhileAllMapDataIsDeletedAreNotListedWhenTheyEnd) {
  web_.Inject(standin::Fault::Stall().On("/raster/tile/{z}/{y}/{x}").After(2));
  ASSERT_TRUE(Prepare("a").Success);
  ASSERT_TRUE(Prepare("b", 250'700).Success);
  web_.AwaitStalled(2);
  // "b" is the current preparation and is aborted. "a" is no longer current and cannot be reached
  // that way; only the raised count keeps it from being recorded.
  ASSERT_TRUE(DeleteAllCachedMapData(app_.env(), app_.state()).Success);
  web_.ClearFaults();
  web_.ReleaseStalled();
  AwaitPreparations();
  EXPECT_EQ(Recorded(app_, "a"), "none");
  EXPECT_EQ(Recorded(app_, "b"), "none");

  ASSERT_TRUE(Prepare("a").Success);
  AwaitPreparations();
  EXPECT_EQ(Recorded(app_, "a"), "31/0/31");
}

TEST(OfflineAreasWithoutALogin, FailClearlyAndStoreNothing) {
  PlannerEnv env(nullptr);
  // A state as it is before anything is set up, with no cache server, so each call has to answer
  // with its own failure text.
  const auto state = std::make_shared<PlannerState>();
  EXPECT_THAT(PrepareOffline(env, state, "a", 0, 0, 1, 1).Failure,
              ::testing::StartsWith("Mangler server konfig. "));
  EXPECT_THAT(PreparedOfflineAreas_PBPrepareOfflineList(env, state).Failure,
              ::testing::StartsWith("Feil ved uthenting av nedlastede kartområder. "));
  EXPECT_FALSE(preparedOfflineAreas(env, state));
  // Progress and total are both left at 0 and so are equal, which makes this a complete report.
  pb::PBPrepareOffline done;
  done.set_orderid("a");
  EXPECT_FALSE(persistPreparedOfflineArea(env, state, done));
  EXPECT_THAT(DeleteFromPreparedOffline(env, state, "a").Failure,
              ::testing::StartsWith("Feil ved sletting av a. "));
  EXPECT_THAT(DeleteAllCachedMapData(env, state).Failure,
              ::testing::StartsWith("sletting feilet. "));
  // A complete report with nowhere to record it is only logged.
  OfflineProgress progress(env, state, "a");
  progress.Progress(done);
  // The flag says that a complete report was taken up, not that the write succeeded: nothing was
  // stored here.
  EXPECT_TRUE(progress.Recorded());
}

}  // namespace
}  // namespace ovra::planner
