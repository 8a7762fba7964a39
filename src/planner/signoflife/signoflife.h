// The planner's sign of life: app-session records in its company's session collection, a
// collection file that the sync engine found damaged sent to support with one of them, and two
// support operations on the sync databases. Any thread may call these.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "planner/planner/state.h"
#include "sync/appsession/session_feature.h"
#include "sync/registry/options.h"

namespace ovra::planner {

// The record for the organisation, filled from the state's logins; fails for an organisation
// without a company prefix (logged).
Result<appsession::SessionFeature> createSessionFeature(
    const PlannerState& state, std::string_view head_id,
    const std::vector<std::string>& investigation_messages);

// Creates the record and pushes it; every failure is logged and swallowed.
void CreateAndUploadSessionFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                   std::string_view head_id,
                                   const std::vector<std::string>& investigation_messages = {});

// Sends a collection file that the sync engine set aside: a record naming the file and the cause,
// pushed bare and then with the file attached. Only "NAME.sync.db.corrupted" in the working folder
// is read; any other path is logged and refused.
void UploadFailedSyncDatabase(PlannerEnv& env, const PlannerStatePtr& state, const Error& cause,
                              const std::string& path);

// Uploads the working folder's sync databases to the session bucket (never the map cache's or the
// key's files). The map cache is left alone: the archive holds none of it.
StringResult DumpSyncDbs(PlannerEnv& env, const PlannerStatePtr& state);

// Deletes the first stand collection's database, so that it is fetched anew at the next start.
std::string ReloadStandDatabase(PlannerEnv& env, const PlannerStatePtr& state);

// The sync engine's hook: takes the planner's state when called. It holds the env weakly, so it
// outlives no planner; one gone meanwhile is logged.
class FailedDatabaseUpload final : public syncdbs::UploadFailedSyncDatabases {
 public:
  explicit FailedDatabaseUpload(std::weak_ptr<PlannerEnv> env) : env_(std::move(env)) {}
  void UploadFailedSyncDatabase(const Error& cause, const std::string& path) override;

 private:
  const std::weak_ptr<PlannerEnv> env_;
};

}  // namespace ovra::planner
