#include "map/viewmodel/map_view_model.h"
#include "base/http/loopback.h"

#include "base/http/client.h"
#include "base/text/strings.h"
#include "geo/tiling/map_server_info.h"
#include "map/viewmodel/offline.h"
#include "schema/json/message_json.h"
#include "store/ags/feature_server.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/config_server/config_server.h"
#include "testing/layer_database/layer_databases.h"
#include "testing/map_services/arcgis_server.h"
#include "testing/proxy/proxy.h"

namespace ovra::mapmodel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// GoogleTest builds this fixture anew for each test, so routes, stored answers and log text do not
// carry over from one test to the next.
class MapViewModelTest : public ::testing::Test {
 protected:
  // Topo is the one map service, and Job the one collection with a database. Tests use the name
  // Gone for a collection that has none. Job's feature lies at 260010, 6650010, which the feature
  // query below relies on.
  MapViewModelTest() {
    maps_.AddFeature("Topo", {});
    featurelayer::FeatureLayerInfo job = fixture::DrawableLayer("Point", "Job");
    job.Translations = {{"en", "Job", "Assignment"}};
    databases_->Add(job).Add("j1", {{"kind", "Gran"}}, geometry::Point{260'010, 6'650'010});
  }

  // In the JSON, $MAPS stands for the map server and $TOPO for its one service.
  pb::ConfigMap Config(std::string_view json) {
    // The addresses are known only once the servers run, so they are put into the text before it
    // is parsed.
    return ParseJson<pb::ConfigMap>(text::ReplaceEach(json, {{"$MAPS", maps_.server().url()},
                                                             {"$TOPO", maps_.ServiceUrl("Topo")}}))
        .value();
  }

  pb::PBMapViewModel Build(std::string_view json, const MapViewOptions& options = {}) {
    return MapViewModel(Config(json), *proxy_, options);
  }

  // A failed request returns its error text in place of a body, so a failing comparison shows what
  // went wrong.
  static std::string Get(const std::string& url) {
    const Result<http::Response> response = http::Client().Get(url);
    return response ? response->body : response.error().text();
  }

  // Members are built in the order of declaration and destroyed in reverse. The log capture comes
  // first, so it covers the others from start to end, and the configuration server must precede
  // the proxy, which takes its URL.
  const fixture::LogCapture log_;
  standin::ConfigServer config_server_;
  standin::ArcGisServer maps_;
  const fixture::Proxy proxy_{SystemClock(), config_server_.url()};
  // Shared, because the feature server takes the shared pointer, while the map options take only a
  // plain one.
  const std::shared_ptr<fixture::LayerDatabases> databases_ =
      std::make_shared<fixture::LayerDatabases>();
};

TEST_F(MapViewModelTest, ItsUrlsAnswerThroughTheProxyAndFromTheFeatureServer) {
  ASSERT_OK(proxy_->Start());
  // The port is given as 0 here, so the model gets the actual one from Port() after the start.
  ags::FeatureServer features(databases_, "client", 0);
  ASSERT_OK(features.Start());

  const pb::PBMapViewModel map = Build(
      R"({"layers": [{"name": "Topo", "type": "raster", "url": "$TOPO"},
                     {"name": "Job", "type": "point", "url": "https://ignored.invalid"}]})",
      {.feature_server_port = features.Port()});

  const std::string raster = map.rasterlayers(0).url();
  // The map server's own address, which begins with 127., becomes part of the path after the
  // proxy's collection name.
  EXPECT_THAT(raster, StartsWith(http::LoopbackOrigin(proxy_->Port()) + "/mapcache/127."));
  EXPECT_EQ(Get(raster + "/tile/3/4/5"), "Topo 3/4/5");
  // The tile was fetched once while the server was up. With the server down, the same body must
  // come from the proxy's store.
  maps_.server().SetDown(true);
  EXPECT_EQ(Get(raster + "/tile/3/4/5"), "Topo 3/4/5");

  // The layer is configured with an address that cannot resolve, so an answer here shows that the
  // model replaced it with the feature server's.
  const std::string job = map.featurelayers(0).url();
  EXPECT_THAT(Get(job + "?f=json"), HasSubstr("esriGeometryPoint"));
  // The box runs 100 units each way from 260000, 6650000, so Job's point, 10 units in on both
  // axes, is inside.
  const std::string in_view = R"({"xmin":260000,"ymin":6650000,"xmax":260100,"ymax":6650100})";
  EXPECT_THAT(Get(job + "/query?f=json&geometry=" + http::QueryEscape(in_view)),
              HasSubstr(R"("x":260010)"));
}

TEST_F(MapViewModelTest, FilesLayersByTypeAndGivesThemDefaults) {
  // The types are written in mixed case on purpose: Raster, POLYGON and WMTS must be filed as if
  // in lower case. The type tiles is not a known one.
  const pb::PBMapViewModel map = Build(R"({
    "sections": [{"id": 4294967298, "title": "Skog"}], "freeHandPointDistance": -1,
    "background": [{"name": "Topo", "type": "raster", "url": "https://maps.invalid/topo"}],
    "layers": [{"name": "A", "type": "Raster", "defaultopacity": 0, "section": 2},
               {"name": "B", "type": "tiles"}, {"name": "C", "type": "POLYGON"},
               {"name": "D", "type": "vector"}, {"name": "E", "type": "WMTS"}]})",
                                       {.new_feature_defaults = {{"job", "7"}}});
  // With no levels configured the layer spans levels 0 to 21. The scale halves at each level, so
  // 81920000 divided by 2^21 gives the 39.0625 expected here.
  EXPECT_EQ(ToJson(map.baselayers(0)).value(),
            Sprintf(R"({"Name":"Topo","Url":"%s/mapcache/maps.invalid/topo",)"
                    R"("MinScale":81920000,"MaxLevel":21,"MaxScale":39.0625,"DefaultOpacity":1,)"
                    R"("Alias":"Topo"})",
                    http::LoopbackOrigin(proxy_->Port())));
  // A resource proxy is asked for its service by the URL in its query.
  EXPECT_EQ(Build(R"({"background": [{"name": "P", "type": "raster",
                       "url": "http://proxy.invalid/proxy.ashx?https://maps.invalid/topo"}]})")
                .baselayers(0)
                .url(),
            http::LoopbackOrigin(proxy_->Port()) +
                "/mapcache/proxy.invalid/proxy.ashx?https://maps.invalid/topo");
  // An opacity of 0 that is written out must stay 0; the default of 1, seen in the background
  // layer above, is only for a layer that gives none.
  EXPECT_EQ(map.rasterlayers(0).defaultopacity(), 0);
  // The section's id is 2^32 + 2, and the layer refers to 2. They match only if the id is cut to
  // its low 32 bits, which leaves 2.
  EXPECT_EQ(map.rasterlayers(0).sectionid(), map.sections(0).sectionid());
  // The index is ten times the layer's place in the configuration, counted from 1. The unknown
  // layer B is left out but still uses up its place, hence the gap at 20.
  EXPECT_THAT((std::vector{map.rasterlayers(0).sortindex(), map.featurelayers(0).sortindex(),
                           map.vectorlayers(0).sortindex(), map.wmtslayers(0).sortindex()}),
              ElementsAre(10, 30, 40, 50));
  EXPECT_THAT(log_.Text(), HasSubstr("WARN Unknown layer type tiles"));
  EXPECT_EQ(map.newfeaturedefaults().at("job"), "7");
  EXPECT_FALSE(map.has_extent());
  // A negative distance gives way to the default of 3, while a positive one such as 1.5 is kept.
  EXPECT_EQ(map.freehandpointdistance(), 3);
  EXPECT_EQ(Build(R"({"freeHandPointDistance": 1.5})").freehandpointdistance(), 1.5);
}

TEST_F(MapViewModelTest, TakesZoomFromTheServicesUnlessTheLayerHasItsOwn) {
  // The services document must be in place before Build, which has the proxy ask for it.
  config_server_.Put("server.json",
                     R"({"AgsServices": [{"Name": "A", "MinLevel": 5, "MaxLevel": 17}]})");
  const pb::PBMapViewModel map = Build(R"({"background": [
    {"name": "A"}, {"name": "A", "minLevel": 8}, {"name": "A", "minLevel": 8, "minscale": 100000},
    {"name": "A", "type": "vector"}, {"name": "A", "type": "Vector"}]})");
  // Puts the four zoom values in one text, in the order lowest level, its scale, highest level,
  // its scale.
  const auto zoom = [&](int i) {
    const pb::PBMapViewModelLayer& layer = map.baselayers(i);
    return Sprintf("%d %.0f %d %.0f", layer.minlevel(), layer.minscale(), layer.maxlevel(),
                   layer.maxscale());
  };
  // Both ends come from the service: 81920000 / 2^5 is 2560000, and 81920000 / 2^17 is 625.
  EXPECT_EQ(zoom(0), "5 2560000 17 625");
  // The layer's own lowest level wins over the service's 5, and its scale follows: 81920000 / 2^8
  // is 320000. The upper end still comes from the service.
  EXPECT_EQ(zoom(1), "8 320000 17 625");
  // A scale given on the layer wins over its level 8. 100000 lies between level 9 at 160000 and
  // level 10 at 80000, and the level becomes 10 while the scale stays as written.
  EXPECT_EQ(zoom(2), "10 100000 17 625");
  // A vector layer is drawn on the vector tiles' scheme, whatever the case of its type.
  const tiling::MapServerInfo vector_tiles = tiling::ReadMapServerInfoForWKID(25833, true);
  for (const int i : {3, 4}) {
    EXPECT_EQ(map.baselayers(i).minscale(), vector_tiles.GetScale(5)) << i;
    EXPECT_EQ(map.baselayers(i).maxscale(), vector_tiles.GetScale(17)) << i;
  }
}

// The tiles of an offline area are fetched to any level then, and the map must show them.
TEST_F(MapViewModelTest, ShowsLayersToTheLastLevelWhenNoMaximumIsGiven) {
  // The service has a lowest level but no highest, and the layer Unlisted is not in the document
  // at all.
  config_server_.Put("server.json", R"({"AgsServices": [{"Name": "A", "MinLevel": 5}]})");
  const pb::PBMapViewModel map = Build(R"({"background": [{"name": "A"}, {"name": "Unlisted"}],
                                           "layers": [{"name": "Job", "type": "point"}]})");
  for (const pb::PBMapViewModelLayer* layer :
       {&map.baselayers(0), &map.baselayers(1), &map.featurelayers(0)}) {
    EXPECT_EQ(layer->maxlevel(), 21) << layer->name();
    EXPECT_EQ(layer->maxscale(), 39.0625) << layer->name();
  }
  // The service's lowest level still applies, so a missing maximum does not discard the rest of
  // its entry.
  EXPECT_EQ(map.baselayers(0).minlevel(), 5);
}

TEST_F(MapViewModelTest, NamesLayersAndAddableCollectionsInTheLanguage) {
  // Builds the same map for one language and returns the two layer names, then the name of the
  // addable collection.
  const auto names = [&](std::string language) {
    const pb::PBMapViewModel map = Build(R"({
      "addFeatures": [{"collection": "Gone"},
                      {"collection": "Job", "displayname": "Nytt", "defaultRecentTypes": ["Furu"]}],
      "layers": [{"name": "Job", "alias": "Oppdrag", "type": "point"},
                 {"name": "Gone", "alias": "Borte", "type": "line", "translations": [
                   {"language": "en"}, {"language": "en", "value": "Away"}]}]})",
                                         {.databases = databases_.get(), .language = language});
    // Gone has no database, so it cannot be added from the map, though its layer is still named
    // and shown.
    EXPECT_EQ(map.addfeatures_size(), 1);
    EXPECT_EQ(map.addfeatures(0).types_size(), 2);
    EXPECT_THAT(map.addfeatures(0).defaultrecenttypes(), ElementsAre("Furu"));
    return TextList{map.featurelayers(0).alias(), map.featurelayers(1).alias(),
                    map.addfeatures(0).displayname()};
  };
  // With no language the configured texts are used as they stand.
  EXPECT_THAT(names(""), ElementsAre("Oppdrag", "Borte", "Nytt"));
  // Job's name comes from its database and Gone's from the configuration, where the first English
  // entry has no value and must be passed over for Away.
  EXPECT_THAT(names("en"), ElementsAre("Assignment", "Away", "Assignment"));
  // Nothing is translated to this language. The layers keep their aliases, but the addable
  // collection is expected as Job and not as the configured Nytt.
  EXPECT_THAT(names("nb_NO"), ElementsAre("Oppdrag", "Borte", "Job"));
  EXPECT_THAT(log_.Text(),
              HasSubstr("ERROR AddFeatCol was unable to get collection Gone: db for 'Gone' not"));
}

TEST_F(MapViewModelTest, HasAPreviewOnlyWhenThereIsAnImage) {
  maps_.server().Route("/missing", http::TextResponse(404, "no such page"));
  // A preview is either a URL to fetch or the image itself as base64. The cases with no image are
  // text that is not base64, a 404 whose page must not pass for an image, a host that does not
  // resolve and a URL with a broken escape.
  const std::pair<const char*, const char*> cases[] = {{"$TOPO/tile/0/0/0", "Topo 0/0/0"},
                                                       {"aW1n", "img"},
                                                       {"not base64", ""},
                                                       {"$MAPS/missing", ""},
                                                       {"http://a.invalid/", ""},
                                                       {"http://a/%zz", ""}};
  for (const auto& [preview, image] : cases) {
    // The preview is put in as a quoted string, and Build replaces $TOPO or $MAPS inside it
    // afterwards.
    const auto map = Build(Sprintf(R"({"background": [{"preview": %q}]})", preview));
    EXPECT_EQ(map.baselayers(0).preview(), image) << preview;
  }
}

TEST_F(MapViewModelTest, ReadsTheOldestSyncDateFromTheStoredStatus) {
  // The status may be one object or a list. Of 9, 3 and 5 the smallest, 3, is the oldest; an empty
  // list, an empty body and a body that is not JSON all give 0.
  const std::pair<const char*, double> cases[] = {
      {R"({"oldest_verified_epoch": 7.5})", 7.5},
      {R"([{"oldest_verified_epoch": 9}, {"oldest_verified_epoch": 3},
           {"oldest_verified_epoch": 5}])",
       3},
      {"[]", 0},
      {"", 0},
      {"<html>", 0}};
  for (const auto& [body, date] : cases) {
    maps_.server().Route("/status", http::JsonResponse(200, body));
    // Fetches the new body through the proxy first, so that the model has a stored status to read
    // for this case.
    ASSERT_OK(
        proxy_->Get("mapcache", maps_.server().url() + "/status", cache::kReadWebUpdateCache));
    const auto map = Build(R"({"background": [{"statusUrl": "$MAPS/status"}]})");
    EXPECT_EQ(map.baselayers(0).oldestverifiedsyncdate(), date) << body;
  }
}

TEST_F(MapViewModelTest, PreparedLayersAnswerWithoutCoverage) {
  ASSERT_OK(proxy_->Start());
  maps_.server().Route("/style", http::JsonResponse(200, R"({"tiles": "ORIGIN/tiles"})"));
  // Gone has a URL but no database, so neither its description nor its warm-up URL may be fetched.
  // Plan lists a URL that fails before one that works.
  const pb::ConfigMap config = Config(R"({
    "background": [{"name": "Topo", "type": "raster", "url": "$TOPO"}],
    "layers": [
      {"name": "Gone", "type": "point", "url": "$MAPS/gone",
       "cachewarmupurls": [{"collection": "mapcache", "urls": ["$MAPS/gone/more"]}]},
      {"name": "Plan", "type": "Vector", "url": "$MAPS/plan",
       "bodyreplacements": [{"collection": "mapcache", "urlcontains": "style", "search": "ORIGIN",
                             "replace": "localhost:[CACHEPORT]"}],
       "cachewarmupurls": [{"collection": "mapcache", "urls": ["http://a.invalid/", "$MAPS/style"]}]}
    ]})");
  PrepCacheForOfflineMapping(config, *proxy_, *databases_);
  // One request is for Topo's description and one for Plan's style. A vector layer's description
  // is not asked for, and the failing URL never reaches this server.
  EXPECT_EQ(maps_.server().RequestCount(), 2u);
  EXPECT_THAT(log_.Text(), HasSubstr("ERROR Warmup url http://a.invalid/ failed"));
  EXPECT_THAT(log_.Text(), HasSubstr("'ORIGIN' becomes 'localhost:[CACHEPORT]'"));
  // The log shows the replacement as configured, so the capability that stands in the real text
  // must not appear.
  EXPECT_THAT(log_.Text(), Not(HasSubstr(http::LoopbackCapability())));

  maps_.server().SetDown(true);
  const std::string root =
      Sprintf("%s/mapcache/%s", http::LoopbackOrigin(proxy_->Port()), maps_.server().host());
  EXPECT_THAT(Get(root + "/arcgis/rest/services/Topo/MapServer?f=json"), HasSubstr("mapName"));
  // The stored style is served with ORIGIN turned into the proxy's host, port and capability,
  // without the scheme.
  EXPECT_EQ(Get(root + "/style"),
            Sprintf(R"({"tiles": "%s/tiles"})",
                    text::TrimPrefix(http::LoopbackOrigin(proxy_->Port()), "http://")));

  pb::Config whole;
  *whole.mutable_map() = config;
  // The point layer Gone is left out, and the flag that comes first in each entry is true for the
  // vector layer.
  EXPECT_THAT(NewLayerSourceConfig(whole, nullptr).Layers,
              ElementsAre(tiles::PrepLayer{false, "Topo", maps_.ServiceUrl("Topo")},
                          tiles::PrepLayer{true, "Plan", maps_.server().url() + "/plan"}));
}

}  // namespace
}  // namespace ovra::mapmodel
