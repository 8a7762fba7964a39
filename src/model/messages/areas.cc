/*
 * Decodes the geometry of features and derives areas, selections and merged shapes from it. Two
 * ways of decoding are in use: Area() and JoinPolygonGeometries() call DecodeStoredGeometry(),
 * which reads WKB alone and turns a parse failure into a log line, while Filter() and
 * ToHoleLessFeatureCollection() use parsers that also take ArcGIS JSON and pass the error to the
 * caller. ToHoleLessFeatureCollection() needs two passes, because the share of points for a ring
 * depends on the total over all features.
 */
#include "model/messages/areas.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "geo/geometry/containment.h"
#include "geo/geometry/measure.h"
#include "geo/geometry/reshape.h"
#include "geo/reproj/reproj.h"
#include "model/messages/geometries.h"
#include "schema/wire/log_text.h"

namespace ovra::model {
namespace {

using geometry::MultiPolygon;
using geometry::Polygon;
using geometry::Ring;

constexpr int kDegreeDecimals = 5;
constexpr int64_t kFewestRingPoints = 3;

// False for a geometry that is neither a polygon nor a multipolygon.
bool AddPolygonOutlines(const geometry::Geometry& geom, std::vector<Ring>& outlines) {
  // A polygon without rings adds nothing but still counts as handled, so AddOutlines() logs no
  // warning for it.
  const auto add = [&](const Polygon& polygon) {
    if (!polygon.rings.empty()) outlines.push_back(polygon.rings.front());
  };
  if (const auto* polygon = geom.As<Polygon>()) {
    add(*polygon);
  } else if (const auto* multi = geom.As<MultiPolygon>()) {
    std::ranges::for_each(multi->polygons, add);
  } else {
    return false;
  }
  return true;
}

// Looks one level deep: a collection inside a collection is neither polygon nor multipolygon, so
// it is logged and skipped as a point would be.
void AddOutlines(const geometry::Geometry& geom, std::vector<Ring>& outlines) {
  if (const auto* collection = geom.As<geometry::GeometryCollection>()) {
    for (const geometry::Geometry& member : collection->members) {
      if (AddPolygonOutlines(member, outlines)) continue;
      log::Warnf("ToHoleLessFeatureCollection: skipping non-polygon in GeometryCollection: %T",
                 member);
    }
  } else if (!AddPolygonOutlines(geom, outlines)) {
    log::Warnf("ToHoleLessFeatureCollection: unknown geometry type: %T", geom);
  }
}

// 0 when the rings need no thinning.
int64_t PointsPerRing(const std::vector<Ring>& rings, int64_t max_total_points) {
  int64_t total = 0;
  for (const Ring& ring : rings) total += std::ssize(ring);
  // Without rings the total is 0 and this returns, which also keeps the division below from a zero
  // divisor.
  if (max_total_points < 1 || total <= max_total_points) return 0;

  // Every ring gets the same share, whatever its size. Ten rings of 50 points with a limit of 200
  // get 20 each; with a limit of 20 the quotient 2 is raised to 3, so the shares then add up to
  // 30.
  const int64_t limit = std::max(max_total_points / std::ssize(rings), kFewestRingPoints);
  log::Debugf(
      "Simplifying %d polygons from %d total points to max %d total points (%d per polygon)",
      rings.size(), total, max_total_points, limit);
  return limit;
}

Polygon ToGeoJsonPolygon(Ring outline, int64_t max_points) {
  for (geometry::Point& point : outline) {
    const auto [lon, lat] = reproj::Project25833To4326(point.x, point.y, kDegreeDecimals);
    point = {lon, lat};
  }
  Polygon polygon{.rings = {geometry::DownsampleRing(outline, max_points)}};
  // Reversal turns a clockwise ring counterclockwise. A closed ring stays closed, as its first and
  // last points are equal.
  std::ranges::reverse(polygon.rings.front());
  return polygon;
}

}  // namespace

double Area(const pb::PBSlimFeature& feature) {
  const auto geom = DecodeStoredGeometry(feature.geometry().geom());
  return geom ? geometry::AreaFromGeomT(*geom) : 0;
}

Result<PBSlimFeatures> Filter(const pb::PBFeatures& features,
                              const geometry::PolygonGeometry& area) {
  PBSlimFeatures inside;
  for (const pb::PBSlimFeature& feature : features.features()) {
    // The coordinates stay in EPSG:25833, so `area` has to be in that system too.
    ASSIGN_OR_RETURN(const auto any, ToAnyGeometry(feature.geometry(), /*to_4326=*/false));
    if (!any) {
      log::Debugf("Any geometry for feature %v is empty", wire::LogText(feature.geometry()));
      continue;
    }
    const Result<geometry::PointGeometry> center = geometry::NewCenterPointFromAny(*any);
    if (!center) {
      log::Warnf("Skipping feature with invalid geometry: %v", center.error());
    } else if (geometry::PolygonContainsPoint(area, *center)) {
      inside.push_back(feature);
    }
  }
  return inside;
}

MultiPolygon JoinPolygonGeometries(const pb::PBFeatures& features) {
  MultiPolygon joined;
  for (const pb::PBSlimFeature& feature : features.features()) {
    if (!feature.has_geometry()) {
      // The values may name people: the line leaves them out.
      log::Warnf("Geometry for %v is empty", "");
      continue;
    }
    auto geom = DecodeStoredGeometry(feature.geometry().geom());
    if (!geom) continue;
    // A plain Polygon does not match either and ends in the warning below. Matching polygons are
    // appended as they are, so overlapping ones stay separate.
    if (auto* multi = geom->As<MultiPolygon>()) {
      std::ranges::move(multi->polygons, std::back_inserter(joined.polygons));
    } else {
      log::Warnf("Unexpected geometry type %T for %v", *geom, *geom);
    }
  }
  log::Debugf("Multipolygon now contains %v geometries", joined.polygons.size());
  return joined;
}

Result<geometry::GeoJsonFeatureCollection> ToHoleLessFeatureCollection(
    const pb::PBFeatures& features, int64_t max_total_points) {
  std::vector<Ring> outlines;
  for (const pb::PBSlimFeature& feature : features.features()) {
    // ParsePBGeometryBytes() reports empty bytes as an error, so without this check one feature
    // lacking a geometry would fail the whole call.
    if (feature.geometry().geom().empty()) continue;
    ASSIGN_OR_RETURN(const ParsedGeometry parsed, ParsePBGeometryBytes(feature.geometry().geom()));
    AddOutlines(parsed.geom, outlines);
  }

  const int64_t max_points = PointsPerRing(outlines, max_total_points);
  MultiPolygon polygons;
  for (Ring& outline : outlines) {
    polygons.polygons.push_back(ToGeoJsonPolygon(std::move(outline), max_points));
  }
  geometry::GeoJsonFeatureCollection collection;
  // The feature is added even when no outline was found; its MultiPolygon is then empty.
  collection.features.emplace_back().geometry = std::move(polygons);
  return collection;
}

}  // namespace ovra::model
