/*
 * Drives area preparation from a local web server into a proxy fixture, and from that proxy to a
 * second one that plays the field box. The fixture's order touches one tile on each level, so job
 * counts can be asserted exactly. Tests change a route or inject a fault first, then run a manager
 * and read the final report, the log or a store. Others call the download, push and URL functions
 * directly, to judge one tile or one layer document at a time. The prepared area is also read back
 * through the proxy with the web down.
 */
#include "proxy/tiles/prep_manager.h"
#include "base/http/loopback.h"

#include "base/http/client.h"
#include "base/image/codec.h"
#include "base/oqtime/fake_clock.h"
#include "base/task/future.h"
#include "proxy/tiles/tile_urls.h"
#include "proxy/tiles/transfer.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/http/server.h"
#include "testing/map_services/vector_front.h"
#include "testing/proxy/proxy.h"

namespace ovra::tiles {
namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr image::Rgba kGreen{0, 128, 0, 255};

// One layer "a" of extent 16 with one point, at (x, x).
std::string VectorTile(int x) {
  // Vector tiles store a coordinate step zigzag-encoded, so a positive x becomes 2x: 3 is written
  // as 6. Keep x from 0 to 63, as a larger step would need a second byte and the lengths written
  // below would no longer fit. The "a" stands in a literal of its own because a hex escape takes
  // every hex digit that follows it.
  const char step = static_cast<char>(2 * x);
  return "\x1A\x0E\x0A\x01"s + "a" + "\x12\x07\x18\x01\x22\x03\x09" + step + step + "\x28\x10";
}

struct Reports final : IPrepareProgress {
  void Progress(const pb::PBPrepareOffline& status) override { seen.Lock()->push_back(status); }
  // Needs at least one report: with none, the index wraps around and at() throws.
  std::string Last() const {
    const pb::PBPrepareOffline last = seen.Load().at(seen.Load().size() - 1);
    return Sprintf("%d of %d, %d failed", last.progress(), last.total(), last.failures());
  }

  // Guarded because a test may read the reports while another thread is still adding to them, as
  // the abort test does.
  task::Guarded<std::vector<pb::PBPrepareOffline>> seen;
};

class PrepTest : public ::testing::Test {
 protected:
  PrepTest() {
    clock_.SkipSleeps();
    web_.Route("/raster/tile/{z}/{y}/{x}",
               {.headers = {{"Content-Type", "image/png"}}, .body = png_});
    // The template is relative and has no ".pbf", so a vector tile's URL comes from appending it
    // to the document's URL and adding the ending: "/vector/tile/15/13850/16244.pbf". In the route
    // below, {x} takes the ending along with the number.
    web_.Route("/vector", http::JsonResponse(200, R"({"tiles": ["tile/{z}/{y}/{x}"]})"));
    web_.Route("/vector/tile/{z}/{y}/{x}",
               {.headers = {{"Content-Type", "application/octet-stream"}}, .body = VectorTile(3)});
  }

  // Inside the one tile 16/27700/32488, so there is one job for each level.
  PrepOrder Order() const {
    return {.orderID = "order",
            .extent = {.Xmax = 250691,
                       .Xmin = 250690,
                       .Ymax = 6700671,
                       .Ymin = 6700670,
                       .SpatialReference = {.Wkid = 25833}},
            .cache = proxy_.server(),
            .source = {.Layers = {{.Name = "r", .URL = web_.url() + "/raster"},
                                  {.IsVector = true, .Name = "v", .URL = web_.url() + "/vector"}}},
            .maxTiles = 100,
            .clock = &clock_};
  }

  fixture::LogCapture log_;
  FakeClock clock_;
  const std::string png_ = image::EncodePng(image::Image(8, 8, kGreen)).value();
  standin::HttpServer web_;
  fixture::Proxy proxy_;
  // Each manager is a local of its test and so is gone before this member is, as a manager needs
  // its listener to outlive it.
  Reports reports_;
};

TEST_F(PrepTest, APreparedAreaHasTilesWithoutTheWeb) {
  NewMultiPrepManager(Order(), &reports_)->WorkWait();
  // 16 raster jobs, for levels 1 to 16, and 15 vector jobs, which stop at level 15.
  EXPECT_EQ(reports_.Last(), "31 of 31, 0 failed");
  EXPECT_EQ(reports_.seen.Load().back().orderid(), "order");
  EXPECT_EQ(reports_.seen.Load().back().extent().wkid(), 25833);
  EXPECT_EQ(reports_.seen.Load().back().extent().ymin(), 6700670);

  // From here on an answer can come from the store alone, either as it was kept or made from a
  // kept ancestor.
  web_.SetDown(true);
  proxy_->SetCollectionMode("mapcache", cache::kCacheThenWeb);
  ASSERT_OK(proxy_->Start());
  http::Client map;
  const auto get = [&](std::string_view path) {
    return map.Get(urlViaCache(web_.url().append(path), *proxy_)).value();
  };

  EXPECT_EQ(get("/raster/tile/16/27700/32488").body, png_);
  // Two levels finer than what was prepared: 110801 / 4 = 27700 and 129953 / 4 = 32488, so it is
  // cut from tile 16/27700/32488 and enlarged. The picture is of one colour, so the enlarged part
  // must equal the whole.
  const http::Response enlarged = get("/raster/tile/18/110801/129953");
  EXPECT_EQ(enlarged.headers.Get("Content-Type"), "image/png");
  EXPECT_EQ(image::Decode(enlarged.body).value(), image::Image(8, 8, kGreen));

  EXPECT_EQ(get("/vector/tile/15/13850/16244.pbf").body, VectorTile(3));
  // Level 16 was not fetched for vectors. Its parent is 15/13850/16244, and as 27700 and 32488 are
  // both even, this is the parent's first quarter. Doubling the scale moves the point from (3, 3)
  // to (6, 6).
  EXPECT_EQ(get("/vector/tile/16/27700/32488.pbf").body, VectorTile(6));
  // Outside the area. The one prepared ancestor is 1/0/0, fifteen levels up, and the proxy fails
  // rather than enlarge that.
  EXPECT_EQ(get("/raster/tile/16/1/1").status, 500);
}

TEST_F(PrepTest, ADamagedAncestorLeavesTheWebsResultStanding) {
  // These routes replace the good ones of the fixture. A download is judged by its status and
  // type, not by its content, so the damaged tiles are stored like any other.
  web_.Route("/raster/tile/{z}/{y}/{x}",
             {.headers = {{"Content-Type", "image/png"}}, .body = png_.substr(0, 40)});
  web_.Route("/vector/tile/{z}/{y}/{x}",
             {.headers = {{"Content-Type", "application/octet-stream"}}, .body = "\x1F\x8B junk"});
  NewMultiPrepManager(Order(), nullptr)->WorkWait();

  web_.Inject(standin::Fault::WithStatus(503, "busy"));
  // Both are children of what was prepared: 55400 / 2 = 27700 and 64976 / 2 = 32488 for the
  // raster, and a quarter of each gives 13850 and 16244 for the vector tile. The proxy therefore
  // tries to enlarge an ancestor, cannot decode it, and must hand on the web's own 503.
  for (const char* path : {"/raster/tile/17/55400/64976", "/vector/tile/17/55400/64976.pbf"}) {
    EXPECT_EQ(proxy_->Get("mapcache", web_.url() + path, cache::kCacheThenWeb)->body, "busy");
    EXPECT_THAT(log_.Text(),
                HasSubstr("WARN tile fallback upscale for " + web_.host() + path + ": decode "));
  }
}

TEST_F(PrepTest, CopiesPreparedTilesToAFieldBox) {
  const fixture::Proxy box;
  ASSERT_OK(box->Start());
  PrepOrder push = Order();
  push.rpiCacheServerUrl = http::LoopbackOrigin(box->Port());
  push.tag = "order";

  // A 404 is an accepted answer to a download while a 500 is a failure, so these two levels show
  // how each fares when the area is copied.
  web_.Route("/raster/tile/1/{y}/{x}", http::TextResponse(404, "no such tile"));
  web_.Route("/raster/tile/2/{y}/{x}", {.status = 500});
  // The first run fills the proxy's store from the web. The second has a box address and copies
  // from that store, so the order of the two matters.
  NewMultiPrepManager(Order(), nullptr)->WorkWait();
  NewMultiPrepManager(push, &reports_)->WorkWait();
  EXPECT_EQ(reports_.Last(), "31 of 31, 1 failed");
  EXPECT_THAT(log_.Text(), HasSubstr("/raster/tile/2/1/1 not found in local db"));
  EXPECT_EQ(
      box->getUrlFromDb(web_.host() + "/raster/tile/16/27700/32488", "mapcache").value()->Body,
      png_);
  // Of the 31 jobs, level 2 was never stored, and level 1, a 404, is no failure but leaves no tile
  // under the tag: 31 - 2 = 29.
  EXPECT_EQ(box->DeleteTag("order").value(), 29);

  // With its store closed the box still listens but cannot keep the tile, and the push must report
  // that as an error.
  box->CloseDB();
  EXPECT_THAT(
      PushTile(*proxy_, web_.url() + "/raster/tile/16/27700/32488", push.rpiCacheServerUrl, ""),
      FailsWith("/32488 returned status code 500"));
}

// A tile is copied from where the proxy stored it: a layer behind a resource proxy names its
// service, scheme and all, in the query, and a token is no part of the key.
TEST_F(PrepTest, CopiesTheTilesOfAProxiedOrTokenLayerToAFieldBox) {
  const std::string proxied = "/proxy.ashx?https://maps.example/raster/tile/16/27700/32488";
  web_.Route("/proxy.ashx", [&](const standin::Call& call) {
    // Answers with a tile only if the whole query arrives unchanged. Any rewriting of the inner
    // address ends in a 400 and fails the download.
    if (call.url != proxied) return http::TextResponse(400, call.url);
    return http::Response{.headers = {{"Content-Type", "image/png"}}, .body = png_};
  });
  const fixture::Proxy box;
  ASSERT_OK(box->Start());
  const std::string box_url = http::LoopbackOrigin(box->Port());
  for (const auto& [path, key] :
       {std::pair(proxied, proxied),
        std::pair("/raster/tile/16/1/2?token=s3cret"s, "/raster/tile/16/1/2"s)}) {
    SCOPED_TRACE(path);
    EXPECT_OK(DownloadTile(*proxy_, web_.url() + path, false, "area"));
    EXPECT_OK(PushTile(*proxy_, web_.url() + path, box_url, "area"));
    const auto copied = box->getUrlFromDb(web_.host() + key, "mapcache").value();
    // A lookup that finds nothing gives "none", so a wrong key shows up as a failed comparison and
    // not as a crash.
    EXPECT_EQ(copied ? copied->Body : "none", png_);
  }
}

TEST_F(PrepTest, ReportsWhileItWorksAndFinishesTheJobsInHandWhenAborted) {
  // With one worker and jobs sorted by level, levels 1 and 2 are finished and level 3 is in hand
  // when the stall is reached.
  web_.Inject(standin::Fault::Stall().On("/raster/tile/3/{y}/{x}"));
  PrepManager manager(Order(), /*workers=*/1, /*is_vector=*/false, &reports_);
  const auto work = task::Async([&] {
    manager.Work(/*async=*/false);
    return true;
  });
  web_.AwaitStalled();
  // The reporting thread must be waiting on the clock before time is moved, or the step could pass
  // it by.
  clock_.AwaitAlarms(1);
  for (int round = 0; round < 3; ++round) {
    clock_.Advance(100ms);
    clock_.AwaitAlarms(1);
  }
  EXPECT_EQ(reports_.Last(), "2 of 16, 0 failed");

  // Abort before release: the other way round, the worker could take level 4 before it sees the
  // abort.
  manager.Abort();
  web_.ReleaseStalled();
  work.Get();
  EXPECT_EQ(reports_.Last(), "3 of 16, 0 failed");
  // One report for 2 and one for 3. The further rounds of 100 ms brought no news and so no report.
  EXPECT_EQ(reports_.seen.Load().size(), 2);
}

TEST_F(PrepTest, JudgesADownloadByStatusAndType) {
  const auto download = [&](int status, std::string type, std::string body,
                            bool is_vector = false) {
    web_.Route("/t", {.status = status,
                      .headers = {{"Content-Type", std::move(type)}},
                      .body = std::move(body)});
    // The token is in each URL so that the log can be searched for it below.
    return DownloadTile(*proxy_, web_.url() + "/t?token=s3cret", is_vector);
  };
  // These statuses pass whatever the type and body: the service has answered that there is no
  // tile.
  for (const int status : {418, 404, 204}) EXPECT_OK(download(status, "text/html", "x"));
  EXPECT_OK(download(200, "image/jpeg;charset=UTF-8", "x"));
  EXPECT_OK(download(200, "application/vnd.mapbox-vector-tile", "x", true));
  // An empty body is accepted before its type is considered.
  EXPECT_OK(download(200, "text/html", ""));
  EXPECT_THAT(download(200, "text/html", "x"),
              FailsWith("code 200 with bad content-type: text/html"));
  EXPECT_THAT(download(200, "image/png", "x", true), FailsWith("bad content-type"));
  EXPECT_THAT(download(403, "image/png", "x"), FailsWith("status code 403"));
  EXPECT_THAT(log_.Text(), Not(HasSubstr("s3cret")));
  // Shows that addresses did reach the log, without which the two absences checked around it would
  // prove nothing.
  EXPECT_THAT(log_.Text(), HasSubstr("/c-REDACTED/"));
  EXPECT_THAT(log_.Text(), Not(HasSubstr(http::LoopbackCapability())));
}

// The proxy still answers what it fetched when its store fails, as the map wants; an area whose
// tiles were not kept has not got them.
TEST_F(PrepTest, ATileThatTheStoreDidNotKeepIsNoneOfTheArea) {
  proxy_->CloseDB();
  EXPECT_THAT(DownloadTile(*proxy_, web_.url() + "/raster/tile/16/27700/32488", false),
              FailsWith("not stored: "));
  PrepManager manager(Order(), /*workers=*/2, /*is_vector=*/false, &reports_);
  manager.Work(/*async=*/false);
  // A failed job counts as progress too, so the total is still reached.
  EXPECT_EQ(reports_.Last(), "16 of 16, 16 failed");
}

TEST_F(PrepTest, FindsTheUrlsOfALayersTiles) {
  const std::string base = web_.url();
  const auto publish = [&](std::string_view path, std::string json) {
    web_.Route(path, http::JsonResponse(200, std::move(json)));
  };
  publish("/absolute", R"({"tiles": ["https://t.example/{x}/{y}/{z}.pbf"]})");
  publish("/server/", R"({"tiles": ["tile/{z}/{y}/{x}.pbf"]})");
  publish("/server/resources/styles/root.json", R"({"sources": {"esri": {"url": "../../"}}})");
  // The same style under its folder's URL. Without ".json" the path is itself the folder, so
  // "../../" leads to "/server/" from both.
  publish("/server/resources/styles", R"({"sources": {"esri": {"url": "../../"}}})");
  publish("/linked", Sprintf(R"({"sources": {"esri": {"url": "%s/vector"}}})", base));
  publish("/styles/rooted.json", R"({"sources": {"esri": {"url": "/server/"}}})");
  publish("/styles/hosted.json",
          Sprintf(R"({"sources": {"esri": {"url": "//%s/server/"}}})", web_.host()));
  // This gives a template without "{x}", which is unusable, so the ArcGIS path is taken, with no
  // ".pbf".
  publish("/no-place", R"({"tiles": ["all"]})");
  publish("/empty", "{}");

  const std::pair<std::string, std::string> cases[] = {
      {"/vector", base + "/vector/tile/15/100/200.pbf"},
      {"/absolute", "https://t.example/200/100/15.pbf"},
      {"/server/resources/styles/root.json", base + "/server/tile/15/100/200.pbf"},
      {"/server/resources/styles", base + "/server/tile/15/100/200.pbf"},
      {"/linked", base + "/vector/tile/15/100/200.pbf"},
      {"/styles/rooted.json", base + "/server/tile/15/100/200.pbf"},
      {"/styles/hosted.json", base + "/server/tile/15/100/200.pbf"},
      {"/no-place", base + "/no-place/tile/15/100/200"},
      {"/empty", base + "/empty/tile/15/100/200"},
      {"/missing/", base + "/missing/tile/15/100/200"},
  };
  // The second round must give the same URLs from remembered templates, and from a new lookup
  // where none was found.
  for (int twice = 0; twice < 2; ++twice) {
    for (const auto& [path, expected] : cases) {
      const LayerSource source{.Layers = {{.IsVector = true, .URL = base + path}}};
      EXPECT_THAT(generateJobs({{.Z = 15, .Y = 100, .X = 200}}, source, true, *proxy_),
                  ElementsAre(expected));
    }
  }
  EXPECT_EQ(web_.RequestCount("/absolute"), 1);
  EXPECT_THAT(log_.Text(),
              HasSubstr("unable to find the template url based on " + base + "/empty"));
}

// A style names its tile source as a page names a link: from its host, from the root of its host,
// or by a path below its folder, which is kept as it always was.
TEST_F(PrepTest, AnAreaGetsTheTilesOfTheSourceThatAStyleNames) {
  standin::VectorFront front;
  const std::string path = "/arcgis/rest/services/Veier/VectorTileServer/";
  const std::string tiles = "GET /arcgis/rest/services/Veier/VectorTileServer/tile/{z}/{y}/{x}";
  const std::pair<std::string, std::string> styles[] = {
      {"from the root", front.AddStyle("/styles/rooted/root.json", path)},
      {"from the host",
       front.AddStyle("/styles/hosted/root.json", "//" + front.server().host() + path)},
      {"below its folder", front.TileServiceUrl("Veier") + "/resources/styles/root.json"},
  };
  for (const auto& [name, style] : styles) {
    SCOPED_TRACE(name);
    // The count below must cover this style's requests alone.
    front.server().ClearRequests();
    PrepOrder order = Order();
    order.source = {.Layers = {{.IsVector = true, .Name = "veier", .URL = style}}};
    Reports reports;
    NewMultiPrepManager(order, &reports)->WorkWait();
    // Every job fetched a tile of the service.
    const size_t fetched = front.server().RequestCount(tiles);
    // Guards the comparison that follows against being met by two zeros.
    EXPECT_GT(fetched, 0U);
    EXPECT_EQ(reports.Last(), Sprintf("%d of %d, 0 failed", fetched, fetched));
    EXPECT_TRUE(
        proxy_->getUrlFromDb(front.server().host() + path + "tile/15/13850/16244.pbf", "mapcache")
            .value());
  }
}

TEST_F(PrepTest, MakesJobsOnlyForALayersOwnLevelsAndKind) {
  const auto services = mapservices::ParseServerDocument(
      R"({"AgsServices": [{"Name": "fine", "MinLevel": 10}, {"Name": "coarse", "MaxLevel": 9}]})");
  // "fine" begins at level 10, "coarse" ends at 9 and "all" has no limits. The layer without an
  // address and the vector layer must give no job.
  const LayerSource source{.Layers = {{.Name = "fine", .URL = "f/"},
                                      {.Name = "coarse", .URL = "c"},
                                      {.Name = "all", .URL = "a"},
                                      {.Name = "no address"},
                                      {.IsVector = true, .URL = "v"}},
                           .Services = services->parsed};
  // Levels are compared as numbers: as text, "a/tile/10" would come before "a/tile/9".
  EXPECT_THAT(generateJobs({{.Z = 9}, {.Z = 10}}, source, false, *proxy_),
              ElementsAre("a/tile/9/0/0", "c/tile/9/0/0", "a/tile/10/0/0", "f/tile/10/0/0"));
}

}  // namespace
}  // namespace ovra::tiles
