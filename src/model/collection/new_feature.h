// Blank features of a collection, and the entries that a feature's values lack.
#pragma once

#include <cstdint>
#include <string_view>

#include "geo/geometry/geometry.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// A feature with one entry per field, all without a value but the global id: `global_id`, or a new
// random UUID when that is empty. Its geometry holds only that id.
pb::PBSlimFeature NewFeature(const Collection& col, std::string_view global_id = {});

// A geometry of the collection's type: a point at (0, 0), or lines or a polygon without vertices.
// An unknown type is logged as a failure and gives the point.
geometry::Geometry EmptyGeometry(const Collection& col);

// When `values` has no entry for the field, adds one with the empty value of the field's type (no
// value for tables and lists) and sorts the entries by field id. An unknown id is only logged.
void EnsureFieldExists(const Collection& col, int32_t field_id, pb::PBValues& values);

// Appends an entry without a value for each field that has none, in field order.
void AddingMissingFields(const Collection& col, pb::PBValues& values);

}  // namespace ovra::model
