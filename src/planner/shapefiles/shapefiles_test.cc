/*
 * Checks the export of stored features to zipped shapefiles and the way back from a zip to
 * features, against a test GDAL service that records its requests. The fixture fills two
 * collections with rows that match by head id, by parent id or by both, so a test can tell from
 * the files and the request counts which rows were picked and whether anything was sent. The later
 * tests cover an unreachable or failing service, broken zips, the fallback address from the
 * settings and a state without databases.
 */
#include "planner/shapefiles/shapefiles.h"

#include <gmock/gmock.h>

#include "base/archive/zip.h"
#include "base/settings/settings.h"
#include "base/value/json.h"
#include "model/stored/convert.h"
#include "testing/check/check.h"
#include "testing/gdal_service/gdal_service.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

using standin::Fault;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr char kHarvest[] = "UMPTommerdrift";
constexpr char kPoints[] = "UMRegistreringerPunkt";

// The word "none" leaves the gdalServerURL key out of the configuration, which is a different case
// from a key with an empty text. The default-address test covers both.
fixture::PlannerAppOptions WithGdal(const std::string& url) {
  return {.app_config = url == "none" ? R"({"name": "Planner"})"
                                      : R"({"name": "Planner", "gdalServerURL": ")" + url + "\"}"};
}

class ShapefilesTest : public ::testing::Test {
 protected:
  explicit ShapefilesTest(bool configured = true)
      : app_(WithGdal(configured ? gdal_.url() : "none")) {
    // An export can be asked for by head id or by parent id, so both collections get an index on
    // both fields.
    for (const char* collection : {kHarvest, kPoints}) {
      EXPECT_OK(app_.Open(collection)->db().CreateAttributeIndexForFieldName("_headId"));
      EXPECT_OK(app_.Open(collection)->db().CreateAttributeIndexForFieldName("_parentGlobalId"));
    }
    // This row carries both ids and so turns up in either export. Of the points, "punkt" and
    // "uten" match only the head id and "barn" only the parent.
    app_.Put(kHarvest, "flate", {{"_headId", "h-1"}, {"_parentGlobalId", "job"}},
             fixture::Rectangle(fixture::kStandCorner, 100, 50));
    app_.Put(kPoints, "punkt", {{"_headId", "h-1"}, {"tema", "Hogst"}},
             geometry::Geometry(geometry::Point{300'010, 6'700'020}));
    app_.Put(kPoints, "uten", {{"_headId", "h-1"}});  // No geometry: left out.
    app_.Put(kPoints, "barn", {{"_parentGlobalId", "job"}},
             geometry::Geometry(geometry::Point{300'030, 6'700'040}));
  }
  size_t Conversions() { return gdal_.server().RequestCount("POST /geojson2shape"); }

  // Must stay declared before app_: members are initialised in declaration order, and the
  // constructor reads gdal_.url() to configure the app.
  standin::GdalService gdal_;
  fixture::PlannerApp app_;
};

TEST_F(ShapefilesTest, ExportsOneShapefilePerCollectionAndReadsItBack) {
  // The last argument picks the field that the id is matched with: false for _headId, true for
  // _parentGlobalId.
  ASSERT_OK_AND_ASSIGN(const pb::PBShapefiles by_head,
                       GetShapefiles(app_.env(), app_.state(), "h-1", false));
  ASSERT_EQ(by_head.shapefiles_size(), 2);
  EXPECT_EQ(by_head.shapefiles(0).filename(), "UMPTommerdrift.zip");
  EXPECT_EQ(by_head.shapefiles(1).filename(), "UMRegistreringerPunkt.zip");
  const auto requests = gdal_.server().Requests("POST /geojson2shape");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_THAT(requests[0].url, HasSubstr("filename=UMPTommerdrift&source_epsg=25833"));

  // The points' shapefile comes back as the one point with geometry, as it went out.
  const ByteResult read =
      ConvertShapeFilesToFeatures(app_.env(), app_.state(), by_head.shapefiles(1).data());
  ASSERT_EQ(read.Failure, "");
  ASSERT_OK_AND_ASSIGN(const auto points, ParseJson<gdalclient::FeatureCollection>(read.Bytes));
  // Two points have the head id "h-1", but "uten" has no geometry, so one feature remains.
  ASSERT_EQ(points.Features.size(), 1u);
  EXPECT_EQ(points.GeometryType, "esriGeometryPoint");
  EXPECT_EQ(points.Features[0].Attributes.at("_globalId").String(), "punkt");
  EXPECT_EQ(points.Features[0].Attributes.at("tema").String(), "Hogst");
  EXPECT_EQ(points.Features[0].Geometry->X, 300'010);
  EXPECT_EQ(points.Features[0].Geometry->Y, 6'700'020);
  // Source and target reference system are the same here, which is why the coordinates above can
  // be compared exactly.
  EXPECT_THAT(gdal_.server().Requests("POST /shape2esri")[0].url,
              HasSubstr("source_epsg=25833&target_epsg=25833"));

  const ByteResult area =
      ConvertShapeFilesToFeatures(app_.env(), app_.state(), by_head.shapefiles(0).data());
  ASSERT_OK_AND_ASSIGN(const auto areas, ParseJson<gdalclient::FeatureCollection>(area.Bytes));
  ASSERT_EQ(areas.Features.size(), 1u);
  // The expected rings come from the stored row, converted in the same way as an export would see
  // it, so ring order and closing point must survive the round trip too.
  EXPECT_EQ(areas.Features[0].Geometry->Rings, app_.Feature(kHarvest, "flate")
                                                   .and_then([](const model::DBFeature& row) {
                                                     return model::ToAgsAnyGeometry(row, false);
                                                   })
                                                   ->Rings);

  // By parent the same id space gives another export; the encoded form holds the same.
  ASSERT_OK_AND_ASSIGN(const pb::PBShapefiles by_parent,
                       GetShapefiles(app_.env(), app_.state(), "job", true));
  ASSERT_EQ(by_parent.shapefiles_size(), 2);
  const ByteResult encoded = GetShapefiles_PBShapefiles(app_.env(), app_.state(), "job", true);
  pb::PBShapefiles decoded;
  ASSERT_TRUE(decoded.ParseFromString(encoded.Bytes));
  EXPECT_EQ(decoded.shapefiles(1).filename(), "UMRegistreringerPunkt.zip");
}

TEST_F(ShapefilesTest, NoMatchAsksForNoConversion) {
  ASSERT_OK_AND_ASSIGN(const pb::PBShapefiles none,
                       GetShapefiles(app_.env(), app_.state(), "h-404", false));
  EXPECT_EQ(none.shapefiles_size(), 0);
  // The service is pinged before the search, so even an export that finds nothing costs one health
  // check.
  EXPECT_EQ(gdal_.server().RequestCount("GET /_healthz"), 1u);
  EXPECT_EQ(Conversions(), 0u);
}

TEST_F(ShapefilesTest, FailuresAnswerNoPartialResult) {
  // The service down: nothing is read or sent.
  gdal_.server().Inject(Fault::WithStatus(503).On("/_healthz"));
  const std::string ping = Sprintf("klarte ikke pinge gdal server %v: ", gdal_.url());
  EXPECT_THAT(GetShapefiles_PBShapefiles(app_.env(), app_.state(), "h-1", false).Failure,
              StartsWith("Klarte ikke hente shapefile. " + ping));
  // "PK" is no zip either, yet the error is about the ping: the service is checked before the
  // bytes are looked at.
  EXPECT_THAT(ConvertShapeFilesToFeatures(app_.env(), app_.state(), "PK").Failure,
              StartsWith("Klarte ikke konvertere shapefile til features. " + ping));
  EXPECT_EQ(Conversions(), 0u);
  gdal_.server().ClearFaults();

  // The second collection fails: so does the export.
  gdal_.server().Inject(Fault::WithStatus(500, "boom").On("/geojson2shape").After(1));
  EXPECT_THAT(GetShapefiles(app_.env(), app_.state(), "h-1", false),
              FailsWith("unable to convert features to shapefile: server returned status: 500"));
  gdal_.server().ClearFaults();

  const std::string zip = archive::WriteZip({{{"a.geojson", R"({"features": [])"}}}).value();
  // A status of 200 is not enough: the body has to decode as Esri JSON, or the conversion fails.
  gdal_.server().Inject(Fault::WithResponse(http::TextResponse(200, "<html>")).On("/shape2esri"));
  EXPECT_THAT(ConvertShapeFilesToFeatures(app_.env(), app_.state(), zip).Failure,
              HasSubstr("error decoding Esri JSON"));
  gdal_.server().ClearFaults();

  // Empty, random and cut bytes are refused before they are sent.
  const std::string good = archive::WriteZip({{{"a.geojson", R"({"features": []})"}}}).value();
  // The length 7 is given because the bytes hold a zero, at which a plain C string would end.
  // Cutting the good archive in half loses its tail, where a zip keeps its central directory.
  for (const std::string& bytes : {std::string(), std::string("\x50\x4b\x03\x04\xff\x00\x13", 7),
                                   good.substr(0, good.size() / 2)}) {
    EXPECT_THAT(ConvertShapeFilesToFeatures(app_.env(), app_.state(), bytes).Failure,
                StartsWith("Klarte ikke konvertere shapefile til features. invalid zip file"));
  }
  // The one request is the "<html>" case above; the three refused inputs added none.
  EXPECT_EQ(gdal_.server().RequestCount("POST /shape2esri"), 1u);
  // A collection without features is a valid input, not a failure.
  const ByteResult empty = ConvertShapeFilesToFeatures(app_.env(), app_.state(), good);
  EXPECT_EQ(empty.Failure, "");
}

class DefaultAddressTest : public ShapefilesTest {
 protected:
  DefaultAddressTest() : ShapefilesTest(false) {}
};

TEST_F(DefaultAddressTest, AnAbsentOrEmptyAddressUsesTheSetting) {
  const ScopedSettings settings([&](Settings& s) { s.Planner.GdalServer = gdal_.url(); });
  ASSERT_OK(GetShapefiles(app_.env(), app_.state(), "h-1", false));
  // The configuration is replaced by a changed copy instead of being edited in place, so other
  // holders of the old pointer don't see the change.
  app_.Update([](PlannerState& state) {
    auto config = std::make_shared<appconfig::Config>(*state.appConfig);
    config->GdalServerURL = "";
    state.appConfig = std::move(config);
  });
  ASSERT_OK(convertShapeFilesToFeatures(app_.env(), app_.state(),
                                        archive::WriteZip({{{"a.geojson", "{}"}}}).value()));
  // One ping from each of the two calls, which shows that both the absent and the empty address
  // led to the service named in the setting.
  EXPECT_EQ(gdal_.server().RequestCount("GET /_healthz"), 2u);
}

TEST(ShapefilesEmptyStateTest, FailsClearly) {
  standin::GdalService gdal;
  // The empty state has no configuration to give an address, so the setting supplies it and the
  // error that remains is the one about the databases.
  const ScopedSettings settings([&](Settings& s) { s.Planner.GdalServer = gdal.url(); });
  PlannerEnv env(nullptr);
  const auto empty = std::make_shared<PlannerState>();
  EXPECT_EQ(GetShapefiles_PBShapefiles(env, empty, "h-1", false).Failure,
            "Klarte ikke hente shapefile. klarte ikke hente shapefile: no sync databases");
  EXPECT_EQ(gdal.server().RequestCount("POST /geojson2shape"), 0u);
}

}  // namespace
}  // namespace ovra::planner
