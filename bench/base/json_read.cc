// How much reading JSON into records costs over the parse that it is built on.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "base/value/json.h"
#include "testing/bench/timing.h"

namespace ovra {
namespace {

constexpr size_t kDocumentBytes = 10'000'000;
constexpr int kRounds = 15;

// A feature as a map service answers it.
struct Attributes {
  int64_t ObjectId = 0;
  std::string GlobalId;
  std::string Name;
  std::string Status;
  double Area = 0;
  bool Done = false;
  std::optional<int32_t> Priority;
  TextList Tags;
};
RECORD(Attributes) = {
    FIELD(ObjectId, "objectid"), FIELD(GlobalId, "_globalId"), FIELD(Name, "name"),
    FIELD(Status, "status"),     FIELD(Area, "area"),          FIELD(Done, "done", kOmitEmpty),
    FIELD(Priority, "priority"), FIELD(Tags, "tags"),
};

struct Polygon {
  std::vector<std::vector<std::vector<double>>> Rings;
  int64_t Wkid = 0;
};
RECORD(Polygon) = {FIELD(Rings, "rings"), FIELD(Wkid, "wkid")};

struct Feature {
  Attributes Values;
  Polygon Geometry;
};
RECORD(Feature) = {FIELD(Values, "attributes"), FIELD(Geometry, "geometry")};

Feature MakeFeature(int id, std::mt19937_64& random) {
  std::uniform_real_distribution<double> meters(0, 1000);
  Feature feature = {.Values = {id,
                                Sprintf("%016x-%016x", random(), random()),
                                Sprintf("Ungskogpleie på teig %d", id),
                                "Started",
                                meters(random),
                                id % 2 == 0,
                                id % 5,
                                {"gran", "furu"}},
                     .Geometry = {.Rings = {{}}, .Wkid = 25833}};
  for (int i = 0; i < 12; ++i) {
    feature.Geometry.Rings[0].push_back({300'000 + meters(random), 6'700'000 + meters(random)});
  }
  return feature;
}

std::string MakeDocument() {
  std::mt19937_64 random(1);
  std::string json = "[";
  for (int id = 0; json.size() < kDocumentBytes; ++id) {
    json += ToJson(MakeFeature(id, random)).value() + ',';
  }
  json.back() = ']';
  return json;
}

}  // namespace
}  // namespace ovra

int main() {
  using namespace ovra;
  const std::string json = MakeDocument();
  const simdjson::padded_string padded(json);

  // The two take turns and each keeps its best time, so that a busy machine hurts both alike. Each
  // round starts with nothing allocated and pays for freeing what it made.
  double parse = 1e9;
  double read = 1e9;
  // For comparison: the parse alone, into memory that an earlier round has touched.
  double reparse = 1e9;
  simdjson::dom::parser reused;
  for (int round = 0; round < kRounds; ++round) {
    parse = std::min(parse, fixture::Seconds([&] {
                       simdjson::dom::parser parser;
                       benchmark::DoNotOptimize(parser.parse(padded).value());
                     }));
    reparse = std::min(
        reparse, fixture::Seconds([&] { benchmark::DoNotOptimize(reused.parse(padded).value()); }));
    read =
        std::min(read, fixture::Seconds([&] {
                   benchmark::DoNotOptimize(ParseJson<std::vector<Feature>>(json).value().size());
                 }));
  }
  std::printf("base.json_dom_ms %.1f\n", parse * 1000);
  std::printf("base.json_dom_reused_ms %.1f\n", reparse * 1000);
  std::printf("base.json_read_ms %.1f\n", read * 1000);
  std::printf("base.json_read_ratio %.2f\n", read / parse);
}
