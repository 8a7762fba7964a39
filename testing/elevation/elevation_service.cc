/*
 * Answers a GET for terrain heights from a function that tests can swap. The constructor stores
 * level ground before it adds the route, so a terrain is in place for the first request. Each
 * request loads the terrain current at that moment, and NewClient points a client at the same
 * route.
 */
#include "testing/elevation/elevation_service.h"

#include <algorithm>

#include "base/value/json.h"

namespace ovra::standin {
namespace {

constexpr char kPath[] = "/hoydedata/v1/punkt";
constexpr size_t kMaxPoints = 50;

}  // namespace

ElevationService::ElevationService(double height) {
  SetTerrain([height](double, double) { return height; });
  server_.Route(std::string("GET ") + kPath, [this](const Call& call) { return Answer(call); });
}

std::string ElevationService::url() const { return server_.url() + kPath; }

elevation::Client ElevationService::NewClient(const Clock& clock) const {
  return elevation::Client({.base_url = url(), .clock = &clock});
}

http::Response ElevationService::Answer(const Call& call) const {
  const http::Query query = call.QueryParameters();
  const auto asked = ParseJson<geometry::PointList>(query.Get("punkter"));
  // A list of 50 points passes and one of 51 gets 422. Every point needs x and y before ToVertices
  // runs.
  if (query.Get("koordsys") != "25833" || !asked || asked->size() > kMaxPoints ||
      !std::ranges::all_of(*asked, geometry::HasXY)) {
    return http::JsonResponse(422, R"({"message":"invalid koordsys or punkter"})");
  }
  const Terrain terrain = terrain_.Load();
  ValueList points;
  for (const auto& [x, y] : geometry::ToVertices(*asked)) {
    // Without coverage the source, terrain type and z are null, yet the point keeps its place in
    // the list.
    const std::optional<double> z = terrain(x, y);
    points.push_back(ValueMap{{"datakilde", z ? Value("dtm1") : Value()},
                              {"terreng", z ? Value("Skog") : Value()},
                              {"x", x},
                              {"y", y},
                              {"z", z ? Value(*z) : Value()}});
  }
  return http::JsonResponse(200,
                            ToJson(ValueMap{{"koordsys", 25833}, {"punkter", points}}).value());
}

}  // namespace ovra::standin
