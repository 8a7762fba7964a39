// The count tab's build against its floor, printed as figures.
// Run once, from the program's main thread.
#pragma once

namespace ovra::benchlists {

void MeasureCountTab();

}  // namespace ovra::benchlists
