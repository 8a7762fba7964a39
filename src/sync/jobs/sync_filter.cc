/*
 * Syncs collections that a fixed rule picks or whose first two characters were activated.
 */
#include "sync/jobs/sync_filter.h"

#include <mutex>
#include <shared_mutex>

namespace ovra::jobsync {

void SyncFilter::AddActivatedPrefix(std::string_view prefix) {
  if (prefix.size() < 2) return;
  const std::unique_lock lock(lock_);
  activated_prefixes_.emplace(prefix.substr(0, 2));
}

bool SyncFilter::ColShouldBeSynced(std::string_view collection) const {
  // Runs before the lock is taken, so the callback may itself add prefixes.
  if (always_sync_ && always_sync_(collection)) return true;
  if (collection.size() < 2) return false;
  const std::shared_lock lock(lock_);
  return activated_prefixes_.contains(std::string(collection.substr(0, 2)));
}

}  // namespace ovra::jobsync
