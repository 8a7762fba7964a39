#include "planner/planner/env.h"

#include <utility>

#include "base/oqtime/clock.h"

namespace ovra::planner {

PlannerEnv::PlannerEnv(std::shared_ptr<configserver::Client> config_client)
    : config_client_(std::move(config_client)),
      state_(
          std::make_shared<task::Guarded<PlannerStatePtr>>(std::make_shared<const PlannerState>())),
      events_(std::make_shared<PlannerEvents>(state_)) {}

// The groups, the last members, wait for their tasks once this has ended what they wait on.
PlannerEnv::~PlannerEnv() { stop_.Cancel(); }

Time DocumentTime(const PlannerState& state) {
  return state.syncDbs != nullptr ? state.syncDbs->clock().Now() : SystemClock().Now();
}

void PlannerEnv::Update(const std::function<void(PlannerState&)>& change) {
  // Released after the lock, for it may hold the last reference to a service.
  PlannerStatePtr previous;
  auto locked = state_->Lock();
  auto next = std::make_shared<PlannerState>(**locked);
  change(*next);
  previous = std::exchange(*locked, std::move(next));
}

}  // namespace ovra::planner
