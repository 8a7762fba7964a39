// The harvest contract's data map of a large order, built against encoding that map as JSON, and
// its growth from an order ten times smaller.
#pragma once

namespace ovra::benchcontractmap {

void MeasureDataMap();

}  // namespace ovra::benchcontractmap
