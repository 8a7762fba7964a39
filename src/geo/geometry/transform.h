// Projection of whole ArcGIS records between EPSG:4326 and EPSG:25833.
//
// Heights are dropped. A point with fewer than two numbers is logged and left out. With `decimals`
// the results are rounded to that many.
#pragma once

#include <optional>

#include "geo/geometry/records.h"

namespace ovra::geometry {

// The box around the projected edges: the four corners, and where a parallel edge crosses 15° E.
Extent ExtentFrom4326To25833(const Extent& extent);

// These change the record in place and set its wkid.
void PolylineFrom4326To25833(PolylineGeometry& polyline, std::optional<int> decimals = {});
void PolygonFrom4326To25833(PolygonGeometry& polygon, std::optional<int> decimals = {});

// These return the new paths or rings.
PointLists PolylineFrom25833To4326(const PolylineGeometry& polyline,
                                   std::optional<int> decimals = {});
PointLists PolygonFrom25833To4326(const PolygonGeometry& polygon, std::optional<int> decimals = {});

}  // namespace ovra::geometry
