// The short layer document: what the map view needs in order to draw a layer, and no more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "geo/geometry/records.h"
#include "model/featurelayer/symbol.h"

namespace ovra::ags {

struct AgsField {
  std::string Name;
  std::string Type;
  std::string Alias;
  bool Nullable = false;
  bool Editable = false;
  std::optional<int64_t> Length;
};
RECORD(AgsField) = {
    FIELD(Name, "name"),         FIELD(Type, "type"),         FIELD(Alias, "alias"),
    FIELD(Nullable, "nullable"), FIELD(Editable, "editable"), FIELD(Length, "length", kOmitEmpty),
};

struct SlimInfo {
  std::vector<AgsField> Fields;
  // Far more than Norway, so that the map view asks for a layer wherever it looks.
  geometry::Extent Extent = {.Xmax = 5411823.773920158,
                             .Xmin = -3890927.5605337434,
                             .Ymax = 11435103.05156526,
                             .Ymin = 1746684.8904317375,
                             .SpatialReference = {.Wkid = geometry::kWkid25833}};
  featurelayer::DrawingInfo DrawingInfo;
  std::string Name;
  std::string GeometryType;
  ValueMap AdvancedQueryCapabilities;
  std::string SupportedQueryFormats = "JSON";
  std::string Capabilities = "Query";

  // The document as it is served, with each "cimSymbol" in the place of its "symbol".
  Result<std::string> JSONBytes() const;
};
RECORD(SlimInfo) = {
    FIELD(Fields, "fields"),
    FIELD(Extent, "extent"),
    FIELD(DrawingInfo, "drawingInfo"),
    FIELD(Name, "name"),
    FIELD(GeometryType, "geometryType"),
    FIELD(AdvancedQueryCapabilities, "advancedQueryCapabilities"),
    FIELD(SupportedQueryFormats, "supportedQueryFormats"),
    FIELD(Capabilities, "capabilities"),
};

}  // namespace ovra::ags
