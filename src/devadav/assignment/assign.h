// The screen on which a contractor assigns a job measure to its teams and members, and the action
// that each tap sends. Any thread may call these; assignments of one job do not overlap.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "devadav/assignment/workers.h"
#include "devadav/documents/action.h"
#include "devadav/documents/view_model.h"
#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"

namespace ovra::assignment {

// From the end report; a missing end report reads as nobody assigned.
Result<workers> workersForJob(const appstate::Snapshot& app, std::string_view job_global_id,
                              std::string_view sub_collection);

// Adds or removes the user, then the team. An end report that does not exist is not created.
Status performAssignUserAction(const appstate::Snapshot& app,
                               const appdoc::AssignUserAction& action);

// The ids of `text` (split at "," as they stand) that the list lacks, appended; or the list
// without them. Joined with ",".
std::string addUUIDs(std::vector<std::string> list, std::string_view text);
std::string removeUUIDs(const std::vector<std::string>& list, std::string_view text);

std::vector<appdoc::AssignUserUser> buildAssignTeamList(const appdoc::Destination& destination,
                                                        const pb::PBMachineTeams& teams,
                                                        std::string_view assigned_teams);
std::vector<appdoc::AssignUserUser> buildAssignUserList(const appdoc::Destination& destination,
                                                        const pb::PBContractorTeamMembers& members,
                                                        std::string_view assigned_workers);

// The view model with its teams, then its members.
Result<appdoc::ViewModel> assignUserViewModel(const appstate::Snapshot& app,
                                              const appdoc::Route& route);

// The screen for the host.
results::PBByteResult AssignUserViewModelJSON(const appstate::Snapshot& app,
                                              const appdoc::Route& route);

}  // namespace ovra::assignment
