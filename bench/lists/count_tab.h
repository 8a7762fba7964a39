// The count tab's build against its floor, printed as figures.
#pragma once

namespace ovra::benchlists {

void MeasureCountTab();

}  // namespace ovra::benchlists
