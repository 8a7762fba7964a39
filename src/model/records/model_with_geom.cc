/*
 * Turns a record's geometry into bytes, dereferencing it only when one is set.
 */
#include "model/records/model_with_geom.h"

#include "geo/geometry/wkb.h"

namespace ovra::model {

std::string ModelWithGeom::GetGeometryBytes() const {
  return Geometry ? geometry::MarshalWkb(*Geometry) : "";
}

}  // namespace ovra::model
