// Opens the databases of a login's collections, and creates and first syncs those that are new. Any
// thread may call these. They may wait for the network, and events reach the host meanwhile.
#pragma once

#include <optional>
#include <string_view>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"

namespace ovra::appdbs {

// All that the sync filter chooses, side by side. One failure does not stop the others; of several,
// the last is answered.
Status addSyncDatabases(const appstate::Snapshot& app);

// One, with its indexes and one-time migrations, whose failures are only logged. `filter` takes the
// place of the entry's own.
Status addSyncDatabaseFromConfig(const appstate::Snapshot& app,
                                 const pb::ConfigSyncCollection& entry,
                                 std::optional<pb::PBSyncInputFilter> filter = std::nullopt);

// For when a company's first job is activated: opens the company's other collections, those that
// are synced by job for this job alone. Failures are logged.
void addSyncDatabasesForPrefix(const appstate::Snapshot& app, std::string_view prefix,
                               std::string_view job_global_id);
std::optional<pb::PBSyncInputFilter> initialSyncFilterForActivatedJob(
    const pb::ConfigSyncCollection& entry, std::string_view job_global_id);

}  // namespace ovra::appdbs
