// Measures the planner's search for the main number of a cadastral unit, and prints its figures.
// Run once, from the program's main thread.
#pragma once

namespace ovra {

void MeasureRegisters();

}  // namespace ovra
