// Makes the parts of a login, in the three steps that the composition root takes in turn. None of
// them publishes it.
#pragma once

#include <string>
#include <vector>

#include "base/error/error.h"
#include "devadav/setup/options.h"
#include "devadav/state/snapshot.h"

namespace ovra::appsetup {

// All that starts nothing: the client id, which is made and stored the first time, the sync
// server's client, the collections and their filter. It may wait for the network.
Result<appstate::Login> PlanLogin(const appstate::Snapshot& app,
                                  const std::vector<std::string>& org_nums,
                                  const SyncFilterFactory& make_filter);

// Opens the databases that are in the working folder, and starts their sync loop. No other registry
// may be running there.
Result<syncdbs::SyncDbsPtr> initSyncDbs(const appstate::Snapshot& app,
                                        const appstate::Login& login);

// Starts serving the login's registry, with its jobs as devadav/joblayer draws them.
Result<std::shared_ptr<ags::FeatureServer>> setupFeatureServer(const appstate::Snapshot& app,
                                                               const appstate::Login& login);

}  // namespace ovra::appsetup
