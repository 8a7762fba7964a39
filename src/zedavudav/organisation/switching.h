// What logging out must do in step with the switches of organisation (choice.cc).
#pragma once

#include <functional>

#include "base/error/error.h"

namespace ovra::adminorg {

// Runs `work` once the switch under way, if any, has ended, and holds further switches off until
// it has returned. On the thread of a switch, from the callback of an event that the switch sends,
// it fails rather than wait for that switch.
Status WithNoSwitchUnderWay(const std::function<Status()>& work);

}  // namespace ovra::adminorg
