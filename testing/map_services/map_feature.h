// What the stand-ins for map services have on their maps.
#pragma once

#include <string_view>

#include "base/value/value.h"

namespace ovra::standin {

// A square with its lower left corner at x, y in EPSG:25833.
struct MapFeature {
  ValueMap attributes;
  double x = 0;
  double y = 0;
  double side = 100;

  bool Holds(double east, double north) const {
    return east >= x && east <= x + side && north >= y && north <= y + side;
  }

  // As a result of an ArcGIS identify request.
  Value ToIdentifyResult(std::string_view layer_name) const {
    const ValueList ring = {ValueList{x, y}, ValueList{x, y + side}, ValueList{x + side, y + side},
                            ValueList{x + side, y}, ValueList{x, y}};
    return ValueMap{{"layerId", 0},
                    {"layerName", layer_name},
                    {"attributes", attributes},
                    {"geometryType", "esriGeometryPolygon"},
                    {"geometry", ValueMap{{"rings", ValueList(1, Value(ring))},
                                          {"spatialReference", ValueMap{{"wkid", 25833}}}}}};
  }
};

}  // namespace ovra::standin
