#include <gmock/gmock.h>

#include "base/cache/values.h"
#include "base/settings/settings.h"
#include "map/tokens/request_decorators.h"
#include "org/companies/registry.h"
#include "planner/mapmodels/order_map.h"
#include "planner/mapmodels/skogkultur_map.h"
#include "planner/mapsettings/mapsettings.h"
#include "planner/sensitivespecies/sensitivespecies.h"
#include "schema/json/message_json.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/map_services/token_service.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"
#include "testing/registers/registers.h"
#include "testing/sensitive_species/sensitive_species.h"

namespace ovra::planner {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;

constexpr char kPlanting[] = "UMPPlantingGeom";
constexpr char kClearing[] = "UMPUngskogpleieGeom";
constexpr char kPoints[] = "UMRegistreringerPunkt";
constexpr char kNotes[] = "UMNotat";
constexpr char kTimber[] = "UMTommerdrift";
constexpr char kFire[] = "UMSkogbrann";

// The planner's view of Ulvmark: one job collection with two measure collections, its points and
// notes; timber orders and their forest-fire forms; the GPS tracks. The map draws a vector, a
// raster and a WMTS service and two of the synced collections.
constexpr char kOrgConfig[] = R"({
  "createFeatureFromIdentify": [{"layerName": "Bestand"}],
  "map": {
    "addFeatures": [{"collection": "UMTommerdrift"}],
    "layers": [
      {"name": "grunnkart", "type": "vector", "URL": "https://tiles.invalid/vt"},
      {"name": "flyfoto", "type": "raster", "URL": "https://tiles.invalid/foto"},
      {"name": "topo", "type": "wmts", "URL": "https://tiles.invalid/wmts"},
      {"name": "UMPPlantingGeom", "type": "polygon"},
      {"name": "UMTommerdrift", "type": "polygon"}]},
  "sync": {"collections": [
    {"name": "UMSkogkultur", "appFeature": "Skogkultur", "children": [
      {"collectionName": "UMPPlantingGeom", "referenceField": "_parentGlobalId"},
      {"collectionName": "UMPUngskogpleieGeom", "referenceField": "_parentGlobalId"},
      {"collectionName": "UMRegistreringerPunkt", "referenceField": "_parentGlobalId"},
      {"collectionName": "UMNotat", "referenceField": "_parentGlobalId"}]},
    {"name": "UMPPlantingGeom", "appFeature": "SkogkulturGeom",
     "indexFields": ["_parentGlobalId", "_visibilityMode"]},
    {"name": "UMPUngskogpleieGeom", "appFeature": "SkogkulturGeom",
     "indexFields": ["_parentGlobalId"]},
    {"name": "UMRegistreringerPunkt", "appFeature": "RegistreringerPunkt"},
    {"name": "UMNotat"},
    {"name": "UMTommerdrift", "appFeature": "Tømmerdrift",
     "indexFields": ["_headId", "_visibilityMode"]},
    {"name": "UMSkogbrann", "indexFields": ["_headId"]},
    {"name": "UMSporlogg", "appFeature": "Sporlogg"}]}})";

// Makes the header value with the same code that signs real requests, so it depends on the
// settings at the time of the call. It must run after the prefix and key are set.
std::string OqAuth() {
  http::Request request;
  if (!maptokens::AddOqAuthKey(request)) return "";
  return request.headers.Get("oqauth");
}

// The extent expected for a square with its lower left corner at x, y: the square and 200 on each
// side. Around(300'000, 6'700'000, 100) runs from x 299'800 to 300'300, a width of 500.
geometry::Extent Around(double x, double y, double side) {
  return {.Xmax = x + side + 200,
          .Xmin = x - 200,
          .Ymax = y + side + 200,
          .Ymin = y - 200,
          .SpatialReference = {.Wkid = 25833}};
}

pb::PBExtent PB(const geometry::Extent& extent) {
  pb::PBExtent pb;
  pb.set_xmax(extent.Xmax);
  pb.set_xmin(extent.Xmin);
  pb.set_ymax(extent.Ymax);
  pb.set_ymin(extent.Ymin);
  pb.set_wkid(extent.SpatialReference.Wkid);
  return pb;
}

// Compares the encoded bytes, so the coordinates must be exactly equal, and a field that PB leaves
// unset must be unset in the map too.
MATCHER_P(IsExtent, expected, "") {
  return arg.SerializeAsString() == PB(expected).SerializeAsString();
}

// The first layer of that name, or null. A name can occur twice, as in the map of all layers, and
// then the later one is not seen. The pointer is into the map given and must not outlive it.
const pb::PBMapViewModelLayer* Layer(const pb::PBMapViewModel& map, std::string_view name) {
  for (const auto& layer : map.featurelayers()) {
    if (layer.name() == name) return &layer;
  }
  return nullptr;
}

std::string Filter(const pb::PBMapViewModel& map, std::string_view name) {
  const pb::PBMapViewModelLayer* layer = Layer(map, name);
  // The marker keeps a missing layer apart from a layer without a filter, whose expression is
  // empty.
  return layer ? layer->definitionexpression() : "<no layer>";
}

int Count(const pb::PBMapViewModel& map, std::string_view name) {
  return static_cast<int>(std::ranges::count_if(
      map.featurelayers(), [&](const auto& layer) { return layer.name() == name; }));
}

// The order of the members matters. The settings need the registers, the species service needs the
// header made under those settings, and the app's configuration needs the addresses of both the
// token and the species service. Destruction runs the other way, so the app goes before the
// services it calls.
class MapModelsTest : public ::testing::Test {
 protected:
  MapModelsTest() {
    // The planner's configuration has the collections that the core syncs: these.
    app_.Update([](PlannerState& state) {
      // The configuration is shared, so it is copied, changed and put back as a new one; whoever
      // holds the old one keeps it unchanged.
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      *config->mutable_sync() = ParseJson<pb::Config>(kOrgConfig).value().sync();
      state.orgConfig = std::move(config);
    });
    tokens_.SetToken("ovragis", standin::Registers::kToken);
    // Farm 12, holding 5 of Oslo, a square of 100 m away from the jobs.
    registers_.AddParcel({.attributes = {{"kommunenr", "0301"},
                                         {"gardsnr", 12},
                                         {"bruksnr", 5},
                                         {"hovedteig", 1},
                                         {"hovedbruk_kommunenr", nullptr}},
                          .x = 400'000,
                          .y = 6'800'000});
    for (const char* name : {kPlanting, kClearing, kPoints, kNotes, kFire}) app_.Open(name);
    app_.Open(kTimber)->db().CreateAttributeIndexForFieldName("_headId").value();
    // This index lets the order map find the forest-fire forms of an order that has no timber.
    app_.Open(kFire)->db().CreateAttributeIndexForFieldName("_headId").value();
    app_.Put(kPlanting, "stand-1", {{"_parentGlobalId", "job-1"}},
             fixture::Rectangle({300'000, 6'700'000}, 100, 100));
    app_.Put(kTimber, "drift-1", {{"_headId", "h-1"}},
             fixture::Rectangle({310'000, 6'710'000}, 50, 50));
    // Order h-1 has both timber and a fire form, 20 km apart on each axis, so a map that framed
    // both would show at once. Order h-2 has only a fire form, for the fallback.
    app_.Put(kFire, "brann-1", {{"_headId", "h-1"}},
             fixture::Rectangle({330'000, 6'730'000}, 50, 50));
    app_.Put(kFire, "brann-2", {{"_headId", "h-2"}},
             fixture::Rectangle({320'000, 6'720'000}, 50, 50));
  }

  // The defaults name the parcel registered in the constructor. The municipality is given as 301
  // while the register holds "0301", so the lookup must cope with the missing zero.
  Result<pb::PBMapViewModel> Job(const std::string& id, const std::string& knr = "301",
                                 const std::string& filter = "") {
    return SkogkulturMapViewModel(app_.env(), app_.state(), id, knr, 12, 5, filter);
  }
  // No property is given, so nothing but the order's own features can decide the extent.
  Result<pb::PBMapViewModel> Order(const std::string& head_id) {
    return MapViewModel(app_.env(), app_.state(), head_id, "", 0, 0);
  }

  standin::Registers registers_;
  const ScopedSettings settings_{[this](Settings& s) {
    registers_.Configure(s);
    s.Servers.OqAuthPrefix = "hello";
    s.Servers.OqAuthKey = "6B6c316e";
  }};
  standin::MapTokenService tokens_;
  standin::SensitiveSpeciesService species_{OqAuth()};
  fixture::PlannerApp app_{
      {.org_config = kOrgConfig,
       .app_config =
           Sprintf(R"({"name": "Planner", "arcGisTokenUrl": "%s", "sensitivearter": "%s"})",
                   tokens_.url(), species_.DownloadUrl())}};
};

TEST_F(MapModelsTest, TheJobMapFramesTheJobOrItsPropertyAndShowsOnlyTheJob) {
  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, Job("job-1", "301", kPlanting));
  // The frame is that of the job's stand and not of the property, which is also given but lies 100
  // km away.
  EXPECT_THAT(map.extent(), IsExtent(Around(300'000, 6'700'000, 100)));
  ASSERT_EQ(map.graphics_size(), 1);
  EXPECT_THAT(map.graphics(0), ::testing::HasSubstr(R"("bnr":5)"));
  // A feature drawn on this map gets the reference that the layer filters ask for, and so shows up
  // in it.
  EXPECT_THAT(map.newfeaturedefaults(), ElementsAre(Pair("_parentGlobalId", "job-1")));

  // The organisation's own local layers are gone; the job's children are filtered to it, and of
  // its measures only the filter collection is shown.
  EXPECT_EQ(Count(map, kTimber), 0);
  // The organisation's layers hold this collection too. A count of one, with the reference as its
  // filter, means that their layer was dropped and the child layer added.
  EXPECT_EQ(Count(map, kPlanting), 1);
  EXPECT_EQ(Filter(map, kPlanting), "_parentGlobalId='job-1'");
  EXPECT_EQ(Count(map, kClearing), 0);
  // With a filter collection the points are narrowed twice: to the job, and to those whose
  // reference collection is 'sk' or the filter collection.
  EXPECT_EQ(Filter(map, kPoints),
            "_referenceCollection IN ('sk', 'UMPPlantingGeom') AND _parentGlobalId='job-1'");
  EXPECT_EQ(Filter(map, kNotes), "_parentGlobalId='job-1'");
  EXPECT_THAT(map.vectorlayers(), Not(IsEmpty()));

  // Without a filter every measure collection is shown, and the points are an ordinary child.
  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel all, Job("job-1"));
  EXPECT_EQ(Filter(all, kClearing), "_parentGlobalId='job-1'");
  EXPECT_EQ(Filter(all, kPoints), "_parentGlobalId='job-1'");

  // A job without features opens on its property; one without a property has no outlines.
  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel empty, Job("job-9"));
  // The job has no features, so the extent falls back to the parcel: its square of 100 with the
  // same margin of 200.
  EXPECT_THAT(empty.extent(), IsExtent(Around(400'000, 6'800'000, 100)));
  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel unknown, Job("job-9", ""));
  EXPECT_THAT(unknown.graphics(), IsEmpty());
  // With neither features nor a property there is nothing to frame, and the extent is left unset
  // rather than filled with zeros.
  EXPECT_FALSE(unknown.has_extent());
}

TEST_F(MapModelsTest, ValuesInFiltersAreQuotedAndIncludeAllKeepsTheLocalLayers) {
  // An id with three quotes in it. Each is doubled inside the outer pair, so the whole id stays
  // one value; undoubled, the value would end after the first letter.
  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel quoted, Job("o'hara', 'x"));
  EXPECT_EQ(Filter(quoted, kNotes), "_parentGlobalId='o''hara'', ''x'");

  // The constant goes in as the job id, so it also turns up as the value in the filters below.
  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel all, Job(kIncludeAllLayers));
  EXPECT_EQ(Count(all, kTimber), 1);
  // The organisation's layer of the measures is filtered by the index, and shows those visible to
  // all; the child layer beside it by the reference.
  ASSERT_EQ(Count(all, kPlanting), 2);
  // Filter reads the first of the two layers, the organisation's. Its collection indexes both the
  // reference and the visibility, which gives the two terms joined by OR.
  EXPECT_EQ(Filter(all, kPlanting),
            "_parentGlobalId IN ('includeAll') OR _visibilityMode IN ('always')");
  // The job's four child collections come last, in configured order, so the fourth from the end is
  // the planting layer. A layer added after the children would shift this index.
  EXPECT_EQ(all.featurelayers(all.featurelayers_size() - 4).definitionexpression(),
            "_parentGlobalId='includeAll'");

  // As the admin map asks for it: no job, no filters on the organisation's layers.
  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel none,
                       SkogkulturMapViewModel(app_.env(), app_.state()));
  EXPECT_FALSE(none.has_extent());
  EXPECT_THAT(none.graphics(), IsEmpty());
  // The plain comparison is the form of a child layer; a filter made from the index fields would
  // use IN.
  EXPECT_EQ(Filter(none, kPlanting), "_parentGlobalId=''");
}

TEST_F(MapModelsTest, AChildWhoseRendererNamesNoFieldGetsNoLayer) {
  // A copy of the layer's description, changed and handed to the sync service. The planner sees it
  // only after the sync below.
  featurelayer::FeatureLayerInfo notes = *app_.sync().Collection(kNotes)->Info().value();
  notes.DrawingInfo.Renderer.Field1.clear();
  app_.sync().SetLayer(kNotes, notes);
  ASSERT_OK(app_.Open(kNotes)->TriggerSync({}));
  // Makes sure that the change has arrived; otherwise the missing layer could have another cause.
  ASSERT_EQ(app_.state()->syncDbs->GetLayerInfo(kNotes).value()->DrawingInfo.Renderer.Field1, "");

  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, Job("job-1"));
  EXPECT_EQ(Count(map, kNotes), 0);
  // The other children keep their layers: one unusable renderer does not fail the map.
  EXPECT_EQ(Filter(map, kPoints), "_parentGlobalId='job-1'");
}

TEST_F(MapModelsTest, TheOrderMapFramesTheTimberOfTheOrderAndCarriesTheUsersSettings) {
  // Set before the map is built, since the value is written into the layers at that time.
  ASSERT_TRUE(SetMinScaleOverride(app_.env(), app_.state(), 5000).Success);
  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, Order("h-1"));
  // Only the timber is framed, although the fire form of the same order lies 20 km off.
  EXPECT_THAT(map.extent(), IsExtent(Around(310'000, 6'710'000, 50)));
  EXPECT_THAT(map.newfeaturedefaults(), ElementsAre(Pair("_headId", "h-1")));
  EXPECT_EQ(Filter(map, kTimber), "_headId IN ('h-1') OR _visibilityMode IN ('always')");
  // The collection indexes the visibility but not the head id, and gets no filter: the visibility
  // term comes only together with the id term.
  EXPECT_EQ(Filter(map, kPlanting), "");
  EXPECT_EQ(map.gpstrackingcollection(), "UMSporlogg");
  ASSERT_EQ(map.createfeaturefromidentify_size(), 1);
  EXPECT_EQ(map.freehandpointdistance(), kDefaultFreehandPointsDistance);
  ASSERT_EQ(map.vectorlayers_size(), 1);
  // The one override reaches both the vector and the WMTS layers.
  EXPECT_EQ(map.vectorlayers(0).minscale(), 5000);
  EXPECT_EQ(map.wmtslayers(0).minscale(), 5000);

  // Without the order's timber, the features of any collection that indexes the head id.
  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel fire, Order("h-2"));
  // The order has no timber, so its fire form is framed, found through the head id that its
  // collection indexes.
  EXPECT_THAT(fire.extent(), IsExtent(Around(320'000, 6'720'000, 50)));
}

TEST_F(MapModelsTest, TheOrderMapShowsTheContractorsPositionsWhileSharingIsOn) {
  constexpr char kPositions[] = "UMEntreprenorPosisjon";
  auto client = std::make_shared<standin::InMemoryPlannerClient>();
  model::OrderNumBundle bundle;
  bundle.ServiceOrderID = "so-1";
  // Ties the order's head id to a service order id. The positions are filtered by the latter, so
  // without the bundle there would be no so-1 to expect.
  client->PutBundle("h-1", bundle);
  app_.Update([&](PlannerState& state) {
    auto config = std::make_shared<pb::Config>(*state.orgConfig);
    pb::ConfigSyncCollection* positions = config->mutable_sync()->add_collections();
    positions->set_name(kPositions);
    positions->set_appfeature("ContractorPoints");
    state.orgConfig = std::move(config);
    state.sdClient = client;
  });
  ASSERT_OK_AND_ASSIGN(pb::PBMapViewModel map, Order("h-1"));
  // The collection is configured and the service order known, yet there is no layer: the switch
  // alone decides. This is why it is added in a second step.
  EXPECT_EQ(Count(map, kPositions), 0);

  app_.Update([](PlannerState& state) {
    auto config = std::make_shared<pb::Config>(*state.orgConfig);
    pb::ConfigFeatureSwitch* sharing = config->add_featureswitches();
    sharing->set_feature("contractorPositionPlannerSharing");
    sharing->set_enabled(true);
    state.orgConfig = std::move(config);
  });
  ASSERT_OK_AND_ASSIGN(map, Order("h-1"));
  ASSERT_EQ(Count(map, kPositions), 1);
  EXPECT_EQ(Layer(map, kPositions)->alias(), "Entreprenørposisjon");
  // Both conditions must hold: a position belongs to this service order, and is itself marked as
  // visible to the planner.
  EXPECT_EQ(Filter(map, kPositions), "_serviceOrderId='so-1' AND visibleForPlanner_Boolean=1");
}

TEST_F(MapModelsTest, TheMapOfAllOrdersOpensOnTheBuiltInSquareForOneOrganisation) {
  // The same map built twice, with the organisation's number set as the one for the square and
  // then with a number that is not its own. The settings are put back at the end of each round.
  for (const bool configured : {true, false}) {
    const ScopedSettings square([&](Settings& s) {
      s.Planner.DefaultExtentOrgNum = configured ? companies::Ulvmark().orgnum() : "999999999";
    });
    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, Order(""));
    // Without an order there is no head id to give a new feature, so it is made visible on all
    // maps instead.
    EXPECT_THAT(map.newfeaturedefaults(), ElementsAre(Pair("_visibilityMode", "always")));
    // Local layers go, but for those to which features are added.
    EXPECT_EQ(Count(map, kTimber), 1);
    EXPECT_EQ(Count(map, kPlanting), 0);
    EXPECT_EQ(Filter(map, kTimber), "");
    if (configured) {
      // A square of 6 km with its centre at 290'000, 6'700'000.
      EXPECT_THAT(map.extent(), IsExtent(geometry::Extent{.Xmax = 293'000,
                                                          .Xmin = 287'000,
                                                          .Ymax = 6'703'000,
                                                          .Ymin = 6'697'000,
                                                          .SpatialReference = {.Wkid = 25833}}));
    } else {
      EXPECT_FALSE(map.has_extent());
    }
  }
}

TEST_F(MapModelsTest, BothMapsBuiltTwiceHaveOneSensitiveSpeciesLayer) {
  // Comes before the maps, so that there is species data for them to show.
  const BoolResult downloaded = DownloadSensitiveArter(
      app_.env(), app_.state(), std::string(standin::SensitiveSpeciesService::kUser),
      std::string(standin::SensitiveSpeciesService::kPassword));
  ASSERT_TRUE(downloaded.Success) << downloaded.Failure;
  // The second round is the real check: a build that added its layer to a list shared between
  // builds would give a count of 2 there.
  for (int i = 0; i < 2; ++i) {
    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel job, Job(kIncludeAllLayers));
    EXPECT_EQ(Count(job, kSensitiveArterCollection), 1) << i;
    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel order, Order("h-1"));
    EXPECT_EQ(Count(order, kSensitiveArterCollection), 1) << i;
  }
}

TEST_F(MapModelsTest, TheEncodedFormsDecodeOrFailWithTheirText) {
  const ByteResult job =
      MapViewModelSK_PBMapViewModel(app_.env(), app_.state(), "job-1", "301", 12, 5, "");
  ASSERT_EQ(job.Failure, "");
  ASSERT_OK_AND_ASSIGN(const auto decoded, wire::Decode<pb::PBMapViewModel>(job.Bytes));
  EXPECT_EQ(Filter(decoded, kNotes), "_parentGlobalId='job-1'");
  EXPECT_EQ(MapViewModelIO_PBMapViewModel(app_.env(), app_.state(), "h-1", "", 0, 0).Failure, "");

  // From here on the state has no configuration, so the calls that should succeed had to come
  // first.
  app_.Update([](PlannerState& state) { state.orgConfig = nullptr; });
  EXPECT_EQ(MapViewModelSK_PBMapViewModel(app_.env(), app_.state(), "", "", 0, 0, "").Failure,
            "Innlasting av kartmodell feilet. missing org config");
  EXPECT_EQ(MapViewModelIO_PBMapViewModel(app_.env(), app_.state(), "", "", 0, 0).Failure,
            "Innlasting av kartmodell feilet. missing org config");
  // An empty configuration gets past the check for a missing one and fails later, on the job
  // collection that it lacks; the two cases have different texts.
  app_.Update([](PlannerState& state) { state.orgConfig = std::make_shared<pb::Config>(); });
  EXPECT_EQ(MapViewModelSK_PBMapViewModel(app_.env(), app_.state(), "", "", 0, 0, "").Failure,
            "Innlasting av kartmodell feilet. skogkultur missing in config");
}

}  // namespace
}  // namespace ovra::planner
