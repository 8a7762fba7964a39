// The base of every typed record of a collection's features.
//
// Such a record has one member per attribute, with the attribute's name as its JSON key. The
// member's own name is that key in capitals, with "P_" for a leading "_". Dates are seconds since
// 1970, and "_Boolean" integers 0 or 1.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <utility>

#include "base/value/record.h"
#include "geo/geometry/geometry.h"

namespace ovra::model {

// The geometry is no attribute, so a record's field table leaves it out.
struct ModelWithGeom {
  std::optional<geometry::Geometry> Geometry;  // In EPSG:25833.

  // Null when there is none.
  const geometry::Geometry* GetGeometry() const { return Geometry ? &*Geometry : nullptr; }
  // WKB; empty when there is none.
  std::string GetGeometryBytes() const;
  void SetGeometry(std::optional<geometry::Geometry> geom) { Geometry = std::move(geom); }
};

template <class T>
concept ModelWithGeomInterface = std::derived_from<T, ModelWithGeom> && Record<T>;

}  // namespace ovra::model
