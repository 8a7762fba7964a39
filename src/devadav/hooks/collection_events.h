// What follows when a collection has changed. Any thread may call these, but not under a lock: the
// host may call back in.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"

namespace ovra::apphooks {

// Deactivates the jobs that are gone, drops what is cached of the collection, and tells the host.
// A change of an end report is also announced as one of its company's jobs.
void SyncCollectionUpdated(const appstate::Snapshot& app, const std::string& collection,
                           const std::vector<std::string>& updated_global_ids,
                           const std::vector<std::string>& deleted_global_ids);

// Has the host ask again for the view models that the configuration ties to the collection.
void refreshViewModelsForCollectionName(const appstate::Snapshot& app, std::string_view collection);

// Announces, once each and without ids, the open collections whose names end with a suffix.
void refreshCollectionsBySuffix(const appstate::Snapshot& app,
                                const std::vector<std::string>& suffixes);

}  // namespace ovra::apphooks
