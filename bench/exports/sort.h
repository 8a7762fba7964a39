// Measures how sorting the export tables grows with the rows, and prints the figure.
#pragma once

namespace ovra::exports {

void MeasureSort();

}  // namespace ovra::exports
