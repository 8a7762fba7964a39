// Decides which collections the app syncs for a user.
#pragma once

#include <string>
#include <vector>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "org/syncconfig/sync_config.h"
#include "schema/messages/messages.h"

namespace ovra::appsetup {

// The app's built-in table for these organisations, with their access grants. It may read an
// organisation's configuration from the network. Any thread may call this.
Result<syncconfig::BuiltSyncConfig> CollectionsToSync(const appstate::Snapshot& app,
                                                      const std::vector<std::string>& org_nums,
                                                      const pb::PBUser& user);

}  // namespace ovra::appsetup
