// What an app decides about the organisation set-up.
#pragma once

#include <functional>
#include <memory>

#include "base/cache/request_handler.h"
#include "org/orgconfig/sync_collections.h"
#include "sync/registry/options.h"

namespace ovra::appsetup {

// Makes, for each set-up, what chooses the collections to open and to sync; usually a
// jobsync::SyncFilter. It must not log in or out.
using SyncFilterFactory = std::function<std::shared_ptr<syncdbs::ShouldSync>(
    cache::CacheRequestHandler& store, const orgconfig::ConfigSyncCollections& collections)>;

}  // namespace ovra::appsetup
