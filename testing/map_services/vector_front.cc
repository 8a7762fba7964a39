/*
 * Serves each layer in two shapes, under "/vt" and as an ArcGIS vector-tile service, with the same
 * function making the tiles of both. Identify, Search and SearchWord all pick their features
 * through Select, which holds the lock while it copies them into results. The tiles and the
 * documents that name them do not look at the features, so a layer without any has them too.
 */
#include "testing/map_services/vector_front.h"

#include <algorithm>

#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "base/value/record.h"

namespace ovra::standin {
namespace {

// The body of both searches, such as {"ovraNavn": "navn", "searchValue": "Lia"}: the attribute to
// look in and the text to look for.
struct Question {
  std::string Field;
  std::string Text;

  std::string ValueIn(const Value& attributes) const { return attributes.Get(Field).String(); }
};
RECORD(Question) = {FIELD(Field, "ovraNavn"), FIELD(Text, "searchValue")};

http::Response Answer(const Value& body) { return http::JsonResponse(200, ToJson(body).value()); }

constexpr char kTileService[] = "/arcgis/rest/services/{layer}/VectorTileServer";

// A style of the ArcGIS kind, which names its tile source and nothing more that is read here.
http::Response StyleOf(std::string_view source) {
  return Answer(ValueMap{
      {"version", 8},
      {"sources", ValueMap{{"esri", ValueMap{{"type", "vector"}, {"url", std::string(source)}}}}}});
}

// A vector tile with one point in one layer, which is named for the front's layer and the tile's
// address ("Stand 14/5/9"), so that each tile differs. Lengths stay below 128, one byte each.
std::string Tile(const Call& call) {
  std::string name = Sprintf("%s %s/%s/%s", call.Param("layer"), call.Param("z"), call.Param("y"),
                             call.Param("x"));
  // With the name cut to 100 bytes the layer takes at most 102 + 9 + 2 = 113 bytes, so its length
  // still fits the single byte that `sized` writes.
  name.resize(std::min<size_t>(name.size(), 100));
  const auto sized = [](char tag, std::string_view bytes) {
    return std::string{tag, static_cast<char>(bytes.size())} + std::string(bytes);
  };
  const std::string point = sized('\x12', "\x18\x01\x22\x03\x09\x06\x06");
  // Built from the inside out, because each length byte counts the finished bytes that follow it.
  return sized('\x1A', sized('\x0A', name) + point + "\x28\x10");
}

}  // namespace

VectorFront::VectorFront() {
  server_.Route("GET /vt/{layer}/identify", [this](const Call& call) { return Identify(call); });
  server_.Route("POST /vt/{layer}/search", [this](const Call& call) { return Search(call); });
  server_.Route("POST /vt/{layer}/searchword",
                [this](const Call& call) { return SearchWord(call); });
  server_.Route("GET /vt/{layer}", [](const Call&) {
    return http::JsonResponse(200, R"({"tiles": ["tile/{z}/{y}/{x}"]})");
  });
  const auto tile = [](const Call& call) {
    return http::Response{.headers = {{"Content-Type", "application/vnd.mapbox-vector-tile"}},
                          .body = Tile(call)};
  };
  server_.Route("GET /vt/{layer}/tile/{z}/{y}/{x}", tile);

  const http::Response service = http::JsonResponse(200, R"({"tiles": ["tile/{z}/{y}/{x}.pbf"]})");
  server_.Route(Sprintf("GET %s", kTileService), service);
  // From "resources/styles/root.json" the source "../../" leads to the service's address with the
  // final "/", so the style depends on this route.
  server_.Route(Sprintf("GET %s/", kTileService), service);
  // The last parameter takes the whole segment, so an address ending in "9.pbf" gives a tile named
  // "Stand 14/5/9.pbf".
  server_.Route(Sprintf("GET %s/tile/{z}/{y}/{x}", kTileService), tile);
  server_.Route(Sprintf("GET %s/resources/styles/root.json", kTileService), StyleOf("../../"));
}

std::string VectorFront::LayerUrl(std::string_view layer) const {
  return Sprintf("%s/vt/%s", server_.url(), layer);
}

std::string VectorFront::TileServiceUrl(std::string_view layer) const {
  // Made from the pattern that the routes use, so that address and routes change together.
  return server_.url() + text::ReplaceFirst(kTileService, "{layer}", layer);
}

std::string VectorFront::AddStyle(std::string_view path, std::string_view source) {
  // The path must begin with "/", as it is joined straight to the server's URL below.
  server_.Route(Sprintf("GET %s", path), StyleOf(source));
  return server_.url() + std::string(path);
}

void VectorFront::AddFeature(const std::string& layer, MapFeature feature) {
  // A multimap keeps equal names in the order they were added, so a layer's results come in that
  // order and a feature added twice is found twice.
  features_.Lock()->emplace(layer, std::move(feature));
}

ValueList VectorFront::Select(const Call& call,
                              const std::function<bool(const MapFeature&)>& wanted) const {
  ValueList results;
  const auto features = features_.Lock();
  for (const auto& [layer, feature] : *features) {
    if (layer == call.Param("layer") && wanted(feature)) {
      results.push_back(feature.ToIdentifyResult(layer));
    }
  }
  return results;
}

http::Response VectorFront::Identify(const Call& call) const {
  const http::Query query = call.QueryParameters();
  const Result<double> x = text::ParseDouble(query.Get("x"));
  const Result<double> y = text::ParseDouble(query.Get("y"));
  if (!x || !y || !query.Has("radius")) return http::TextResponse(400, "x, y and radius");
  const auto at_point = [&](const MapFeature& feature) { return feature.Holds(*x, *y); };
  return Answer(ValueMap{{"results", Select(call, at_point)}});
}

http::Response VectorFront::Search(const Call& call) const {
  const Result<Question> question = ParseJson<Question>(call.body);
  if (!question) return http::TextResponse(400, question.error().text());
  const auto equal = [&](const MapFeature& feature) {
    // The whole value must be equal, byte for byte: neither "Li" nor "lia" finds "Lia".
    return question->ValueIn(feature.attributes) == question->Text;
  };
  return Answer(ValueMap{{"results", Select(call, equal)}});
}

http::Response VectorFront::SearchWord(const Call& call) const {
  const Result<Question> question = ParseJson<Question>(call.body);
  if (!question) return http::TextResponse(400, question.error().text());
  TextList words;
  for (const Value& result : Select(call, [](const MapFeature&) { return true; })) {
    std::string word = question->ValueIn(result.Get("attributes"));
    // Two features with the same value give the word twice, and an empty text matches each feature
    // of the layer.
    if (word.starts_with(question->Text)) words.push_back(std::move(word));
  }
  return Answer(words);
}

}  // namespace ovra::standin
