/*
 * Runs FloodFillIdentify against a fake forest-plan service whose address the fixture puts into
 * the settings. A test draws coloured rectangles around the click point, calls Do and checks the
 * traced outline, the attributes, the requests or the log. State carries over between calls in one
 * test: a window that was widened stays wide for the next Do, and stands added later join those
 * already there. Faults injected into the server and errors set in FakeVolumes bring about the
 * failing paths.
 */
#include "geo/floodfill/identify.h"

#include "base/http/client.h"
#include "base/image/codec.h"
#include "base/settings/settings.h"
#include "geo/geometry/containment.h"
#include "geo/geometry/measure.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/forestplan/forest_plan_service.h"

namespace ovra::floodfill {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr double kX = 300000, kY = 6700000;
constexpr image::Rgba kOtherColour = {200, 180, 0, 255};

// Takes offsets in metres from the click point. The fixture's window shows 200 m on 400 pixels, so
// 1 m is 2 pixels.
geometry::Bounds Around(double west, double south, double east, double north) {
  return {kX + west, kY + south, kX + east, kY + north};
}

// Keeps the polygons of the latest lookup, so that a test can compare them with the outline in the
// response. Replacing `answer` between two calls of Do turns the lookup into a failure.
struct FakeVolumes : AdditionalAttributesAdder {
  Result<ValueMap> LookupSr16VolumesForFeatures(const Context&,
                                                const geometry::PolygonGeometries& in) override {
    asked = in;
    return answer;
  }
  geometry::PolygonGeometries asked;
  Result<ValueMap> answer = ValueMap{{"Volum", 310.5}, {"Alder", 90.0}};
};

struct NameCollector : ArtifactSaver {
  void Save(std::string_view name, const std::function<image::Image()>& render) override {
    // The picture is drawn here, inside Save, because the callback must not be called after Save
    // has returned.
    if (render().width() > 0) names.emplace_back(name);
  }
  std::vector<std::string> names;
};

class FloodFillTest : public ::testing::Test {
 protected:
  standin::ForestPlanService service_;
  // Members are built from top to bottom, so service_ must stand above this line, which reads its
  // address, and web_ above job_, which keeps a reference to it.
  ScopedSettings settings_{[this](Settings& s) { s.Maps.ForestPlanWms = service_.url(); }};
  http::Client web_;
  FakeVolumes volumes_;
  fixture::LogCapture log_;
  FloodFillIdentify job_{
      .ClickPoint = {.X = kX, .Y = kY, .SpatialReference = {25833}},
      .Window = {.Xmax = kX + 100, .Xmin = kX - 100, .Ymax = kY + 100, .Ymin = kY - 100},
      .ImageSize = 400,
      .WebClient = web_};
};

// The stand is 140 by 110 m with a hole of 20 by 20 m: 15400 - 400 = 15000 square metres, the same
// as its arealm2. The speck is half a metre wide, one pixel, and must not add a third ring.
TEST_F(FloodFillTest, TracesAStandWithAHoleAndGathersItsAttributes) {
  service_.AddStand({.area = Around(-90, -90, 90, 90), .colour = kOtherColour});
  service_.AddStand({.area = Around(-60, -40, 80, 70),
                     .info = {{"arealm2", "15000"}, {"alder", "85"}, {"ms:kommune", "Åmot"}}});
  service_.AddStand({.area = Around(20, 20, 40, 40), .colour = kOtherColour});
  service_.AddStand({.area = Around(-30, -20, -29.5, -19.5), .colour = kOtherColour});  // a speck
  NameCollector saver;
  job_.Saver = &saver;
  job_.AttributesAdder = &volumes_;

  ASSERT_OK_AND_ASSIGN(const auto response, job_.Do());
  const agsidentify::AgsIdentifyResult& hit = response.value().Results.at(0);
  const geometry::PolygonGeometry stand{.Rings = *hit.Geometry->Rings, .SpatialReference = {25833}};
  ASSERT_EQ(stand.Rings.size(), 2U);
  // ArcGIS order: the outline runs clockwise and comes first, the hole runs counter-clockwise.
  EXPECT_FALSE(geometry::IsPathCounterClockWise(stand.Rings[0]));
  EXPECT_TRUE(geometry::IsPathCounterClockWise(stand.Rings[1]));
  EXPECT_NEAR(*geometry::PolygonCalcArea(stand), 15000, 300);
  const geometry::Extent extent = *geometry::ExtentForCoordinateList(stand.Rings, 0);
  EXPECT_NEAR(extent.Xmin, kX - 60, 1);
  EXPECT_NEAR(extent.Ymax, kY + 70, 1);

  EXPECT_EQ(hit.Geometry->SpatialReference->Wkid, 25833);
  EXPECT_THAT(volumes_.asked, ElementsAre(stand));
  EXPECT_EQ(hit.Attributes.size(), 14U);
  EXPECT_EQ(hit.Attributes.at("Kommune"), "Åmot");
  // Both sources give this attribute, 85 from the forest-plan service and 90.0 from the volumes,
  // and the volumes win.
  EXPECT_EQ(hit.Attributes.at("Alder"), 90.0);
  EXPECT_THAT(log_.Text(), Not(HasSubstr("differs by more than")));
  EXPECT_THAT(saver.names, ElementsAre("1_orig.png", "2_filled.png", "4_edges.png", "5_cleaned.png",
                                       "6_outer.png", "7_hull.png"));
  EXPECT_EQ(service_.server().Requests().at(0).url,
            "/cgi-bin/skogbruksplan?SERVICE=WMS&REQUEST=GetMap&FORMAT=image/png&BGCOLOR=0xFFFFFF"
            "&TRANSPARENT=FALSE&VERSION=1.3.0&CRS=EPSG:25833&EXCEPTION=blank&BBOX=299900.000,"
            "6699900.000,300100.000,6700100.000&WIDTH=400&HEIGHT=400&Layers=hogstklasser");
}

TEST_F(FloodFillTest, BackgroundAndBorderLinesAreNoStand) {
  EXPECT_FALSE(job_.Do().value());
  service_.AddStand({.area = Around(-5, -5, 5, 5), .colour = {0, 0, 0, 255}});
  EXPECT_FALSE(job_.Do().value());
  // One map request for each Do: without a stand, nothing is asked about its attributes.
  EXPECT_EQ(service_.server().RequestCount(), 2U);
}

// The first stand reaches 150 m west, beyond the window's 100 m but within the doubled 200 m. It
// covers 170 by 40 m, or 6800 square metres, far from the stated 1000, hence the warning.
TEST_F(FloodFillTest, WidensTheWindowOnce) {
  service_.AddStand({.area = Around(-150, -20, 20, 20), .info = {{"arealm2", "1000"}}});
  EXPECT_TRUE(job_.Do().value());
  EXPECT_EQ(job_.Window.Xmin, kX - 200);
  EXPECT_THAT(log_.Text(), HasSubstr("WARN Flood-filled area differs by more than 2% from"));

  // Starts from the window already widened to 200 m. Doubling gives 400 m, still short of 900, and
  // the window keeps that size after the error.
  service_.AddStand({.area = Around(-900, -20, 20, 20)});
  EXPECT_TRUE(job_.Do().error().Is(kOutOfBounds));
  EXPECT_EQ(job_.Window.Xmin, kX - 400);
}

TEST_F(FloodFillTest, FailsOnAnUnusableMap) {
  const std::string too_small = image::EncodePng(image::Image(40, 400, kOtherColour)).value();
  const std::pair<http::Response, const char*> kCases[] = {
      {{.status = 500}, "skogbruksplan returned status code 500"},
      {{.body = "<ServiceExceptionReport/>"}, ""},
      {{.body = too_small}, "an image of 40x400 pixels, expected 400x400"},
  };
  for (const auto& [response, error] : kCases) {
    // The fault is used up by one request, so each case spoils just the map that its own Do asks
    // for.
    service_.server().Inject(standin::Fault::WithResponse(response).Once());
    EXPECT_THAT(job_.Do(), FailsWith(error));
  }
}

TEST_F(FloodFillTest, AttributesThatCannotBeHadAreLeftOut) {
  service_.AddStand({.area = Around(-20, -20, 20, 20), .info = {{"alder", "<broken"}}});
  job_.AttributesAdder = &volumes_;
  // The stand's own attributes are lost with the broken answer, and what remains is exactly what
  // the volume lookup gave.
  EXPECT_EQ(job_.Do()->value().Results.at(0).Attributes, *volumes_.answer);

  volumes_.answer = std::unexpected(Errorf("down"));
  // With both sources failing there is still a result with its outline, only without attributes.
  EXPECT_EQ(job_.Do()->value().Results.at(0).Attributes, ValueMap());
  EXPECT_THAT(log_.Text(), HasSubstr("ERROR Unable to fetch sr16 volumes: down"));

  service_.server().Inject(standin::Fault::WithStatus(404));
  // Called directly, GetFeature returns the error that Do would log and pass over.
  EXPECT_THAT(job_.GetFeature(), FailsWith("got status 404 Not Found from Aldersklasseriskog"));
}

}  // namespace
}  // namespace ovra::floodfill
