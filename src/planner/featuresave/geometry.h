// The geometry of a feature that the planner saves, and the silviculture rule that two measures of
// one job may not have the same geometry. Pure functions of the state and the stored features.
#pragma once

#include <optional>

#include "base/error/error.h"
#include "geo/geometry/geometry.h"
#include "model/collection/collection.h"
#include "planner/planner/state.h"
#include "schema/messages/messages.h"
#include "store/features/reader.h"

namespace ovra::planner {

// Reads the feature's geometry, WKB or ArcGIS JSON, and makes its bytes WKB. For a polygon
// collection it stamps the silviculture area values from the area in decares, to two decimals.
// None for a feature without geometry.
Result<std::optional<geometry::Geometry>> handleGeometryStuff(const PlannerState& state,
                                                              pb::PBSlimFeature& feature,
                                                              const model::Collection& col);

// Square metres to decares, rounded to two decimals with halves away from zero.
double DecaresOf(double square_metres);

// Refuses to move a stored measure onto the exact geometry of a sibling under the same parent.
// New measures, unchanged geometries and features of other collections pass.
Status rejectDuplicateSkogkulturSiblingGeometry(const PlannerState& state, const store::Reader& db,
                                                const model::Collection& col,
                                                const pb::PBValues& values,
                                                const geometry::Geometry* geom);

}  // namespace ovra::planner
