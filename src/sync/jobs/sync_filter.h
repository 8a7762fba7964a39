// Tells the sync loop which collections to sync: those of the companies with an activated job.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "base/task/rw_lock.h"
#include "sync/registry/options.h"

namespace ovra::jobsync {

// Picks the collections that are synced whatever is activated. Any thread may call it.
using AlwaysSync = std::function<bool(std::string_view collection)>;

inline bool AllowAll(std::string_view) { return true; }

// Threads may share it. A prefix, once activated, stays so.
class SyncFilter final : public syncdbs::ShouldSync {
 public:
  // An empty `always_sync` picks none.
  SyncFilter(std::set<std::string> activated_prefixes, AlwaysSync always_sync)
      : always_sync_(std::move(always_sync)), activated_prefixes_(std::move(activated_prefixes)) {}

  // Takes the first two characters, and ignores a shorter text.
  void AddActivatedPrefix(std::string_view prefix);

  bool ColShouldBeSynced(std::string_view collection) const override;

 private:
  const AlwaysSync always_sync_;
  mutable task::RwLock lock_;
  std::set<std::string> activated_prefixes_;
};

}  // namespace ovra::jobsync
