// Measures the planner's save of a changed measure and prints its figures.
#pragma once

namespace ovra {

void MeasurePlannerSave();

}  // namespace ovra
