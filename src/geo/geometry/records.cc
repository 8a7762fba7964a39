/*
 * Turns geometry records into JSON text, builds rings from extents and reverses single rings. Both
 * String methods round into a fresh copy and pass it to JsonOrEmpty, which turns a failed write
 * into a log line and an empty string. NewPolygonFromExtent relies on ExtentRings with the sign of
 * the buffer flipped.
 */
#include "geo/geometry/records.h"

#include <algorithm>
#include <utility>

#include "base/log/log.h"
#include "base/value/json.h"
#include "geo/reproj/reproj.h"

namespace ovra::geometry {
namespace {

using reproj::RoundToDecimals;

// `record` is what the log line shows when `form`, its text form, cannot be written.
std::string JsonOrEmpty(ConstRef form, ConstRef record) {
  Result<std::string> json = ToJson(form);
  if (json) return *std::move(json);
  log::Errorf("Unable to marshal %v: %v", record, json.error());
  return "";
}

}  // namespace

std::string PointGeometry::String(std::optional<int> decimals) const {
  const PointGeometry rounded{.X = RoundToDecimals(X, decimals),
                              .Y = RoundToDecimals(Y, decimals),
                              .SpatialReference = SpatialReference};
  return JsonOrEmpty(rounded, *this);
}

std::string PolygonGeometry::String(std::optional<int> decimals) const {
  PointLists rounded;
  for (const PointList& ring : Rings) {
    PointList& out = rounded.emplace_back();
    // Heights and incomplete positions are lost here, but a ring left without points keeps its
    // place in `rounded`.
    for (const auto& [x, y] : ToVertices(ring)) {
      out.push_back({RoundToDecimals(x, decimals), RoundToDecimals(y, decimals)});
    }
  }
  return JsonOrEmpty(rounded, *this);
}

PointLists ExtentRings(const Extent& extent, double margin) {
  const double west = extent.Xmin + margin, east = extent.Xmax - margin;
  const double south = extent.Ymin + margin, north = extent.Ymax - margin;
  return {{{west, south}, {west, north}, {east, north}, {east, south}, {west, south}}};
}

PolygonGeometry NewPolygonFromExtent(const Extent& extent, double buffer) {
  // A negative margin moves the edges outwards: 0 to 10 with a buffer of 1 becomes -1 to 11.
  return {.Rings = ExtentRings(extent, -buffer), .SpatialReference = extent.SpatialReference};
}

void PolygonReversePathAtIndex(PolygonGeometry& polygon, int64_t index) {
  // std::cmp_greater_equal compares by value across signed and unsigned, so -1 is not above the
  // size and needs its own test.
  if (index < 0 || std::cmp_greater_equal(index, polygon.Rings.size())) {
    log::Errorf("Unable to reverse path at index %v (>= %v)", index, polygon.Rings.size());
    return;
  }
  std::ranges::reverse(polygon.Rings[static_cast<size_t>(index)]);
}

namespace {
struct ListedFeatures {
  // Raw text is enough, since only its first character is looked at.
  std::optional<RawJson> Features;
};
RECORD(ListedFeatures) = {FIELD(Features, "features")};
}  // namespace

bool ListsFeatures(std::string_view json) {
  const Result<ListedFeatures> listed = ParseJson<ListedFeatures>(json);
  return listed && listed->Features && listed->Features->text.starts_with('[');
}

}  // namespace ovra::geometry
