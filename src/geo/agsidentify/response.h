// The answer to an ArcGIS identify request: what lies at a point of the map. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "geo/geometry/records.h"

namespace ovra::agsidentify {

struct AgsIdentifySpatialReference {
  std::optional<int64_t> Wkid;
  std::optional<int64_t> LatestWkid;
};
RECORD(AgsIdentifySpatialReference) = {
    FIELD(Wkid, "wkid", kOmitEmpty),
    FIELD(LatestWkid, "latestWkid", kOmitEmpty),
};

// A polygon, a polyline or a point, by which members are present.
struct AgsIdentifyGeometry {
  std::optional<geometry::PointLists> Rings;
  std::optional<geometry::PointLists> Paths;
  std::optional<double> X;
  std::optional<double> Y;
  std::optional<AgsIdentifySpatialReference> SpatialReference;

  // The area within the rings, in square coordinate units; none when there is none.
  std::optional<double> Area() const;
};
RECORD(AgsIdentifyGeometry) = {
    FIELD(Rings, "rings", kOmitEmpty),
    FIELD(Paths, "paths", kOmitEmpty),
    FIELD(X, "x", kOmitEmpty),
    FIELD(Y, "y", kOmitEmpty),
    FIELD(SpatialReference, "spatialReference", kOmitEmpty),
};

// One hit.
struct AgsIdentifyResult {
  int64_t LayerID = 0;  // of the service's sub-layer
  std::string LayerName;
  std::string DisplayFieldName;
  std::string Value;
  ValueMap Attributes;
  std::optional<std::string> GeometryType;
  std::optional<AgsIdentifyGeometry> Geometry;
  std::optional<std::string> EsriSymbol;  // JSON text

  // The attribute in its printed form; "" when it is missing or null.
  std::string StringAttr(std::string_view name) const;

  // For "s/ATTRIBUTE/REGEX/REPLACEMENT/": the attribute's text with every match replaced. In the
  // replacement "$1" and "${name}" stand for groups of the match, and "$$" for a dollar sign.
  Result<std::string> RegexStringAttr(std::string_view pattern) const;

  // RegexStringAttr() for a name that begins with "s/", else StringAttr(). A bad pattern is logged
  // and answered as it is.
  std::string GetStringAttr(std::string_view name) const;

  // 0 for an attribute that is missing, and with a warning for one that is no such number.
  int64_t IntAttr(std::string_view name) const;
  double FloatAttr(std::string_view name) const;

  // One polygon when the geometry has rings, else none.
  geometry::PolygonGeometries PolygonGeometries() const;
};
RECORD(AgsIdentifyResult) = {
    FIELD(LayerID, "layerId"),
    FIELD(LayerName, "layerName"),
    FIELD(DisplayFieldName, "displayFieldName"),
    FIELD(Value, "value"),
    FIELD(Attributes, "attributes", kNullWhenEmpty),
    FIELD(GeometryType, "geometryType", kOmitEmpty),
    FIELD(Geometry, "geometry", kOmitEmpty),
    FIELD(EsriSymbol, "esriSymbol", kOmitEmpty),
};

struct AgsIdentifyResponse {
  std::vector<AgsIdentifyResult> Results;

  // The first result if its geometry has rings, else null.
  const AgsIdentifyResult* FirstResult() const;
};
RECORD(AgsIdentifyResponse) = {
    FIELD(Results, "results"),
};

}  // namespace ovra::agsidentify
