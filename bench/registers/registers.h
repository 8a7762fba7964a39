// Measures the planner's search for the main number of a cadastral unit, and prints its figures.
#pragma once

namespace ovra {

void MeasureRegisters();

}  // namespace ovra
