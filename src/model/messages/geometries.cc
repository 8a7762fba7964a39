/*
 * Turns the geometry bytes in messages into shapes, and rewrites them as ArcGIS JSON.
 * ParsePBGeometryBytes() tells the two encodings apart and serves Geometry(), ToAnyGeometry() and
 * PBGeometryBytesToAgsJSON(), whereas DecodeStoredGeometry() reads WKB directly. The ToAGS()
 * overloads descend from lists and features to a single geometry message and replace its bytes in
 * place, so DecodeStoredGeometry() has to run before them, not after. The remaining functions
 * derive extents, centres and hits from plain coordinates.
 */
#include "model/messages/geometries.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "geo/geometry/encoding.h"
#include "geo/geometry/measure.h"
#include "geo/geometry/reshape.h"
#include "geo/geometry/wkb.h"

namespace ovra::model {
namespace {

using geometry::AnyGeometry;
using geometry::PolygonGeometry;

// WKB begins with a byte order mark of 0 or 1, so it cannot be taken for JSON. White space before
// the brace is accepted.
bool IsAgsJson(std::string_view bytes) { return text::TrimSpace(bytes).starts_with('{'); }

// "[0 1 255]".
std::string ByteList(std::string_view bytes) { return Value(Bytes{std::string(bytes)}).String(); }

// Rounds each side outwards so that the square never shrinks: X = 100.4 with a buffer of 10 spans
// 90.4 to 110.4 and becomes 90 to 111.
PolygonGeometry SquareAround(const AnyGeometry& point, double buffer) {
  geometry::Extent square = geometry::NewExtentFromAny(point, buffer).value();
  square.Xmax = std::ceil(square.Xmax);
  square.Ymax = std::ceil(square.Ymax);
  square.Xmin = std::floor(square.Xmin);
  square.Ymin = std::floor(square.Ymin);
  return {.Rings = geometry::ExtentRings(square), .SpatialReference = square.SpatialReference};
}

}  // namespace

Result<ParsedGeometry> ParsePBGeometryBytes(std::string_view bytes) {
  // The kind of this error matters: ToAGS() tells it from a parse failure and clears the bytes
  // instead of logging.
  if (bytes.empty()) return NewEmptyResult("empty geometry");
  if (IsAgsJson(bytes)) {
    ASSIGN_OR_RETURN(auto encoded, geometry::AgsJsonToGeomBytes(bytes));
    return ParsedGeometry{std::move(encoded.geom), std::move(encoded.wkb)};
  }
  ASSIGN_OR_RETURN(auto geom, geometry::UnmarshalWkb(bytes), "unmarshal WKB geometry");
  return ParsedGeometry{std::move(geom), std::string(bytes)};
}

Result<std::string> PBGeometryBytesToAgsJSON(std::string_view bytes, bool to_4326) {
  // JSON that needs no reprojection is returned byte for byte without being parsed, so a repeated
  // ToAGS() without `to_4326` changes nothing.
  if (!to_4326 && IsAgsJson(bytes)) return std::string(bytes);
  ASSIGN_OR_RETURN(const ParsedGeometry parsed, ParsePBGeometryBytes(bytes));
  return geometry::GeomToAgsJson(parsed.geom, to_4326);
}

std::optional<geometry::Geometry> Geometry(const pb::PBGeometry& message) {
  // Checked first so that a message without a geometry is not logged as an error.
  if (message.geom().empty()) return std::nullopt;
  Result<ParsedGeometry> parsed = ParsePBGeometryBytes(message.geom());
  if (parsed) return std::move(parsed->geom);
  log::Errorf("Unable to convert geom bytes to geom: %v", parsed.error());
  return std::nullopt;
}

std::optional<geometry::Geometry> DecodeStoredGeometry(std::string_view wkb) {
  if (wkb.empty()) return std::nullopt;
  Result<geometry::Geometry> geom = geometry::UnmarshalWkb(wkb);
  if (geom) return *std::move(geom);
  log::Errorf("DBGeometry unable to unmarshal geom %v", ByteList(wkb));
  return std::nullopt;
}

Result<std::optional<AnyGeometry>> ToAnyGeometry(const pb::PBGeometry& message, bool to_4326) {
  // The optional stands for absence and the Result for failure, so callers have to test both
  // before they use the geometry.
  if (message.geom().empty()) return std::nullopt;
  ASSIGN_OR_RETURN(const ParsedGeometry parsed, ParsePBGeometryBytes(message.geom()));
  ASSIGN_OR_RETURN(AnyGeometry any, geometry::NewAgsAnyFromGeomT(parsed.geom, to_4326));
  return any;
}

Result<std::optional<PolygonGeometry>> ToPolygonGeometry(const pb::PBGeometry& message,
                                                         double buffer) {
  ASSIGN_OR_RETURN(std::optional<AnyGeometry> any, ToAnyGeometry(message, /*to_4326=*/false));
  if (!any) return std::nullopt;

  // The west coast has negative eastings; the empty point has NaN.
  if (std::abs(any->X) > 0) return SquareAround(*any, buffer);
  // Only the paths are moved out. The rings and the spatial reference stay in `any` for the
  // polygon case below, which is reached when there is no line to buffer.
  if (auto outline = geometry::BufferPolyline(
          {.Paths = std::move(any->Paths), .SpatialReference = any->SpatialReference}, buffer)) {
    return outline;
  }
  // A shape with no content, such as an empty point, ends here as an EmptyResult error, unlike
  // empty bytes, which give none.
  if (any->Rings.empty()) return NewEmptyResult("toPolygonGeometry got empty geometry");
  // With a buffer of 0 or less the rings are returned unchanged.
  if (buffer > 0) {
    for (geometry::PointList& ring : any->Rings) ring = geometry::BufferPolygon(ring, buffer);
  }
  return PolygonGeometry{.Rings = std::move(any->Rings), .SpatialReference = any->SpatialReference};
}

void ToAGS(pb::PBGeometry& message, bool to_4326) {
  if (message.geom().empty()) return;
  // The JSON is built in full before the message is touched, so a failed conversion leaves the
  // original bytes in place.
  Result<std::string> json = PBGeometryBytesToAgsJSON(message.geom(), to_4326);
  if (json) {
    message.set_geom(*std::move(json));
  } else if (json.error().As<EmptyResult>()) {
    message.clear_geom();
  } else {
    log::Errorf("Unable to convert geom bytes %v to ags: %v", ByteList(message.geom()),
                json.error());
  }
}

void ToAGS(pb::PBSlimFeature& feature, bool to_4326) {
  // Without the check, mutable_geometry() would give a feature an empty geometry that it did not
  // have. The overload for PBFeature keeps to the same rule.
  if (feature.has_geometry()) ToAGS(*feature.mutable_geometry(), to_4326);
}

void ToAGS(pb::PBFeature& feature, bool to_4326) {
  if (feature.has_geometry()) ToAGS(*feature.mutable_geometry(), to_4326);
}

void ToAGS(pb::PBFeatures& features, bool to_4326) {
  for (pb::PBSlimFeature& feature : *features.mutable_features()) ToAGS(feature, to_4326);
}

void ToAgs(PBSlimFeatures& features, bool to_4326) {
  for (pb::PBSlimFeature& feature : features) ToAGS(feature, to_4326);
}

void ConvertAllGeometriesToAGS(pb::PBFeatureGroups& groups, bool to_4326) {
  for (pb::PBFeatures& group : *groups.mutable_groups()) ToAGS(group, to_4326);
}

geometry::Extent ToAgsExtent(const pb::PBExtent& extent) {
  return {.Xmax = extent.xmax(),
          .Xmin = extent.xmin(),
          .Ymax = extent.ymax(),
          .Ymin = extent.ymin(),
          .SpatialReference = {.Wkid = extent.wkid()}};
}

geometry::PointGeometry Center(const pb::PBExtent& extent) {
  // The midpoint is the lower bound plus half the width: 100 to 300 gives 100 + 200 * 0.5 = 200.
  return {.X = extent.xmin() + (extent.xmax() - extent.xmin()) * 0.5,
          .Y = extent.ymin() + (extent.ymax() - extent.ymin()) * 0.5,
          .SpatialReference = {.Wkid = extent.wkid()}};
}

geometry::Extent Extent(const pb::PBGeoJpg& image) {
  // The image stores its top left and bottom right corners. Northings grow upwards, so the top
  // gives Ymax and the bottom Ymin.
  return {.Xmax = image.xbottomright(),
          .Xmin = image.xtopleft(),
          .Ymax = image.ytopleft(),
          .Ymin = image.ybottomright(),
          .SpatialReference = {.Wkid = geometry::kWkid25833}};
}

bool Contains(const pb::PBGeoJpg& image, geometry::Point point) {
  const geometry::Extent ground = Extent(image);
  // The strict comparisons rule out an image without width or height. Since the edges count as
  // inside, an image whose corners are all 0 would otherwise contain the point (0, 0).
  return ground.Xmin < ground.Xmax && ground.Ymin < ground.Ymax &&  //
         ground.Xmin <= point.x && point.x <= ground.Xmax &&        //
         ground.Ymin <= point.y && point.y <= ground.Ymax;
}

bool HasTag(const pb::PBGeoJpg& image, std::string_view tag) {
  // The whole tag has to match, including upper and lower case.
  return std::find(image.tags().begin(), image.tags().end(), tag) != image.tags().end();
}

}  // namespace ovra::model
