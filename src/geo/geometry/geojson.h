// GeoJSON (RFC 7946) output. Hand any of these to ToJson(), or make it a member of a record.
//
// Coordinates and rings are written as they are: projecting and winding are the caller's business.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/value/json.h"
#include "geo/geometry/geometry.h"

namespace ovra::geometry {

struct GeoJsonFeature {
  std::string id;                    // left out when empty
  std::optional<Geometry> geometry;  // null when absent
  ValueMap properties;
};

struct GeoJsonFeatureCollection {
  std::vector<GeoJsonFeature> features;
  std::optional<Bounds> bbox;
};

// The JSON form of a Geometry is GeoJSON; for ArcGIS JSON see encoding.h.
void MarshalJSON(JsonWriter& writer, const Geometry& geom);
void MarshalJSON(JsonWriter& writer, const GeoJsonFeature& feature);
void MarshalJSON(JsonWriter& writer, const GeoJsonFeatureCollection& collection);

}  // namespace ovra::geometry
