// The harvest contract's data map of a large order, built against encoding that map as JSON, and
// its growth from an order ten times smaller.
// Run once, from the program's main thread.
#pragma once

namespace ovra::benchcontractmap {

void MeasureDataMap();

}  // namespace ovra::benchcontractmap
