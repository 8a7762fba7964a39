/*
 * Drives a FeatureServer over loopback HTTP against layer databases of its own, and checks both
 * the answers and what is stored afterwards. SetUp starts the server on a free port; Serve then
 * makes a database and enters it in the registry where the server looks up collections, so layers
 * can be added while it runs. Send makes a request and checks the headers, and Get, QueryText,
 * Query and Trees build on one another to take the answer apart. Tests that look at stored rows go
 * straight to the LayerDatabase that Serve returned.
 */
#include "store/ags/feature_server.h"

#include <cmath>
#include <limits>
#include <list>
#include <span>
#include <tuple>

#include "base/http/client.h"
#include "base/http/loopback.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "geo/reproj/reproj.h"
#include "model/collection/read_values.h"
#include "store/queries/as_feature_database.h"
#include "testing/check/check.h"
#include "testing/collection/collection.h"
#include "testing/layer_database/layer_database.h"

namespace ovra::ags {
namespace {

using fixture::DrawableLayer;
using fixture::LayerDatabase;
using geometry::Point;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// The south-west corner of kArea in metres of EPSG:25833. Shapes are placed by their offset from
// it: kArea is 500 m wide, so a point at kX + 100 is inside and one at kX + 50'000 is not.
constexpr double kX = 260'000;
constexpr double kY = 6'650'000;
constexpr char kArea[] = R"({"xmin":260000,"ymin":6650000,"xmax":260500,"ymax":6650500})";
// Must cover the shapes near kX and kY once they are turned into degrees, and leave out "far",
// since tests expect the same features from it as from kArea.
constexpr char kAreaInDegrees[] = R"({"xmin":10.6,"ymin":59.9,"xmax":10.8,"ymax":60.0})";
// The answer to a query that gives nothing to search by: null lists and system 0. Tests compare it
// as a whole text, so the order of the members counts as well.
constexpr char kEmptyDocument[] = R"({"displayFieldName":"","fieldAliases":null,"geometryType":"",)"
                                  R"("spatialReference":{"wkid":0},"fields":null,"features":null})";

// Stands in for the application's set of databases. The test's thread adds to the map while the
// server's threads look names up, hence the guard.
struct Registry : model::DbProvider {
  Result<std::shared_ptr<model::FeatureDatabase>> DatabaseForCollection(
      std::string_view name) const override {
    // A copy of the map, so the search and the use of what it found need no lock.
    const auto databases = by_name.Load();
    const auto found = databases.find(name);
    if (found == databases.end()) return Errorf("db for '%v' not found", name);
    return store::AsFeatureDatabase(found->second);
  }

  // The transparent std::less<> lets find take a string_view without making a string of it.
  task::Guarded<std::map<std::string, std::shared_ptr<store::Database>, std::less<>>> by_name;
};

// The attribute of each feature, or the member of each field, in printed form.
TextList Each(const Value& document, std::string_view attribute) {
  TextList texts;
  for (const Value& feature : document.Get("features").AsList()) {
    // Numbers come out as text as well, so an age of 40 is compared with "40".
    texts.push_back(feature.Get("attributes").Get(attribute).String());
  }
  return texts;
}
TextList FieldNames(const Value& document) {
  TextList names;
  for (const Value& field : document.Get("fields").AsList()) {
    names.push_back(field.Get("name").AsText());
  }
  return names;
}

class FeatureServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_OK(server_.Start()); }

  LayerDatabase& Serve(const featurelayer::FeatureLayerInfo& info) {
    // A std::list does not move its elements, so the reference that is returned stays good when a
    // test serves further layers. The map's emplace keeps an entry that is already there, so the
    // layers of one test need different names.
    LayerDatabase& layer = layers_.emplace_back(fixture::CollectionOf(info), TextList{"owner"});
    registry_->by_name.Lock()->emplace(info.Name, layer.shared());
    return layer;
  }

  // "a", "b" and "c" are in kArea, but the layer has no style for "c".
  LayerDatabase& ServeTrees() {
    LayerDatabase& trees = Serve(DrawableLayer("Point", "Trær"));
    trees.Add("a", {{"kind", "Gran"}, {"owner", "Åse"}, {"age", 40}}, Point{kX + 10, kY + 10});
    trees.Add("b", {{"kind", "Furu"}, {"owner", "Per"}}, Point{kX + 100, kY + 100});
    trees.Add("c", {{"owner", "Per"}}, Point{kX + 20, kY + 20});
    trees.Add("far", {{"kind", "Gran"}, {"owner", "Åse"}}, Point{kX + 50'000, kY});
    // Trees tells features apart by this attribute, and an ordinary query carries it only when it
    // has been added as a field to include.
    server_.AddIncludeField("Trær", "_globalId");
    return trees;
  }

  // The port is asked for at each request, since a server made with port 0 learns it when it
  // starts. The origin header is expected on failures too, and a content type on status 200 alone.
  // When the request itself fails, status 0 is returned, so the caller's own check fails as well.
  http::Response Send(std::string method, std::string_view target, std::string body = {}) {
    auto response = client_.Do({.method = std::move(method),
                                .url = http::LoopbackOrigin(server_.Port()) + std::string(target),
                                .body = std::move(body)});
    EXPECT_OK(response);
    if (!response) return {.status = 0};
    EXPECT_EQ(response->headers.Get("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(response->headers.Get("Content-Type"),
              response->status == 200 ? "application/json; charset=utf-8" : "");
    return *std::move(response);
  }
  std::string Get(std::string_view target) {
    const http::Response response = Send("GET", target);
    EXPECT_EQ(response.status, 200) << response.body;
    return response.body;
  }
  std::string QueryText(std::string_view layer, const http::Query& parameters) {
    return Get(Sprintf("/%s/query?%s", layer, parameters.Encode()));
  }
  Value Query(std::string_view layer, const http::Query& parameters) {
    // A text that is no JSON becomes an empty Value, so the test goes on and fails at its own
    // check instead of at a bad access.
    return ParseJson(QueryText(layer, parameters)).value_or(Value());
  }
  TextList Trees(const http::Query& parameters) {
    return Each(Query("Trær", parameters), "_globalId");
  }

  // Members are destroyed from the last to the first: the server goes before the registry and
  // these databases, so no request is left that could use them.
  std::list<LayerDatabase> layers_;
  const std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
  // Port 0 keeps tests that run side by side from claiming the same port. The client's name comes
  // back in the test that looks at changes waiting to be synced.
  FeatureServer server_{registry_, "map-client", 0};
  http::Client client_;
};

TEST_F(FeatureServerTest, AnswersTheShortOrTheWholeLayerDocument) {
  featurelayer::FeatureLayerInfo info = DrawableLayer("Polygon");
  info.Fields[0].Length = 20;
  // The value has both a plain symbol and a rich one. The short document below answers with the
  // rich one in the place of "symbol".
  info.DrawingInfo.Renderer.UniqueValueInfos = {
      {.Value = "Gran", .Symbol = {.Type = "plain"}, .CimSymbol = {{.Type = "rich"}}}};
  Serve(info);
  // "undefined" is no field of the layer and leaves no trace in the answer. The two others come
  // out as kind and then owner, although they are given the other way round.
  server_.AddIncludeFields("Stand", TextList{"owner", "kind", "undefined"});

  EXPECT_EQ(
      Get("/Stand/FeatureServer/0/?f=json"),
      R"({"fields":[)"
      R"({"name":"OBJECTID","type":"esriFieldTypeOID","alias":"","nullable":false,"editable":false},)"
      R"({"name":"kind","type":"esriFieldTypeString","alias":"kind","nullable":true,)"
      R"("editable":true,"length":20},)"
      R"({"name":"owner","type":"esriFieldTypeString","alias":"owner","nullable":true,)"
      R"("editable":true}],)"
      R"("extent":{"xmax":5411823.773920158,"xmin":-3890927.5605337434,"ymax":11435103.05156526,)"
      R"("ymin":1746684.8904317375,"spatialReference":{"wkid":25833}},)"
      R"("drawingInfo":{"renderer":{"type":"uniqueValue","field1":"kind","uniqueValueInfos":[)"
      R"({"label":"","value":"Gran","symbol":{"type":"rich"},"description":""}]},)"
      R"("labelingInfo":[],"transparency":0},)"
      R"("name":"Stand/FeatureServer/0","geometryType":"esriGeometryPolygon",)"
      R"("advancedQueryCapabilities":{},"supportedQueryFormats":"JSON","capabilities":"Query"})");
  // A doubled slash before the name is accepted, and the whole document equals the layer's own
  // JSON byte for byte.
  EXPECT_EQ(Get("//Stand/0?f=json&full=true"), info.JSONBytes().value());
}

TEST_F(FeatureServerTest, AQueryCarriesOnlyWhatTheMapNeeds) {
  // The answered object id is the stored id modulo 1 000 000 000: a stored 5 000 000 012 is
  // answered as 12. "d" has no age, which is answered as an empty text, and it lies 2 km from the
  // other trees, so the point below finds it alone.
  const int64_t id = ServeTrees().Add("d", {{"kind", "Gran"}}, Point{kX + 2000, kY});
  server_.AddIncludeField("Trær", "age");
  const Value answer = Query("Trær", {{"geometry", R"({"x":262000,"y":6650000})"}});

  EXPECT_EQ(ToJson(answer.Get("features")),
            Sprintf(R"([{"attributes":{"OBJECTID":%d,"_globalId":"d","age":"","kind":"Gran"},)"
                    R"("geometry":{"spatialReference":{"wkid":25833},"x":262000,"y":6650000}}])",
                    id % 1'000'000'000));
  // "_globalId" was added before "age", yet "age" comes first. The field "kind" was not asked for
  // at all; it is there because the features are drawn by it.
  EXPECT_THAT(FieldNames(answer), ElementsAre("OBJECTID", "age", "_globalId", "kind"));
  EXPECT_EQ(answer.Get("displayFieldName"), Value("kind"));
  EXPECT_EQ(answer.Get("geometryType"), Value("esriGeometryPoint"));
  EXPECT_EQ(answer.Get("spatialReference").Get("wkid"), Value(25833.0));
  EXPECT_THAT(Each(Query("Trær", {{"geometry", kArea}}), "age"), UnorderedElementsAre("40", ""));
}

TEST_F(FeatureServerTest, QueriesByAreaWithAndWithoutAWhereClause) {
  ServeTrees();
  // Each area is a copy, as the clauses are set on it in turn. Both rounds must give the same
  // features: first an area in metres, then one in degrees.
  for (http::Query area :
       {http::Query{{"geometry", kArea}},
        http::Query{{"geometry", kAreaInDegrees}, {"inSr", "4326"}, {"outSr", "4326"}}}) {
    SCOPED_TRACE(area.Encode());
    EXPECT_THAT(Trees(area), UnorderedElementsAre("a", "b"));
    area.Set("where", "owner='Åse'");
    EXPECT_THAT(Trees(area), ElementsAre("a"));
    // The same clause with spaces around the sign has to be read like the one without.
    area.Set("where", "owner = 'Åse'");
    EXPECT_THAT(Trees(area), ElementsAre("a"));
    area.Set("where", "owner IN ('Åse','Per')");
    // "b" is found by the second value, Per, which is its stored owner, yet both features show
    // Åse, because owner is not among the fields to include here.
    EXPECT_THAT(Each(Query("Trær", area), "owner"), ElementsAre("Åse", "Åse"));
  }
  // Bounds this wide have to be taken as an area like others. "c" stays out even so, since it is
  // the style that it lacks and not the place.
  EXPECT_THAT(Trees({{"geometry", R"({"xmin":-1e300,"ymin":-1e300,"xmax":1e300,"ymax":1e300})"}}),
              UnorderedElementsAre("a", "b", "far"));
}

// A parallel bends south towards the central meridian of zone 33, so the lower edge of a view in
// degrees that spans 15° E reaches further south there than at its corners.
TEST_F(FeatureServerTest, AViewInDegreesFindsWhatLiesAlongItsLowerEdge) {
  LayerDatabase& trees = Serve(DrawableLayer("Point", "Trær"));
  server_.AddIncludeField("Trær", "_globalId");
  // At 15° E the lower edge of the view dips some 10 km below its corners. "middle" lies about 1
  // km north of that edge, so a box drawn through the corners alone would miss it. "south" lies as
  // far on the other side and must stay out, though a box wide enough for "middle" may reach it.
  for (const auto& [id, lon, lat] :
       {std::tuple{"middle", 15.0, 60.01}, {"west", 10.5, 60.01}, {"south", 15.0, 59.99}}) {
    const reproj::XY metres = reproj::Project4326To25833(lon, lat);
    trees.Add(id, {{"kind", "Gran"}}, Point{metres.x, metres.y});
  }
  const char* view = R"({"xmin":10,"ymin":60,"xmax":20,"ymax":61})";
  EXPECT_THAT(Trees({{"geometry", view}, {"inSr", "4326"}, {"outSr", "4326"}}),
              UnorderedElementsAre("middle", "west"));
}

// A feature gets a clause's value only where it shows none of its own: one found by the second
// value of a list, or by the other clause of an OR, is drawn by its own kind and keeps its own id.
TEST_F(FeatureServerTest, AClauseNeverChangesWhatAFeatureShowsOfItself) {
  LayerDatabase& trees = ServeTrees();
  // Clauses on kind need this plain index to find anything once the field is indexed at all; a
  // later test shows that a full-text index alone gives nothing.
  ASSERT_OK(trees.db().CreateAttributeIndexForFieldName("kind", store::IndexKind::kPlain));
  const auto shown = [&](std::string_view where, std::string_view attribute) {
    return Each(Query("Trær", {{"geometry", kArea}, {"where", where}}), attribute);
  };
  // Each of these clauses fits both "a" and "b", by way of different values. If a clause's value
  // were written over what a feature shows, the two would come out with equal ids or kinds.
  for (const char* where :
       {"kind IN ('Gran','Furu')", "_globalId IN ('a','b')", "kind='Furu' OR _globalId='a'"}) {
    SCOPED_TRACE(where);
    EXPECT_THAT(shown(where, "_globalId"), UnorderedElementsAre("a", "b"));
    EXPECT_THAT(shown(where, "kind"), UnorderedElementsAre("Gran", "Furu"));
  }
  EXPECT_THAT(shown("kind IN ('Furu','Gran')", "kind"), UnorderedElementsAre("Gran", "Furu"));
  // What the feature does not show is filled in with the clause's first value, and what it shows
  // from its stored attributes is kept.
  EXPECT_THAT(shown("owner IN ('Åse','Per')", "owner"), ElementsAre("Åse", "Åse"));
  // With owner among the fields to include, "b" shows its stored Per, and the clause has nothing
  // left to fill in.
  server_.AddIncludeField("Trær", "owner");
  EXPECT_THAT(shown("owner IN ('Åse','Per')", "owner"), UnorderedElementsAre("Åse", "Per"));
}

// "a" lies 10 m and "b" 100 m from the point along both axes. Without a distance the square takes
// in both.
TEST_F(FeatureServerTest, APointStandsForASquareAroundIt) {
  ServeTrees();
  // The stray xmin and xmax do not turn this into an area: x and y are what is used.
  const char* point = R"({"x":260000,"y":6650000,"xmin":5,"xmax":5})";
  EXPECT_THAT(Trees({{"geometry", point}}), UnorderedElementsAre("a", "b"));
  // The distance is the whole side of the square. A side of 199 reaches 99.5 m each way, which
  // takes in "a" at 10 m and just misses "b" at 100 m.
  EXPECT_THAT(Trees({{"geometry", point}, {"distance", "199"}}), ElementsAre("a"));
  // A fraction gives the same answer as no distance. Taken as a side, 50.5 would reach 25.25 m and
  // leave "b" out.
  EXPECT_THAT(Trees({{"geometry", point}, {"distance", "50.5"}}), UnorderedElementsAre("a", "b"));
}

TEST_F(FeatureServerTest, AMalformedAreaOrClauseIsNoFailure) {
  ServeTrees();
  // A text that is no object, members of the wrong type, JSON that is cut off, and nothing at all:
  // each is answered as if no area had been given, with status 200, which Get checks.
  for (const char* area : {"1,2,3,4", R"({"xmin":"1","x":"2"})", R"({"xmin":)", ""}) {
    EXPECT_EQ(QueryText("Trær", {{"geometry", area}}), kEmptyDocument) << area;
  }
  EXPECT_EQ(Get("/Trær/query?geometry=%zz"), kEmptyDocument);
  // A clause by itself is not enough to search by; it needs an area or ids beside it.
  EXPECT_EQ(QueryText("Trær", {{"where", "owner='Per'"}}), kEmptyDocument);
  // The unreadable area is passed over, and the ids are still looked up.
  EXPECT_THAT(Trees({{"geometry", "?"}, {"objectIds", "far"}}), ElementsAre("far"));

  // A good area with a clause that cannot be read gives another kind of empty answer: the list of
  // features is there and empty, where kEmptyDocument has null.
  EXPECT_THAT(QueryText("Trær", {{"geometry", kArea}, {"where", "age > 3"}}),
              ::testing::AllOf(HasSubstr(R"("spatialReference":{"wkid":0})"),
                               ::testing::EndsWith(R"("features":[]})")));
  // A clause that mixes AND with OR is answered as if it were not there, so the area alone
  // decides.
  EXPECT_THAT(Trees({{"geometry", kArea}, {"where", "a=1 AND b=2 OR c=3"}}),
              UnorderedElementsAre("a", "b"));
}

// A map view asks for features of a filtered layer by their ids with the filter, and of a part of
// the map with the area: the answer holds only the features asked for that meet both.
TEST_F(FeatureServerTest, ObjectIdsNarrowDownAnAreaOrAClause) {
  LayerDatabase& trees = ServeTrees();
  // Gives the object id in the short form in which the server answers it, as a map view would send
  // it back.
  const auto id_of = [&](std::string global_id) {
    return Sprint(trees.db().GetGeometriesByGlobalIds({{global_id}}).value().at(0).GeometryId %
                  1'000'000'000);
  };
  // Object ids and global ids are both accepted in objectIds. An empty list sets no limit, so the
  // area alone decides, while a list whose features fail the clause or the area gives no features
  // at all. In "far,b" the clause drops "b", which is Per's.
  const struct {
    http::Query parameters;
    std::vector<std::string> found;
  } cases[] = {
      {{{"objectIds", id_of("a")}, {"where", "owner='Per'"}}, {}},
      {{{"objectIds", id_of("a")}, {"where", "owner='Åse'"}}, {"a"}},
      {{{"objectIds", id_of("a") + "," + id_of("far")}, {"where", "owner='Åse'"}}, {"a", "far"}},
      {{{"objectIds", "far,b"}, {"where", "owner='Åse'"}}, {"far"}},
      {{{"objectIds", id_of("b")}, {"geometry", kArea}}, {"b"}},
      {{{"objectIds", id_of("far")}, {"geometry", kArea}}, {}},
      {{{"objectIds", ""}, {"geometry", kArea}}, {"a", "b"}},
  };
  for (const auto& [parameters, found] : cases) {
    EXPECT_THAT(Trees(parameters), ::testing::UnorderedElementsAreArray(found))
        << parameters.Encode();
  }
}

TEST_F(FeatureServerTest, AClauseOnAFieldWithOnlyAFullTextIndexFindsNothing) {
  LayerDatabase& trees = ServeTrees();
  ASSERT_OK(trees.db().CreateAttributeIndexForFieldName("kind", store::IndexKind::kFullText));
  // "a" is of the kind Gran and in the area, so it is the index that makes the difference.
  EXPECT_THAT(Trees({{"geometry", kArea}, {"where", "kind='Gran'"}}), IsEmpty());
  // The side on kind adds nothing, and the side on owner still works. It fits both "b" and "c",
  // but "c" has no style and is not drawn.
  EXPECT_THAT(Trees({{"geometry", kArea}, {"where", "kind='Gran' OR owner='Per'"}}),
              ElementsAre("b"));
}

TEST_F(FeatureServerTest, GivesAllFieldsOnlyForIdsAndWhenAskedTo) {
  ServeTrees();
  // The id is kept in two forms: as Each prints it, for comparing with later answers, and as a
  // whole number in plain digits, for sending in objectIds.
  const std::string id = Each(Query("Trær", {{"objectIds", "a"}}), "OBJECTID").at(0);
  const auto whole_id = static_cast<int64_t>(ParseJson(id)->Number().value());
  // "x,y,z" names no field of the layer and is still answered like "*", whereas "x,y" further down
  // is not: there the aliases are null, as in a short answer.
  for (const char* fields : {"*", "x,y,z"}) {
    const Value all =
        Query("Trær", {{"objectIds", std::to_string(whole_id)}, {"outFields", fields}});
    EXPECT_THAT(Each(all, "owner"), ElementsAre("Åse"));
    EXPECT_THAT(Each(all, "OBJECTID"), ElementsAre(id));
    // The head lists the layer's own fields, which have no OBJECTID here, though the features
    // carry one. The display field is owner, where the short answer names kind.
    EXPECT_THAT(FieldNames(all), ElementsAre("kind", "age", "owner", "_globalId"));
    EXPECT_EQ(all.Get("displayFieldName"), Value("owner"));
    EXPECT_EQ(all.Get("fieldAliases").Get("age"), Value("age"));
  }
  // The head names the system that the features are answered in.
  for (const auto& [out, wkid] : {std::pair<const char*, double>{"", 25833}, {"4326", 4326}}) {
    const Value all = Query("Trær", {{"objectIds", "a"}, {"outFields", "*"}, {"outSr", out}});
    EXPECT_EQ(all.Get("spatialReference").Get("wkid"), Value(wkid)) << out;
    EXPECT_EQ(all.Get("features").AsList().at(0).Get("geometry").Get("spatialReference"),
              all.Get("spatialReference"));
  }
  EXPECT_TRUE(
      Query("Trær", {{"objectIds", "a"}, {"outFields", "x,y"}}).Get("fieldAliases").IsNull());
  // With an area in place of ids, even "*" gets the short answer.
  EXPECT_TRUE(
      Query("Trær", {{"geometry", kArea}, {"outFields", "*"}}).Get("fieldAliases").IsNull());
}

TEST_F(FeatureServerTest, JoinsOnlyThePiecesOfATrackLogThatMeet) {
  std::vector<std::string> ids;
  for (const char* name : {"VSSporlogg", "Veger"}) {
    LayerDatabase& lines = Serve(DrawableLayer("Polyline", name));
    // Four pieces of 10 m, starting at 0, 20, 10 and 100. The first three meet at 10 and 20 and
    // make one line through 0, 10, 20 and 30, which has 4 vertices; the last stays alone with 2.
    // The piece at 20 is stored before the one at 10, so joining cannot lean on the order of
    // storage.
    for (const double from : {0, 20, 10, 100}) {
      ids.push_back(
          Sprint(lines.Add(Sprint(from), {{"kind", "Gran"}},
                           fixture::LineThrough({{kX + from, kY + 5}, {kX + from + 10, kY + 5}}))));
    }
  }
  const auto vertex_counts = [&](std::string_view layer, const http::Query& area) {
    const auto answer = ParseJson<model::PolylineQueryResult>(QueryText(layer, area)).value();
    std::vector<size_t> counts;
    for (const model::PolylineFeature& line : answer.Features) {
      counts.push_back(line.Geometry.Paths.at(0).size());
      // The second number of the first vertex tells the systems apart: a latitude is below 90,
      // while a northing here is about 6.65 million.
      EXPECT_EQ(line.Geometry.Paths[0][0][1] < 90, area.Has("outSr"));
      EXPECT_EQ(line.Geometry.SpatialReference.Wkid, area.Has("outSr") ? 4326 : 25833);
      EXPECT_EQ(answer.SpatialReference, line.Geometry.SpatialReference);
    }
    return counts;
  };
  const http::Query in_degrees{{"geometry", kAreaInDegrees}, {"inSr", "4326"}, {"outSr", "4326"}};
  EXPECT_THAT(vertex_counts("VSSporlogg", {{"geometry", kArea}}), UnorderedElementsAre(4, 2));
  EXPECT_THAT(vertex_counts("VSSporlogg", in_degrees), UnorderedElementsAre(4, 2));
  // The same pieces in a layer of another name stay four lines of 2 vertices.
  EXPECT_THAT(vertex_counts("Veger", in_degrees), ElementsAre(2, 2, 2, 2));
  // The track log is filled first, so the first four ids are its pieces.
  const std::string track_ids = text::Join(std::span(ids).first(4), ",");
  EXPECT_THAT(vertex_counts("VSSporlogg", {{"objectIds", track_ids}, {"outFields", "*"}}),
              UnorderedElementsAre(4, 2));
  EXPECT_THAT(vertex_counts("VSSporlogg",
                            {{"objectIds", track_ids}, {"outFields", "*"}, {"outSr", "4326"}}),
              UnorderedElementsAre(4, 2));
}

// A piece that has no place in degrees is left out, as a line of any other layer is, and the rest
// of the track is still drawn.
TEST_F(FeatureServerTest, ATrackLogPieceThatCannotBeProjectedIsLeftOut) {
  LayerDatabase& lines = Serve(DrawableLayer("Polyline", "VSSporlogg"));
  lines.Add("first", {{"kind", "Gran"}}, fixture::LineThrough({{kX, kY + 5}, {kX + 10, kY + 5}}));
  lines.Add("next", {{"kind", "Gran"}},
            fixture::LineThrough({{kX + 10, kY + 5}, {kX + 20, kY + 5}}));
  // Starts where "next" ends, so it would be joined if it could be projected. What is left is one
  // line through 0, 10 and 20, with 3 vertices.
  lines.Add("astray", {{"kind", "Gran"}},
            fixture::LineThrough({{kX + 20, kY + 5}, {1e300, kY + 5}}));
  // The second query leaves out inSr: its area is read in metres, and degrees matter just for the
  // answer.
  for (const http::Query& area :
       {http::Query{{"geometry", kAreaInDegrees}, {"inSr", "4326"}, {"outSr", "4326"}},
        http::Query{{"geometry", kArea}, {"outSr", "4326"}}}) {
    SCOPED_TRACE(area.Encode());
    const auto answer = ParseJson<model::PolylineQueryResult>(QueryText("VSSporlogg", area));
    ASSERT_OK(answer);
    ASSERT_EQ(answer->Features.size(), 1u);
    EXPECT_EQ(answer->Features[0].Geometry.Paths.at(0).size(), 3u);
  }
}

// JSON has no form for such a number, which a sync may have brought.
TEST_F(FeatureServerTest, AStoredNumberThatIsNotFiniteIsAnsweredAsNoValue) {
  featurelayer::FeatureLayerInfo info = DrawableLayer("Point", "Høyde");
  info.Fields = fixture::LayerWith({{"kind"}, {"owner"}, {"height", "Double"}}).Fields;
  LayerDatabase& layer = Serve(info);
  const geometry::Geometry point = Point{kX, kY};
  for (const double height : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    // Written straight to the database under another client's name, as something that came from
    // elsewhere. Both rounds use the global id "odd", so the layer ends up with one such feature
    // beside "plain".
    ASSERT_OK(layer.db().InsertOrUpdateGeometry(
        {}, "odd",
        fixture::ValuesOf(layer.collection(),
                          {{"_globalId", "odd"}, {"kind", "Gran"}, {"height", height}}),
        &point, "other"));
  }
  layer.Add("plain", {{"kind", "Gran"}, {"height", 2.5}}, Point{kX + 5, kY});
  server_.AddIncludeFields("Høyde", {"_globalId", "height"});

  const std::string all = QueryText("Høyde", {{"objectIds", "odd,plain"}, {"outFields", "*"}});
  EXPECT_THAT(Each(ParseJson(all).value(), "_globalId"), ElementsAre("odd", "plain"));
  // The field stays in the answer with null for its value. A bare nan or inf would make the whole
  // document unreadable, and "plain" would be lost along with "odd".
  EXPECT_THAT(all, ::testing::AllOf(HasSubstr(R"("height":null)"), HasSubstr(R"("height":2.5)")));
  EXPECT_THAT(Each(Query("Høyde", {{"geometry", kArea}}), "height"),
              UnorderedElementsAre("", "2.5"));
}

TEST_F(FeatureServerTest, RewritersChangeTheAnswersThatTheyAskFor) {
  // One object plays both roles and picks its requests by the word "mine" in the URL. The text
  // that a Should method returns is the key that the matching Rewrite method is given.
  struct Rewriter : InfoRewriter, FeatureServerResponseRewriter {
    std::optional<std::string> ShouldRewriteInfoResponse(const http::Request& r) const override {
      return r.url.contains("mine") ? std::optional<std::string>("key") : std::nullopt;
    }
    std::optional<std::string> ShouldRewriteQueryResponse(const http::Request& r) const override {
      return ShouldRewriteInfoResponse(r);
    }
    void RewriteInfoForRequest(SlimInfo& info, std::string_view key) const override {
      info.Name += key;
    }
    void RewriteResponseForRequest(model::PointQueryResult& result,
                                   std::string_view key) const override {
      // at(0) throws on an empty list, so a request marked "mine" has to find a feature.
      result.Features.at(0).Attributes["_globalId"] = key;
    }
  };
  ServeTrees();
  const auto rewriter = std::make_shared<Rewriter>();
  server_.SetInfoRewriter(rewriter);
  server_.SetResponseRewriter(rewriter);

  EXPECT_THAT(Get("/Trær?f=json&mine"), HasSubstr(R"("name":"Trærkey")"));
  EXPECT_THAT(Get("/Trær?f=json"), HasSubstr(R"("name":"Trær")"));
  // The whole document is not offered to the rewriter, though the URL carries the mark.
  EXPECT_THAT(Get("/Trær?f=json&mine&full=true"), HasSubstr(R"("name":"Trær")"));
  EXPECT_THAT(Trees({{"objectIds", "a"}, {"mine", ""}}), ElementsAre("key"));
  EXPECT_THAT(Trees({{"objectIds", "a"}}), ElementsAre("a"));
}

TEST_F(FeatureServerTest, FurtherRewritersAreAskedAfterTheFirstInTurn) {
  // Appends its mark to the first feature's id when the request names the mark.
  struct Marker : FeatureServerResponseRewriter {
    explicit Marker(std::string m) : mark(std::move(m)) {}
    // The mark serves as the key too, so the text that is appended shows which rewriter was at
    // work.
    std::optional<std::string> ShouldRewriteQueryResponse(const http::Request& r) const override {
      return r.url.contains(mark) ? std::optional<std::string>(mark) : std::nullopt;
    }
    void RewriteResponseForRequest(model::PointQueryResult& result,
                                   std::string_view key) const override {
      Value& id = result.Features.at(0).Attributes["_globalId"];
      id = Value(id.AsText() + "+" + std::string(key));
    }
    std::string mark;
  };
  ServeTrees();
  const auto first = std::make_shared<Marker>("one");
  server_.SetResponseRewriter(first);
  server_.SetFurtherResponseRewriter("b", std::make_shared<Marker>("two"));
  server_.SetFurtherResponseRewriter("c", std::make_shared<Marker>("three"));
  // The marks are named in the reverse of the order in which the rewriters are due, so that the
  // order in the answer cannot come from the request.
  const http::Query all = {{"objectIds", "a"}, {"three", ""}, {"two", ""}, {"one", ""}};

  EXPECT_THAT(Trees(all), ElementsAre("a+one+two+three"));
  // Rewriters that decline are passed over without stopping those after them.
  EXPECT_THAT(Trees({{"objectIds", "a"}, {"three", ""}}), ElementsAre("a+three"));
  // A rewriter given again under its name keeps the turn of that name.
  server_.SetFurtherResponseRewriter("b", std::make_shared<Marker>("three"));
  // "b" now marks "three" as "c" does, so that mark comes twice and "two" is gone, although the
  // request still names it.
  EXPECT_THAT(Trees(all), ElementsAre("a+one+three+three"));
  server_.SetFurtherResponseRewriter("b", nullptr);
  server_.SetFurtherResponseRewriter("c", nullptr);
  // Removing a name that was not there must change nothing.
  server_.SetFurtherResponseRewriter("never given", nullptr);
  EXPECT_THAT(Trees(all), ElementsAre("a+one"));
  EXPECT_EQ(server_.ResponseRewriter(), first);
}

TEST_F(FeatureServerTest, AppliesEditsInDegreesAndReadsThemBack) {
  LayerDatabase& stands = Serve(DrawableLayer("Polygon"));
  stands.Add("changed", {{"kind", "Gran"}}, fixture::SquareAt(kX, kY, 10));
  const int64_t doomed = stands.Add("doomed", {{"kind", "Gran"}}, fixture::SquareAt(kX, kY, 20));
  server_.AddIncludeField("Stand", "_globalId");

  // Two entries for one layer, the second without an id. The new ring is marked as degrees and
  // gets projected, while the changed one has no spatial reference and is taken as metres. The
  // delete names its feature by the short object id.
  const std::string body = Sprintf(
      R"([{"id": 0, "adds": [{"attributes": {"_globalId": "new", "kind": "Gran"}, "geometry": {
            "rings": [[[10.7, 59.95], [10.7, 59.96], [10.71, 59.96], [10.7, 59.95]]],
            "spatialReference": {"wkid": 4326}}}]},
          {"updates": [{"attributes": {"_globalId": "changed", "kind": "Furu"}, "geometry": {
            "rings": [[[260000, 6650000], [260000, 6650050], [260050, 6650050], [260000, 6650000]]]}}],
           "deletes": [%d]}])",
      doomed % 1'000'000'000);
  EXPECT_EQ(Send("POST", "/Stand/applyEdits", body).body,
            "Applied 1 adds, 1 updates and 1 deletes for collection Stand");

  const auto answer = ParseJson<model::PolygonQueryResult>(
      QueryText("Stand", {{"geometry", kAreaInDegrees}, {"inSr", "4326"}, {"outSr", "4326"}}));
  ASSERT_EQ(answer.value().Features.size(), 2u);
  for (const model::PolygonFeature& feature : answer->Features) {
    const bool is_new = feature.Attributes.at("_globalId") == Value("new");
    EXPECT_EQ(feature.Attributes.at("kind"), Value(is_new ? "Gran" : "Furu"));
    // The third vertex of the changed ring lies 50 m east and north of the corner, so this is
    // where the answer in degrees should have it.
    const auto changed = reproj::Project25833To4326(kX + 50, kY + 50);
    // The new ring went from degrees to metres when it was stored and back again for the answer. A
    // millionth of a degree, at most some 0.1 m, is allowed for the two projections.
    EXPECT_NEAR(feature.Geometry.Rings.at(0).at(2)[0], is_new ? 10.71 : changed.x, 1e-6);
    EXPECT_NEAR(feature.Geometry.Rings.at(0).at(2)[1], is_new ? 59.96 : changed.y, 1e-6);
  }

  // All three are the server's client's, and so waiting to be synced.
  EXPECT_THAT(stands.db().GetFeaturesForGeometryIdDelimiter(0, "map-client").value(), IsEmpty());
  // Asked on behalf of no client, the list holds "doomed"; asked for "map-client", it leaves out
  // that client's own delete. So the edit was stored under the name that the server was given.
  EXPECT_THAT(stands.db().GetDeletedGlobalIds(0, "")->global_ids, ElementsAre("doomed"));
  EXPECT_THAT(stands.db().GetDeletedGlobalIds(0, "map-client")->global_ids, IsEmpty());
}

TEST_F(FeatureServerTest, AnUpdateChangesOnlyWhatItSends) {
  LayerDatabase& stands = Serve(DrawableLayer("Polygon"));
  stands.Add("moved", {{"kind", "Gran"}, {"owner", "Åse"}, {"age", 40}},
             fixture::SquareAt(kX, kY, 10));
  stands.Add("renamed", {{"kind", "Gran"}, {"owner", "Åse"}, {"age", 40}},
             fixture::SquareAt(kX, kY, 20));
  // "moved" sends a kind and a geometry but neither owner nor age. "renamed" sends an owner and a
  // null age but no geometry.
  const std::string body = R"([{"updates": [
      {"attributes": {"_globalId": "moved", "kind": "Furu"}, "geometry": {
        "rings": [[[260000, 6650000], [260000, 6650050], [260050, 6650050], [260000, 6650000]]]}},
      {"attributes": {"_globalId": "renamed", "owner": "Per", "age": null}}]}])";
  EXPECT_EQ(Send("POST", "/Stand/applyEdits", body).body,
            "Applied 0 adds, 2 updates and 0 deletes for collection Stand");

  const auto stored = [&](std::string_view global_id) {
    const auto feature = stands.db().GetFeatureForGlobalId(global_id).value().value();
    const model::Collection& col = stands.collection();
    // The area tells whether the geometry was replaced. Its sign depends on the direction of the
    // ring, hence std::abs.
    return std::tuple(model::StringValueForAttrNameNoErr(col, feature.Values, "kind"),
                      model::StringValueForAttrNameNoErr(col, feature.Values, "owner"),
                      model::IntValueForAttrNameNoErr(col, feature.Values, "age"),
                      feature.Geometry.Geometry()
                          ? std::abs(geometry::AreaFromGeomT(*feature.Geometry.Geometry()))
                          : 0.0);
  };
  // The ring sent is a triangle, half of a square of 50 m: 50 * 50 / 2 = 1250. Owner and age,
  // which were not sent, keep their values.
  EXPECT_EQ(stored("moved"), std::tuple("Furu", "Åse", 40, 1250.0));
  // An age sent as null is cleared and reads as 0, unlike one that is left out. The square of 20 m
  // is still there with its area of 400.
  EXPECT_EQ(stored("renamed"), std::tuple("Gran", "Per", 0, 400.0));
}

TEST_F(FeatureServerTest, AnUpdateWithAValueThatCannotBeReadChangesNothing) {
  featurelayer::FeatureLayerInfo info = DrawableLayer("Polygon");
  // Adds two fields whose values can be malformed in ways that plain text cannot. Each FieldId is
  // the number of fields so far plus one, which keeps them distinct.
  for (const auto& [name, type] : {std::pair{"photo", "Blob"}, {"trees", "Table"}}) {
    info.Fields.push_back({.Name = name,
                           .Type = Sprintf("esriFieldType%s", type),
                           .Nullable = true,
                           .FieldId = static_cast<int32_t>(info.Fields.size() + 1),
                           .Editable = true});
  }
  LayerDatabase& stands = Serve(info);
  const Value trees =
      ParseJson(R"({"rows": [{"cells": [{"column": "c", "value": "v"}]}]})").value();
  stands.Add("kept", {{"kind", "Gran"}, {"photo", Bytes{"\x01\x02"}}, {"trees", trees}},
             fixture::SquareAt(kX, kY, 10));

  // For the blob, a text that is no base64 and a number; for the table, JSON that is cut off, a
  // number, and rows that are no list.
  for (const char* sent : {R"("photo": "no base64")", R"("photo": 5)", R"("trees": "{")",
                           R"("trees": 5)", R"("trees": {"rows": "x"})"}) {
    SCOPED_TRACE(sent);
    const http::Response response = Send(
        "POST", "/Stand/applyEdits",
        Sprintf(R"([{"updates": [{"attributes": {"_globalId": "kept", "kind": "Furu", %s}}]}])",
                sent));
    EXPECT_EQ(response.status, 418);
    EXPECT_THAT(response.body, StartsWith("Unable to persist updates: "));
    const auto feature = stands.db().GetFeatureForGlobalId("kept").value().value();
    // "Furu" could be read well enough, but it came with a bad value, so the feature keeps its old
    // kind: an update is stored whole or not at all.
    EXPECT_EQ(fixture::StoredValue(stands.collection(), feature.Values, "kind"), Value("Gran"));
    EXPECT_EQ(fixture::StoredValue(stands.collection(), feature.Values, "photo"),
              Value(Bytes{"\x01\x02"}));
    EXPECT_EQ(fixture::StoredValue(stands.collection(), feature.Values, "trees"), trees);
  }
}

TEST_F(FeatureServerTest, ProjectsEditedPointsAndLines) {
  const auto [x, y] = reproj::Project4326To25833(10.7, 59.95);
  // The line has a vertex with a single number in its middle, which must not make the edit fail.
  for (const auto& [kind, shape] :
       {std::pair{"Point", R"("x": 10.7, "y": 59.95)"},
        {"Polyline", R"("paths": [[[10.7, 59.95], [1], [10.7, 60]]])"}}) {
    LayerDatabase& layer = Serve(DrawableLayer(kind, kind));
    const auto feature = [&](std::string_view id) {
      return Sprintf(R"([{"attributes": {"_globalId": "%s"},
                          "geometry": {%s, "spatialReference": {"wkid": 4326}}}])",
                     id, shape);
    };
    EXPECT_EQ(Send("POST", Sprintf("/%s/addFeatures", kind), feature("added")).body,
              Sprintf("New feature created for %s", kind));
    // No feature has the global id "u", and the update stores one all the same. That is why two
    // rows are expected below, one from each kind of edit.
    Send("POST", Sprintf("/%s/applyEdits", kind), Sprintf(R"([{"updates": %s}])", feature("u")));

    ASSERT_OK_AND_ASSIGN(const auto rows, layer.db().GetGeometries({}));
    ASSERT_EQ(rows.size(), 2u);
    for (const model::DBGeometry& row : rows) {
      EXPECT_LT(Distance(row.Geometry()->Vertices().at(0), {x, y}), 0.1);
    }
  }
}

TEST_F(FeatureServerTest, DeletesTheIdsThatItCanRead) {
  LayerDatabase& trees = ServeTrees();
  // "d" is sent under its short id and "e" under the id that Add returned; either form finds its
  // feature.
  const int64_t d = trees.Add("d") % 1'000'000'000;
  const int64_t e = trees.Add("e");
  // The doubled percent sign comes out as %2C, an encoded comma, which the form's decoding turns
  // back before the list is split. The unreadable "x" is left out of the answer, and the ids come
  // back as they were sent.
  EXPECT_EQ(Send("POST", "/Trær/0/deleteFeatures", Sprintf("objectIds=%d%%2Cx,%d", d, e)).body,
            Sprintf(R"({"deleteResults":[{"objectId":%d,"success":true},)"
                    R"({"objectId":%d,"success":true}]})",
                    d, e));
  EXPECT_THAT(trees.db().GetAllGlobalIds().value(), UnorderedElementsAre("a", "b", "c", "far"));
}

// A layer of the map's source has an "OBJECTID" field of its own, which a synced feature fills in,
// and so does every edit that sends a feature back. The map view finds, edits and deletes a feature
// by the object id that it was answered with, so that is the feature's own, also where the stored
// attributes are read.
TEST_F(FeatureServerTest, AFeatureIsAnsweredUnderItsOwnObjectId) {
  featurelayer::FeatureLayerInfo info = DrawableLayer("Point", "Trær");
  info.Fields =
      fixture::LayerWith({{"OBJECTID", "OID"}, {"kind"}, {"age", "Integer"}, {"owner"}}).Fields;
  LayerDatabase& trees = Serve(info);
  // "synced" has an OBJECTID of 7 among its stored attributes and "drawn" has none. An answer of 7
  // would show that the stored value had won over the feature's own id.
  trees.Add("synced", {{"OBJECTID", 7}, {"kind", "Gran"}, {"age", 40}}, Point{kX + 10, kY + 10});
  trees.Add("drawn", {{"kind", "Gran"}, {"age", 40}}, Point{kX + 20, kY + 20});
  server_.AddIncludeFields("Trær", {"_globalId", "age"});

  for (const char* global_id : {"synced", "drawn"}) {
    SCOPED_TRACE(global_id);
    // Read from the database anew at each call, since a save changes it; -1 means that the feature
    // is gone.
    const auto own_id = [&] {
      const auto stored = trees.db().GetFeatureForGlobalId(global_id).value();
      return stored ? stored->Geometry.GeometryId % 1'000'000'000 : -1;
    };
    // Asks by global id, which stays the same when the object id changes. The check on age also
    // shows that the update, which does not send it, leaves it at 40.
    const auto answered_id = [&](http::Query parameters) {
      parameters.Set("objectIds", global_id);
      const Value answer = Query("Trær", parameters);
      EXPECT_THAT(Each(answer, "age"), ElementsAre("40"));
      const auto& features = answer.Get("features").AsList();
      return features.size() == 1
                 ? static_cast<int64_t>(
                       features[0].Get("attributes").Get("OBJECTID").Number().value_or(-1))
                 : -1;
    };
    EXPECT_EQ(answered_id({}), own_id());
    // With all fields asked for, the answer is made from the stored attributes, which is where the
    // 7 could slip in.
    EXPECT_EQ(answered_id({{"outFields", "*"}}), own_id());

    // An update sends the id back, and the save gives the feature a new one.
    const int64_t before = answered_id({});
    EXPECT_EQ(Send("POST", "/Trær/applyEdits",
                   Sprintf(R"([{"updates": [{"attributes": {"OBJECTID": %d, "_globalId": "%s",
                                   "kind": "Furu"}}]}])",
                           before, global_id))
                  .body,
              "Applied 0 adds, 1 updates and 0 deletes for collection Trær");
    const int64_t after = answered_id({});
    EXPECT_EQ(after, own_id());
    EXPECT_NE(after, before);
    // The new id has to work at once, both for finding the feature and for the delete below.
    EXPECT_THAT(Trees({{"objectIds", Sprint(after)}}), ElementsAre(global_id));

    EXPECT_EQ(Send("POST", "/Trær/0/deleteFeatures", Sprintf("objectIds=%d", after)).body,
              Sprintf(R"({"deleteResults":[{"objectId":%d,"success":true}]})", after));
    EXPECT_EQ(own_id(), -1) << "still stored";
  }
}

TEST_F(FeatureServerTest, AnswersFailuresWith418AndTheirText) {
  LayerDatabase& stands = Serve(DrawableLayer("Polygon"));
  featurelayer::FeatureLayerInfo info = DrawableLayer("Polygon", "NoId");
  // Stays cleared for "Plain" too, which is served from the same info. That layer is asked for its
  // document, where the lack of a render field is what gets reported.
  info.ObjectIdField.clear();
  Serve(info);
  info.Name = "Plain";
  info.DrawingInfo = {};
  Serve(info);
  // A collection without a geometry type, stored in a database that was made for a point layer.
  model::CollectionRecord table = stands.collection();
  table.GeometryType = pb::UNKNOWN;
  ASSERT_OK(Serve(DrawableLayer("Point", "Table"))
                .db()
                .InsertCollection(model::Collection::Create(table)));
  const fixture::TempDir dir;
  // A database that has been opened but holds no collection yet, so the lookup by name succeeds
  // and the next step fails.
  registry_->by_name.Lock()->emplace("New", store::NewOrOpenDatabase(dir.Path("New.db")).value());

  // The texts are compared as beginnings, because what follows is the wording of a lower layer.
  // All are sent with POST, which a query and a layer document accept as well. An error in finding
  // the database bears a prefix for adds but not for deletes, which do not go through the same
  // lookup.
  const struct {
    const char* target;
    const char* body;
    const char* text;
  } cases[] = {
      {"/", "", "invalid url /"},
      {"/X/query", "", "db for 'X' not found"},
      {"/query?f=json", "", "db for 'query' not found"},
      {"/X/deleteFeatures", "", "db for 'X' not found"},
      {"/X/addFeatures", "[]", "Unable to get database for X: db for 'X' not found"},
      {"/New/applyEdits", "[]", "Unable to get collection for New: collection not yet set"},
      {"/New/query", "", "collection not yet set"},
      {"/Plain?f=json", "", "collection Plain missing render field"},
      {"/NoId/query?objectIds=a", "", "collection NoId missing object id field"},
      {"/Table/query?objectIds=a", "", "unsupported geometry type"},
      {"/Table/applyEdits", "[]",
       "Unable to parse apply edit POST body <2 bytes>, type UNKNOWN: unknown geometrytype"},
      {"/Stand/addFeatures", "{", "Unable to parse POST body <1 bytes>, type POLYGON: "},
      {"/Stand/addFeatures", "[{}]", "Unable to persist features: "},
      {"/Stand/applyEdits", R"([{"adds":[{"attributes":{"_globalId":"a"}}],"deletes":["1"]}])",
       "Unable to parse apply edit POST body <61 bytes>, type POLYGON: "},
      {"/Stand/applyEdits", R"([{"adds":[{}]}])", "Unable to persist adds: "},
      {"/Stand/applyEdits", R"([{"adds":[{"attributes":{"_globalId":"kept"}}],"updates":[{}]}])",
       "Unable to persist updates: "},
      {"/Stand/deleteFeatures", "ids=1", "invalid operation (missing objectIds in body)"},
      {"/Stand/deleteFeatures", "objectIds=x,", "no valid OBJECTIDs provided"},
  };
  for (const auto& [target, body, text] : cases) {
    const http::Response response = Send("POST", target, body);
    EXPECT_EQ(response.status, 418) << target;
    EXPECT_THAT(response.body, StartsWith(text));
  }
  // Of the adds in the cases above, "kept" is the one that was stored, as it went in before its
  // entry's update failed. The add of "a" came with a delete id in quotes, so that body failed to
  // parse and nothing of it was stored.
  EXPECT_THAT(stands.db().GetAllGlobalIds().value(), ElementsAre("kept"));

  // A layer without f=json, an edit that is not a POST, and an operation in the wrong case. These
  // get no text, unlike the failures above.
  for (const char* no_route : {"/Stand", "/Stand/applyEdits", "/Stand/Query?f=pjson"}) {
    const http::Response response = Send("GET", no_route);
    EXPECT_EQ(response.status, 500) << no_route;
    EXPECT_EQ(response.body, "");
  }
}

TEST_F(FeatureServerTest, CanBeStoppedAndStartedAgain) {
  ServeTrees();
  const int port = server_.Port();
  // Starting a running server succeeds and leaves it on the port that it has.
  ASSERT_OK(server_.Start());
  EXPECT_EQ(server_.Port(), port);

  // Asks for the very port that is in use, so its start must fail, and it must not count as
  // running afterwards.
  FeatureServer rival(registry_, "other", port);
  EXPECT_THAT(rival.Start(), FailsWith("start feature server: "));
  EXPECT_FALSE(rival.IsRunning());

  server_.Stop();
  // A second stop has nothing to do and must do no harm.
  server_.Stop();
  EXPECT_FALSE(server_.IsRunning());
  ASSERT_OK(server_.Start());
  // Send asks for the port again, so this works even if the restart was given another free one.
  EXPECT_THAT(Trees({{"objectIds", "a"}}), ElementsAre("a"));
}

}  // namespace
}  // namespace ovra::ags
