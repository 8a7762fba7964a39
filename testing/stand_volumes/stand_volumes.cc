/*
 * Turns posted polygons into volumes by multiplying the sum of their areas with each rate that a
 * test has set.
 */
#include "testing/stand_volumes/stand_volumes.h"

#include <vector>

#include "base/value/json.h"
#include "geo/geometry/measure.h"
#include "geo/geometry/records.h"

namespace ovra::standin {

StandVolumes::StandVolumes() {
  server_.Route("POST /volumes", [this](const Call& call) { return Answer(call); });
}

http::Response StandVolumes::Answer(const Call& call) const {
  const Result<std::vector<geometry::PolygonGeometry>> polygons =
      ParseJson<std::vector<geometry::PolygonGeometry>>(call.body);
  if (!polygons) return http::TextResponse(400, "expected a list of polygons");
  double hectares = 0;
  for (const geometry::PolygonGeometry& polygon : *polygons) {
    // Square metres to hectares: 200 m by 100 m is 20,000, or 2 hectares, and a rate of 150 then
    // gives 300. A polygon whose area cannot be calculated adds nothing.
    hectares += geometry::PolygonCalcArea(polygon).value_or(0) / 10'000;
  }
  ValueMap volumes;
  for (const auto& [name, rate] : rates_.Load()) volumes[name] = rate * hectares;
  return http::JsonResponse(200, ToJson(Value(std::move(volumes))).value());
}

}  // namespace ovra::standin
