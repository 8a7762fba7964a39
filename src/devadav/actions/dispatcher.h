// Carries out what a tap on the field app asks for: the steps of an action, in a fixed order, or a
// step of the plant inventory; then tells the host what to show again. Any thread may call these;
// none sends an event under a lock.
//
//   RETURN_IF_ERROR(appactions::PerformAction(app, core.screens(), route, argument));
#pragma once

#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "devadav/documents/action.h"
#include "devadav/rendering/screen_table.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"

namespace ovra::appactions {

// The route of an intent's action and its argument: a picture, the user's text, a request.
Status PerformAction(const appstate::Snapshot& app, const rendering::ScreenTable& screens,
                     std::string_view route, std::string_view argument);

// The failures of the steps, one to a line in step order. Some failures end the action at once.
Status performAction(const appstate::Snapshot& app, const rendering::ScreenTable& screens,
                     const appdoc::Action& action, std::string_view argument);

Status performProtoAction(const appstate::Snapshot& app, const rendering::ScreenTable& screens,
                          const vm::PBActionType& action, std::string_view argument);

// Builds the jobs lists that the host will ask for again, so that each is answered at once.
Status primeJobsListRefreshState(const appstate::Snapshot& app,
                                 const rendering::ScreenTable& screens,
                                 const std::vector<appdoc::RefreshViewModel>& refresh);

// The next totals screen is built from local data, and the host is asked for it.
void refreshInventoryTotalsFromLocal(const appstate::Snapshot& app);

}  // namespace ovra::appactions
