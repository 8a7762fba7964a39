// Work on a login's databases as a whole. Any thread may call these.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"

namespace ovra::appdbs {

// Syncs every collection of jobs to the end. A call that arrives meanwhile shares the outcome.
Status refreshAllRAravadaded(const appstate::Snapshot& app);

// The same in the background, at most every ten seconds. When it has succeeded, the host is told to
// ask for the view model again.
void triggerBackgroundRAravadadedRefresh(const appstate::Snapshot& app,
                                         std::string_view view_model_name);

// Sends the databases to support, and answers where they are.
Result<pb::PBString> UploadSyncDatabases(const appstate::Snapshot& app);

}  // namespace ovra::appdbs
