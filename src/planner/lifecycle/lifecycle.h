// The planner's own lifecycle: starting the servers it was given and a first sync, stopping and
// dropping them, logging out with or without unsynced local changes, and pushing an app session at
// most once per session interval. Stopping replaces the state through the env, so operations that
// begin afterwards find the services gone; those under way keep their snapshot.
//
// The lifecycle operations must not run in parallel with each other; pushSession may be called
// from any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/oqtime/clock.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::planner {

// The error texts of the servers that did not start, each followed by a blank; the first sync
// then runs in the background.
std::string Start(PlannerEnv& env, const PlannerStatePtr& state);
// Always empty: failures are logged.
std::string Stop(PlannerEnv& env, const PlannerStatePtr& state);
// Stops the feature server and the sync databases and drops them, and shuts the timber-order
// controller down.
void teardown(PlannerEnv& env, const PlannerStatePtr& state);
// Stops, then deletes the sync databases: all of them, or with `keep_unpushed` all but those that
// hold a change not yet pushed. Empty, or the first failure's text.
std::string stopAndNukeSyncDbs(PlannerEnv& env, const PlannerStatePtr& state,
                               bool keep_unpushed = false);

// Refuses while a collection holds unsynced changes. A change saved after that check is not lost:
// its database stays. The env's organisation hooks run before the login service is told.
BoolResult Logout(PlannerEnv& env, const PlannerStatePtr& state);
// Wipes every database, changes or not.
BoolResult LogoutDiscardingUnsyncedChanges(PlannerEnv& env, const PlannerStatePtr& state);

// After a full pass, the collections that still hold changes the server has not accepted.
Result<std::vector<std::string>> syncAndPendingCollections(PlannerEnv& env,
                                                           const PlannerStatePtr& state);
// Their names joined with ", "; empty when none.
StringResult SyncAndCheckUnsyncedChanges(PlannerEnv& env, const PlannerStatePtr& state);
// One pass over the ready databases, the order and environment collections first.
void syncOnStart(PlannerEnv& env, const PlannerStatePtr& state);

// Makes and uploads an app-session record for a purchase order.
using SessionUpload =
    std::function<void(PlannerEnv& env, const PlannerStatePtr& state, std::string_view head_id)>;

inline constexpr char kSessionPushFlight[] = "only one session push in flight";

// Uploads a session unless one was pushed within the session interval (the application
// configuration's `sessionIntervalSeconds` when above 0, else an hour). Calls that overlap are
// joined onto one. The time is taken before the upload, so a failed one waits for the next
// interval.
void pushSession(PlannerEnv& env, const PlannerStatePtr& state, std::string_view head_id,
                 const SessionUpload& upload, const Clock& clock = SystemClock());

// "Build path '…' (…), version '…', hash '…'", logged.
std::string PrintBuildStuff();

}  // namespace ovra::planner
