// The answer to an ArcGIS identify request: what lies at a point of the map. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "geo/geometry/position.h"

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
};
RECORD(AgsIdentifyResponse) = {
    FIELD(Results, "results"),
};

}  // namespace ovra::agsidentify
