/*
 * Holds the process's one upload hook in a guarded slot, which threads may replace and read at the
 * same time.
 */
#include "sync/registry/options.h"

#include <utility>

#include "base/task/guarded.h"

namespace ovra::syncdbs {
namespace {

auto& Hook() {
  // Never destroyed, so threads still running at process exit can use it.
  static auto& hook = *new task::Guarded<std::shared_ptr<UploadFailedSyncDatabases>>;
  return hook;
}

}  // namespace

void SetUploadFailedSyncDatabasesHook(std::shared_ptr<UploadFailedSyncDatabases> hook) {
  Hook().Store(std::move(hook));
}

std::shared_ptr<UploadFailedSyncDatabases> UploadFailedSyncDatabasesHook() { return Hook().Load(); }

}  // namespace ovra::syncdbs
