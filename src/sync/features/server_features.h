// Brings features from the sync server into a filtered collection, and lets go of them again.
// These wait for the network. Any thread may call them.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "sync/features/by_global_id.h"
#include "sync/messages/filters.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::syncfeatures {

// Syncs, and from now on also the features with that value that meet the filter's required values.
// A filter without alternatives takes them already: they are fetched, and it stays as it is. A
// collection without a database is only logged.
Result<syncdbs::SyncClientSummary> AddServerFeatures(const SyncDbs& dbs, std::string_view attribute,
                                                     std::string_view value,
                                                     std::string_view collection);

// The same for one feature, which it answers if the server has it.
Result<FoundFeature> AddServerFeature(const SyncDbs& dbs, std::string_view global_id,
                                      std::string_view collection);

// Stops syncing the features with that value and forgets them; the server keeps them. Their local
// changes are pushed first, and nothing is removed if that fails. One changed meanwhile stays. The
// empty value names nothing to remove.
Status RemoveFeature(const SyncDbs& dbs, std::string_view attribute, std::string_view value,
                     std::string_view collection);

// The server's features that match one of the alternatives. Nothing is stored.
Result<pb::PBFeatures> QuerySyncOrders(const SyncDbs& dbs,
                                       const syncmessages::PBAttributeQueryFilters& alternatives,
                                       std::string_view collection);

}  // namespace ovra::syncfeatures
