// What a logout and a change of organisation must also drop, for the modules that keep something
// of one organisation beyond its state and that the lifecycle lies below (the accounting
// customers' register, for one). The code that embeds the planner adds them once, before the
// first set-up. Threads may share the hooks; each runs on the logout's or the set-up's thread,
// under no lock of this object, in the order added.
#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/task/guarded.h"
#include "planner/planner/state.h"

namespace ovra::planner {

class OrganisationHooks final {
 public:
  // Runs before the logout reaches the login service, with the snapshot that is logging out.
  using BeforeLogout = std::function<void(const PlannerStatePtr& state)>;
  // Runs once a set-up knows the organisation that is current now; empty for none.
  using OrganisationChosen = std::function<void(std::string_view org_num)>;

  // Either may be empty.
  void Add(BeforeLogout before_logout, OrganisationChosen chosen) {
    entries_.Lock()->push_back({std::move(before_logout), std::move(chosen)});
  }

  void RunBeforeLogout(const PlannerStatePtr& state) const {
    for (const Entry& entry : entries_.Load()) {
      if (entry.before_logout) entry.before_logout(state);
    }
  }
  void RunOrganisationChosen(std::string_view org_num) const {
    for (const Entry& entry : entries_.Load()) {
      if (entry.chosen) entry.chosen(org_num);
    }
  }

 private:
  struct Entry {
    BeforeLogout before_logout;
    OrganisationChosen chosen;
  };
  task::Guarded<std::vector<Entry>> entries_;
};

}  // namespace ovra::planner
