// The growth of a details page's save with the jobs in the cached jobs table.
#pragma once

namespace ovra::details {

// Prints the figures.
void MeasureDetailsSave();

}  // namespace ovra::details
