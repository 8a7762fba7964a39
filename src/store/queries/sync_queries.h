// A database's changes in the form in which the sync server asks for and pages through its own.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/task/context.h"
#include "schema/messages/messages.h"
#include "store/features/reader.h"

namespace ovra::store {

// Object versions are change ids here.
struct SyncQuery {
  std::optional<pb::PBSyncObjectDelimiter> AfterObject;
  int64_t UntilObjectVersion = 0;  // The last delete to include; 0 for all.
  std::string ExcludeClientId;     // Empty leaves no client out.
  uint32_t BatchSize = 0;          // The most features to answer; 0 for all.
};

struct SyncQueryResult {
  std::optional<pb::PBSyncObjectDelimiter> LastObject;  // The next query's `AfterObject`.
  bool MoreResults = false;                             // Whether the batch was full.
  std::vector<std::string> Features;                    // ArcGIS JSON, oldest first.
  std::set<std::string> GlobalIds;
};

// Without `AfterObject` it starts from the beginning.
Result<SyncQueryResult> GetJsonFeaturesForSyncQuery(const Reader& db, const Context& ctx,
                                                    const SyncQuery& query);

// The global ids of the deleted features, each once. `AfterObject` is required.
Result<std::vector<std::string>> GetDeletesForSyncQuery(const Reader& db, const Context& ctx,
                                                        const SyncQuery& query);

}  // namespace ovra::store
