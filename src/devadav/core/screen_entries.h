// The table through which the screen and action dispatchers reach the jobs lists, the job map and
// the plant inventory, filled with the modules that build them.
#pragma once

#include "devadav/rendering/screen_table.h"

namespace ovra::appcore {

rendering::ScreenTable FilledScreenTable();

}  // namespace ovra::appcore
