// Reads of a synced collection that need more than its rows. Any thread may call these.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error/error.h"
#include "base/task/context.h"
#include "geo/geometry/records.h"
#include "store/features/reader.h"
#include "sync/client/sync_client_database.h"

namespace ovra::syncclient {

// The rows as the host lists them: with an entry for every field, titles and symbols, and without
// byte values of over 1,000 bytes. A row that has been replaced since it was read has no values
// any more, so read the rows and call this in one Snapshot().
Result<pb::PBFeatures> GetFeaturesForGeometries(const store::Reader& db, store::DBGeometries rows,
                                                std::string_view language);

// Around the features whose indexed field holds `value`, widened by `buffer` metres. None when
// there are none, and after a failure, which is logged.
std::optional<geometry::Extent> ExtentForKeyValue(const store::Reader& db,
                                                  std::string_view field_name,
                                                  std::string_view value, double buffer);

// The server's rows that pass `filter`, as far as its first answer goes. Nothing is stored.
Result<pb::PBFeatures> ServerQuery(const Context& ctx, const SyncClientDatabase& client,
                                   const pb::PBSyncInputFilter& filter);

// A counter among the database's key/values; 0 when it has never been written.
Result<int64_t> GetAtomicInt(const store::Reader& db, std::string_view key);

}  // namespace ovra::syncclient
