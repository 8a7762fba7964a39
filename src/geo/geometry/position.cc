/*
 * Reads and writes positions as JSON and converts lists of them to plain points and back. Reading
 * lets short positions through; ToVertices is the step that filters them out. The way back through
 * ToPointList yields x and y alone, so heights and measures do not survive the round trip.
 */
#include "geo/geometry/position.h"

#include <algorithm>
#include <cmath>

#include "base/value/json.h"

namespace ovra::geometry {

void MarshalJSON(JsonWriter& writer, const Position& position) {
  writer.BeginList();
  for (double number : position) writer.Double(number);
  writer.EndList();
}

Status UnmarshalJSON(const JsonNode& node, Position& position) {
  if (node.kind() != JsonKind::kList) return node.Mismatch("a list of numbers");
  position = {};
  for (const JsonNode element : node.Elements()) {
    if (element.IsNull()) break;
    const std::optional<double> number = element.Double();
    if (!number) return element.Mismatch("a coordinate");
    // A fifth number is dropped by push_back, but it has still been checked to be a number.
    position.push_back(*number);
  }
  return {};
}

std::vector<Point> ToVertices(const PointList& positions) {
  std::vector<Point> vertices;
  vertices.reserve(positions.size());
  for (const Position& position : positions) {
    // Indexes may shift: [[1, 2], [3], [5, 0, 9]] gives two points, the second being (5, 0).
    if (HasXY(position)) vertices.push_back({position[0], position[1]});
  }
  return vertices;
}

PointList ToPointList(std::span<const Point> vertices) {
  PointList positions;
  positions.reserve(vertices.size());
  for (const Point& vertex : vertices) positions.push_back({vertex.x, vertex.y});
  return positions;
}

bool AllFinite(const PointLists& lists) {
  return std::ranges::all_of(lists, [](const PointList& list) {
    return std::ranges::all_of(list, [](const Position& position) {
      return std::ranges::all_of(position, [](double number) { return std::isfinite(number); });
    });
  });
}

}  // namespace ovra::geometry
