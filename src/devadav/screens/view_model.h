// The one way in by which the host asks for a screen: a route, and for the jobs lists an argument.
// It keeps the current job in step with the routes, and picks the builder by the target type; the
// jobs lists, the job map and the plant inventory are reached through the screen table. Any thread
// may call these.
//
//   results::PBByteResult screen = screens::ViewModel(app, core.screens(), route, "");
#pragma once

#include <string_view>

#include "devadav/rendering/screen_table.h"
#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"

namespace ovra::screens {

results::PBByteResult ViewModel(const appstate::Snapshot& app,
                                const rendering::ScreenTable& screens, std::string_view route,
                                std::string_view argument);

// The plant inventory's screens, by the name in the details.
results::PBByteResult viewModelProto(const appstate::Snapshot& app,
                                     const rendering::ScreenTable& screens,
                                     const vm::PBDestinationDetails& details);

}  // namespace ovra::screens
