// Measures the planner's map of all jobs, as the admin map asks for it, and prints its figures.
// Run once, from the program's main thread.
#pragma once

namespace ovra {

void MeasurePlannerMap();

}  // namespace ovra
