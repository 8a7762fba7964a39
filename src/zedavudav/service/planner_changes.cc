#include "zedavudav/service/planner_changes.h"

#include <utility>

#include "devadav/state/snapshot.h"

namespace ovra::zedavudav {

void PlannerChanges::CollectionUpdated(const std::string& collection,
                                       const std::vector<std::string>& updated_global_ids,
                                       const std::vector<std::string>& deleted_global_ids) {
  appstate::EnvironmentPtr env = env_.lock();
  if (!env) return;
  lists_->SyncCollectionUpdated(appstate::Snapshot(std::move(env)), collection, updated_global_ids,
                                deleted_global_ids);
}

void PlannerChanges::UpdateEvent(const pb::PBCallback& event) {
  appstate::EnvironmentPtr env = env_.lock();
  if (!env) return;
  lists_->PassCallback(appstate::Snapshot(std::move(env)), event);
}

void PlannerChanges::WrittenSilently(const std::string& collection,
                                     const std::vector<std::string>& updated_global_ids,
                                     const std::vector<std::string>& deleted_global_ids) {
  // The index and the cached jobs, and no event. A details save that caused them patches only
  // its own records into the cache, so the cache goes even then.
  lists_->WrittenBeside(collection, updated_global_ids, deleted_global_ids);
}

}  // namespace ovra::zedavudav
