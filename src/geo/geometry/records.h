// Geometries in the ArcGIS JSON format, as map clients and map services exchange them.
//
// Inside the system coordinates are EPSG:25833 metres; at the map client and at public services
// they are EPSG:4326, with the longitude as x. An outline runs clockwise and a hole
// counter-clockwise, and a ring repeats its first point at the end. The records are plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/record.h"
#include "geo/geometry/position.h"

namespace ovra::geometry {

inline constexpr int64_t kWkid25833 = 25833;  // UTM zone 33 north
inline constexpr int64_t kWkid4326 = 4326;    // longitude and latitude

struct SpatialReference {
  int64_t Wkid = 0;
  int64_t LatestWkid = 0;

  bool operator==(const SpatialReference&) const = default;
};
RECORD(SpatialReference) = {
    FIELD(Wkid, "wkid"),
    FIELD(LatestWkid, "latestWkid", kOmitEmpty),
};

struct PointGeometry {
  double X = 0;
  double Y = 0;
  geometry::SpatialReference SpatialReference;

  // The JSON text, rounded to `decimals` if given; empty, with a log line, if there is none.
  std::string String(std::optional<int> decimals = std::nullopt) const;
  bool operator==(const PointGeometry&) const = default;
};
RECORD(PointGeometry) = {
    FIELD(X, "x"),
    FIELD(Y, "y"),
    FIELD(SpatialReference, "spatialReference"),
};

struct PolylineGeometry {
  PointLists Paths;
  geometry::SpatialReference SpatialReference;
  std::optional<double> Length;  // as the sender computed it

  bool operator==(const PolylineGeometry&) const = default;
};
RECORD(PolylineGeometry) = {
    FIELD(Paths, "paths", kNullWhenEmpty),
    FIELD(SpatialReference, "spatialReference"),
    FIELD(Length, "_length", kOmitEmpty),
};

struct PolygonGeometry {
  PointLists Rings;
  geometry::SpatialReference SpatialReference;
  std::optional<double> Area;  // as the sender computed it

  // The JSON text of the rings alone, x and y only; otherwise like that of a point.
  std::string String(std::optional<int> decimals = std::nullopt) const;
  bool operator==(const PolygonGeometry&) const = default;
};
RECORD(PolygonGeometry) = {
    FIELD(Rings, "rings", kNullWhenEmpty),
    FIELD(SpatialReference, "spatialReference"),
    FIELD(Area, "_area", kOmitEmpty),
};

using PolygonGeometries = std::vector<PolygonGeometry>;

// A point, a polygon or a polyline, by which members are filled.
struct AnyGeometry {
  double X = 0;
  double Y = 0;
  PointLists Rings;
  PointLists Paths;
  geometry::SpatialReference SpatialReference;

  bool IsValid() const { return X != 0 || Y != 0 || !Rings.empty() || !Paths.empty(); }
  bool operator==(const AnyGeometry&) const = default;
};
RECORD(AnyGeometry) = {
    FIELD(X, "x", kOmitEmpty),
    FIELD(Y, "y", kOmitEmpty),
    FIELD(Rings, "rings", kOmitEmpty),
    FIELD(Paths, "paths", kOmitEmpty),
    FIELD(SpatialReference, "spatialReference"),
};

struct Extent {
  double Xmax = 0;
  double Xmin = 0;
  double Ymax = 0;
  double Ymin = 0;
  geometry::SpatialReference SpatialReference;

  bool operator==(const Extent&) const = default;
};
RECORD(Extent) = {
    FIELD(Xmax, "xmax"),
    FIELD(Xmin, "xmin"),
    FIELD(Ymax, "ymax"),
    FIELD(Ymin, "ymin"),
    FIELD(SpatialReference, "spatialReference"),
};

// One closed, clockwise ring through the extent's corners, each moved *inwards* by `margin`.
PointLists ExtentRings(const Extent& extent, double margin = 0);

// The extent, *grown* by `buffer`, as a polygon with the same spatial reference.
PolygonGeometry NewPolygonFromExtent(const Extent& extent, double buffer = 0);

// Turns one ring round. An index that is out of range is logged and changes nothing.
void PolygonReversePathAtIndex(PolygonGeometry& polygon, int64_t index);

// Whether an answer holds a list of features under "features", though it may be empty: an answer
// without one (null, {}, an error page) is no list of none.
bool ListsFeatures(std::string_view json);

}  // namespace ovra::geometry
