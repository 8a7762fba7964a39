// Conversions between the ArcGIS JSON records and Geometry.
//
// Each ArcGIS ring becomes a polygon of its own, with its points reversed: outlines then run
// counter-clockwise and holes clockwise, so the signed area of the whole has the holes taken off.
// The way back reverses them again. Points with fewer than two numbers are dropped, and so are the
// rings and paths that become too short. All functions are pure.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "geo/geometry/geometry.h"
#include "geo/geometry/records.h"

namespace ovra::geometry {

struct EncodedGeometry {
  Geometry geom;  // a Point, MultiLineString or MultiPolygon
  std::string wkb;
  double area = 0;  // signed; 0 for points and lines
};

// Reads a geometry that has "rings", "paths" or "x", looked for in that order. The empty text is an
// EmptyResult error, so that a missing geometry can be told from a broken one.
Result<EncodedGeometry> AgsJsonToGeomBytes(std::string_view json);

// Open rings are closed. It is an error when no ring, or no path, is left.
Result<MultiPolygon> NewGeomMultiPolygonFromAgsPolygon(const PolygonGeometry& polygon);
Result<MultiLineString> NewGeomMultiLineStringFromAgsPolyline(const PolylineGeometry& polyline);

Bounds ExtentBounds(const Extent& extent);

// The functions below take geometries in EPSG:25833. With `to_4326` the result is in degrees.

// The ArcGIS JSON text of a Point, MultiLineString or MultiPolygon; other kinds are errors.
Result<std::string> GeomToAgsJson(const Geometry& geom, bool to_4326 = false);
// Also takes a single LineString or Polygon.
Result<AnyGeometry> NewAgsAnyFromGeomT(const Geometry& geom, bool to_4326 = false);

PointGeometry NewAgsPointFromGeom(Point point, bool to_4326 = false);
PolylineGeometry NewAgsPolylineFromGeomLineString(const LineString& line, bool to_4326 = false);
PolylineGeometry NewAgsPolylineFromGeomMultiLineString(const MultiLineString& lines,
                                                       bool to_4326 = false);
PolygonGeometry NewAgsPolygonFromGeomPolygon(const Polygon& polygon, bool to_4326 = false);
PolygonGeometry NewAgsPolygonGeometryFromMultiGeom(const MultiPolygon& polygons,
                                                   bool to_4326 = false);

}  // namespace ovra::geometry
