/*
 * Runs the converter against a local HTTP server that answers with canned conversions, and the
 * feature-to-GeoJSON step on its own. The fixture registers the normal answers; a test then reads
 * the recorded requests to see what was sent, or injects a fault that replaces the next answer.
 * Both sides of a failure are covered: input refused before any request, and answers that arrive
 * but carry no conversion.
 */
#include "services/gdalclient/client.h"

#include "base/archive/zip.h"
#include "services/gdalclient/esri_geojson.h"
#include "testing/check/check.h"
#include "testing/http/server.h"

namespace ovra::gdalclient {
namespace {

using geometry::AnyGeometry;
using standin::Fault;
using ::testing::ElementsAre;
using ::testing::SizeIs;

// One closed ring, its first point repeated at the end, so the same list is valid as polygon rings
// and as polyline paths.
const geometry::PointLists kTriangle = {{{1, 1}, {1, 2}, {2, 2}, {1, 1}}};

// The features cover the typed geometries, the untyped one in each of its readings, and a feature
// with attributes alone. Results are checked by position, so the order of this list matters.
TEST(EsriGeoJson, ConvertsEveryKindOfFeature) {
  const model::Features features = {
      model::PointFeature{{{"_globalId", "p"}, {"height", 12.5}}, {.X = 3, .Y = 4}},
      model::PolylineFeature{{{"_globalId", 7}}, {.Paths = kTriangle}},
      model::PolygonFeature{{}, {.Rings = kTriangle}},
      model::AnyFeature{.Geometry = AnyGeometry{.Rings = kTriangle, .Paths = kTriangle}},
      model::AnyFeature{.Geometry = AnyGeometry{.Paths = kTriangle}},
      model::AnyFeature{.Geometry = AnyGeometry{.X = 3, .Y = 4}},
      model::AttributeFeature{{{"name", "Lia"}}},
  };
  ASSERT_OK_AND_ASSIGN(const auto converted, NewGeoJsonFromEsriFeatures(features));
  std::vector<std::string_view> kinds;
  for (const auto& feature : converted) {
    kinds.push_back(feature.geometry ? feature.geometry->TypeName() : "none");
  }
  // The fourth feature has both rings and paths, and the rings win. The last has no geometry and
  // still comes through as a feature.
  ASSERT_THAT(kinds, ElementsAre("Point", "MultiLineString", "MultiPolygon", "MultiPolygon",
                                 "MultiLineString", "Point", "none"));
  EXPECT_EQ(converted[0].id, "p");
  EXPECT_EQ(converted[0].geometry, geometry::Geometry(geometry::Point{3, 4}));
  // The "_globalId" of this feature is the number 7, not a text, so a UUID takes its place: 32 hex
  // digits and 4 hyphens make 36 characters.
  EXPECT_THAT(converted[1].id, SizeIs(36));
  // The third feature has no "_globalId" at all. Two generated ids must differ.
  EXPECT_NE(converted[1].id, converted[2].id);
  EXPECT_EQ(converted[6].properties, features[6].GetAttributes());
}

// Members are built in the order they are declared: the client needs the address of a server that
// already exists, and the routes are added once the archive bytes are ready.
class GdalClientTest : public ::testing::Test {
 protected:
  GdalClientTest() {
    server_.Route("GET /_healthz", http::TextResponse(200, "ok"));
    server_.Route("POST /geojson2shape", http::Response{.body = zip_});
    server_.Route("POST /shape2esri", http::JsonResponse(200, R"({
        "geometryType": "esriGeometryPoint",
        "features": [{"attributes": {"NAVN": "Velte"}, "geometry": {"x": 3, "y": 4}}]})"));
  }

  // A real archive with one small entry, because the client lists the content both of what it
  // uploads and of what it receives.
  const std::string zip_ = archive::WriteZip({{{"a.shp", "shapes"}}}).value();
  standin::HttpServer server_;
  HTTPClient client_{server_.url()};
};

TEST_F(GdalClientTest, ExportsUnderAFileNameThatSurvivesTheQuery) {
  const model::Features features = {model::PointFeature{{{"_globalId", "p"}}, {.X = 3, .Y = 4}}};
  // The name holds the characters that could break a query: a space, "&", "/", "+", "=" and a
  // letter outside ASCII.
  EXPECT_EQ(client_.ConvertFeaturesToShapefile({}, features, "Li & Ås 1/2+3=5", 25833), zip_);
  // No code is given here, so the second request has to carry 4326.
  EXPECT_EQ(client_.ConvertGeoJsonToShapefile({}, {}, "tom"), zip_);

  const std::vector<http::Request> requests = server_.Requests();
  // "Å" is two bytes in UTF-8 and becomes %C3%85. With "&" left bare, the name would end after "Li
  // ".
  EXPECT_EQ(requests[0].url,
            "/geojson2shape?filename=Li%20%26%20%C3%85s%201%2F2%2B3%3D5&source_epsg=25833");
  EXPECT_EQ(requests[0].headers.Get("Content-Type"), "application/json");
  ASSERT_OK_AND_ASSIGN(const Value expected,
                       ParseJson(R"({"type": "FeatureCollection", "features": [
      {"type": "Feature", "id": "p", "geometry": {"type": "Point", "coordinates": [3, 4]},
       "properties": {"_globalId": "p"}}]})"));
  // Compared as parsed values, so the order of the keys does not matter.
  EXPECT_EQ(ParseJson(requests[0].body), expected);
  EXPECT_EQ(requests[1].url, "/geojson2shape?filename=tom&source_epsg=4326");
  // Compared as text: an empty collection must be written as "[]", not as null or left out.
  EXPECT_EQ(requests[1].body, R"({"type":"FeatureCollection","features":[]})");
}

TEST_F(GdalClientTest, ImportsAnArchive) {
  ASSERT_OK_AND_ASSIGN(const auto imported, client_.ConvertShapefileToEsri({}, zip_, 25832, 25833));
  ASSERT_THAT(imported.Features, SizeIs(1));
  EXPECT_EQ(imported.Features[0].Attributes.at("NAVN"), Value("Velte"));
  EXPECT_EQ(imported.Features[0].Geometry.value().Y, 4);

  const http::Request request = server_.Requests().at(0);
  // The source code comes before the target; swapped, the service would be asked for the opposite
  // conversion.
  EXPECT_EQ(request.url, "/shape2esri?source_epsg=25832&target_epsg=25833");
  EXPECT_EQ(request.headers.Get("Content-Type"), "application/zip");
  EXPECT_EQ(request.body, zip_);
}

TEST_F(GdalClientTest, SendsNothingThatCannotBeConverted) {
  EXPECT_THAT(client_.ConvertShapefileToEsri({}, "a lone shp file", 1, 2),
              FailsWith("invalid zip file: error validating zip file: "));
  // A ring of a single point encloses nothing and cannot become a polygon.
  const model::Features broken = {model::PolygonFeature{{}, {.Rings = {{{1, 1}}}}}};
  EXPECT_THAT(client_.ConvertFeaturesToShapefile({}, broken, "a", 25833),
              FailsWith("esri features to geojson: unable to convert polygon to geom: "));
  // Both calls above must fail on the client's side, without a request.
  EXPECT_EQ(server_.RequestCount(), 0);
}

TEST_F(GdalClientTest, NamesEachFailureOfTheService) {
  // The second case passes the status check and fails only when its body is parsed. The last two
  // differ in whether the answer had begun before the connection ended.
  const std::pair<Fault, std::string> cases[] = {
      {Fault::WithStatus(500), "server returned status: 500 Internal Server Error"},
      {Fault::WithStatus(200, "<html>"), "error decoding Esri JSON: "},
      {Fault::CutShort(), "error reading response body: "},
      {Fault::Drop(), "error making POST request: "},
  };
  for (const auto& [fault, error] : cases) {
    // Each fault is used up by one request, so a case cannot leak into the next.
    server_.Inject(fault.Once());
    EXPECT_THAT(client_.ConvertShapefileToEsri({}, zip_, 1, 2), FailsWith(error));
  }
  // Cancelled before the call, so the outcome does not depend on timing.
  const CancelContext cancelled;
  cancelled.Cancel();
  EXPECT_THAT(client_.ConvertGeoJsonToShapefile(cancelled, {}, "a"), FailsWith("context canceled"));

  EXPECT_OK(client_.Ping({}));
  server_.Inject(Fault::WithStatus(204));
  EXPECT_THAT(client_.Ping({}), FailsWith("unexpected status code 204"));
  // The address makes the URL "no address/_healthz", which is rejected as a request, unlike a
  // server that cannot be reached.
  EXPECT_THAT(HTTPClient("no address").Ping({}), FailsWith("could not create ping request: "));
}

// A success that carries no archive or no feature set is no conversion: the user would save an
// empty file, or import nothing and be told it went well.
TEST_F(GdalClientTest, AnAnswerWithoutContentIsNoConversion) {
  // The expected prefix is shared by the parse error and the missing-list error, so it holds
  // whichever of the two checks stops a body.
  for (const char* body : {"", "null", "{}", "[]", R"({"features": null})"}) {
    server_.Inject(Fault::WithStatus(200, body).Once());
    EXPECT_THAT(client_.ConvertShapefileToEsri({}, zip_, 1, 2),
                FailsWith("error decoding Esri JSON: "))
        << body;
  }
  // The counterpart: a list that is present but empty is a successful import of nothing.
  server_.Inject(Fault::WithStatus(200, R"({"features": []})").Once());
  ASSERT_OK_AND_ASSIGN(const auto none, client_.ConvertShapefileToEsri({}, zip_, 1, 2));
  EXPECT_THAT(none.Features, SizeIs(0));

  // A gateway in between may answer success with a page of its own.
  for (const char* body : {"", "<html><body>Service Unavailable</body></html>"}) {
    // The empty body and the HTML page are stopped by different checks, but the user gets the same
    // message.
    server_.Inject(Fault::WithStatus(200, body).Once());
    EXPECT_THAT(client_.ConvertGeoJsonToShapefile({}, {}, "a"),
                FailsWith("server returned no archive"))
        << body;
  }
}

}  // namespace
}  // namespace ovra::gdalclient
