// What logging in and out must do in step with the switches of organisation (choice.cc).
#pragma once

#include <functional>

#include "base/error/error.h"
#include "devadav/core/devadav.h"
#include "devadav/state/snapshot.h"
#include "zedavudav/organisation/organisation.h"

namespace ovra::adminorg {

// Runs `work` once the switch under way, if any, has ended, and holds further switches off until
// it has returned. On the thread of a switch, from the callback of an event that the switch sends,
// it fails rather than wait for that switch.
Status WithNoSwitchUnderWay(const std::function<Status()>& work);

// After a login: forgets the organisation chosen in an earlier session when the user who has just
// logged in may not use it, and else sets the core and the planner up for it, as a start does. A
// choice that cannot be checked now stays; one that cannot be set up is forgotten.
void SettleChoiceAfterLogin(appcore::Devadav& core, const SwitchHooks& hooks);

}  // namespace ovra::adminorg
