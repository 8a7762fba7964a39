// What the admin service does with the planner's changes of the collections: they pass the list
// pages' change hook, which keeps the search index and the cached jobs table current, before the
// host hears of them; what the planner writes silently only makes those stale.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devadav/state/environment.h"
#include "planner/planner/changes.h"
#include "zedavudav/lists/list_pages.h"

namespace ovra::zedavudav {

// Threads may share it. It does not keep the core's environment alive: once that is gone it drops
// what it is handed.
class PlannerChanges final : public planner::CollectionChanges {
 public:
  PlannerChanges(const appstate::EnvironmentPtr& env, std::shared_ptr<lists::ListPages> lists)
      : env_(env), lists_(std::move(lists)) {}

  void CollectionUpdated(const std::string& collection,
                         const std::vector<std::string>& updated_global_ids,
                         const std::vector<std::string>& deleted_global_ids) override;
  void UpdateEvent(const pb::PBCallback& event) override;
  void WrittenSilently(const std::string& collection,
                       const std::vector<std::string>& updated_global_ids,
                       const std::vector<std::string>& deleted_global_ids) override;

 private:
  const std::weak_ptr<appstate::Environment> env_;
  const std::shared_ptr<lists::ListPages> lists_;
};

}  // namespace ovra::zedavudav
