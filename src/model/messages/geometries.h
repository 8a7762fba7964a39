// The geometries in messages: parsing their bytes, and rewriting them for the host's map.
//
// The bytes are WKB, or ArcGIS JSON when they begin with "{", and the coordinates EPSG:25833. With
// `to_4326` a result is in degrees.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "geo/geometry/geometry.h"
#include "geo/geometry/records.h"
#include "model/messages/features.h"
#include "schema/messages/messages.h"

namespace ovra::model {

struct ParsedGeometry {
  geometry::Geometry geom;
  std::string wkb;  // The bytes given, if they were WKB.
};

// For both, empty bytes are an EmptyResult error.
Result<ParsedGeometry> ParsePBGeometryBytes(std::string_view bytes);
Result<std::string> PBGeometryBytesToAgsJSON(std::string_view bytes, bool to_4326);

// None for empty bytes, and with a log line for bytes that do not parse. The second reads only WKB.
std::optional<geometry::Geometry> Geometry(const pb::PBGeometry& message);
std::optional<geometry::Geometry> DecodeStoredGeometry(std::string_view wkb);

// None for empty bytes.
Result<std::optional<geometry::AnyGeometry>> ToAnyGeometry(const pb::PBGeometry& message,
                                                           bool to_4326);

// The area within `buffer` metres: a square of whole metres around a point, the outline around a
// line, or a polygon's rings moved outwards. None for empty bytes.
Result<std::optional<geometry::PolygonGeometry>> ToPolygonGeometry(const pb::PBGeometry& message,
                                                                   double buffer);

// Rewrite every geometry as ArcGIS JSON. One that cannot be converted is logged and left as it is.
void ToAGS(pb::PBGeometry& message, bool to_4326);
void ToAGS(pb::PBSlimFeature& feature, bool to_4326);
void ToAGS(pb::PBFeature& feature, bool to_4326);
void ToAGS(pb::PBFeatures& features, bool to_4326);
void ToAgs(PBSlimFeatures& features, bool to_4326);
void ConvertAllGeometriesToAGS(pb::PBFeatureGroups& groups, bool to_4326);

geometry::Extent ToAgsExtent(const pb::PBExtent& extent);
geometry::PointGeometry Center(const pb::PBExtent& extent);

// The ground that an image covers. Contains() includes the edges, and is false for an image that
// covers none.
geometry::Extent Extent(const pb::PBGeoJpg& image);
bool Contains(const pb::PBGeoJpg& image, geometry::Point point);
bool HasTag(const pb::PBGeoJpg& image, std::string_view tag);

}  // namespace ovra::model
