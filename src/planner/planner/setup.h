// Sets the planner up for the application core's current login and the admin service's current
// organisation. The admin service runs it at start and again after each change of organisation.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "planner/planner/changes.h"
#include "planner/planner/planner.h"
#include "schema/events/callbacks.h"

namespace ovra::planner {

inline constexpr char kPlannerApp[] = "planner";

struct PlannerSetup {
  std::shared_ptr<Callbacks> events;  // The host's event sink; null keeps the planner's.
  // Takes the planner's changes of the collections; null keeps the planner's. See changes.h.
  std::shared_ptr<CollectionChanges> changes;
  // The application core as it is now; absent when there is none.
  std::optional<appstate::Snapshot> app;
  // The admin service's current organisation number; empty when none is chosen.
  std::function<Result<std::string>()> currentOrgNum;
};

// Gives the planner the core's services, the installation's client id, the organisation's planner
// configuration and the planner's app configuration. Nobody logged in is no error: the planner then
// has the services, and none of the rest. Whatever the planner had of an earlier login or
// organisation is dropped first, so that a set-up that fails half-way never leaves one
// organisation's configuration beside another's databases. The members that a set-up does not
// fill (the e-mail, the memory cache and the like) stay as the embedding code set them.
//
// Any thread may call this; set-ups of one planner run one after the other. `currentOrgNum` runs
// while the set-up holds the planner's set-up lock, so it must not wait for another set-up.
Status SetUpPlanner(Planner& planner, const PlannerSetup& setup);

// The trade-system environment of the planner's files: empty in production, else "stg.".
std::string PlannerSdEnv(const std::optional<appstate::Snapshot>& app);

}  // namespace ovra::planner
