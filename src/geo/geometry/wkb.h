// Well-known binary, the form in which geometries are stored and synchronised.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "geo/geometry/geometry.h"

namespace ovra::geometry {

// Two-dimensional, big-endian and without SRID, as every writer in the system has it.
std::string MarshalWkb(const Geometry& geom);

// Reads either byte order. Heights and measures (the ISO types from 1001 up) are dropped, and bytes
// after the geometry are ignored. The bytes need not be trusted: a count is checked against what is
// left before anything is allocated for it, and nesting is limited.
Result<Geometry> UnmarshalWkb(std::string_view bytes);

}  // namespace ovra::geometry
