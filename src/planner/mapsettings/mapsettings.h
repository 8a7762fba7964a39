// The planner's map settings and the device's position on the map. Any thread may call these.
#pragma once

#include "base/error/error.h"
#include "geo/geometry/records.h"
#include "planner/planner/env.h"

namespace ovra::planner {

// The position that the host's location callback gives, in EPSG:25833 rounded to centimetres.
// Without a callback, or when it fails, the error says so; there is no other source.
Result<geometry::PointGeometry> getCurrentLocationAsPointGeometry(PlannerEnv& env,
                                                                  const PlannerStatePtr& state);

}  // namespace ovra::planner
