// Who a job measure is assigned to, as its end report stores it, and whether a user sees the job.
// Any thread may call these.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/record.h"
#include "schema/messages/messages.h"

namespace ovra::assignment {

// The end report's fields, each of ids joined by ",". Team ids are decimal team numbers.
inline constexpr char kWorkersField[] = "_workTeamOrgWorkers";
inline constexpr char kTeamsField[] = "_workTeamOrgTeams";

struct workers {
  std::vector<std::string> UserIds;
  std::vector<std::string> TeamIds;
  std::string WorkStatus;  // Filled by whoever reads it with the rest of the end report.
};
RECORD(workers) = {
    FIELD(UserIds, "userIds"),
    FIELD(TeamIds, "teamIds"),
    FIELD(WorkStatus, "workStatus"),
};

// By end-report id: the job's global id, "_" and the measure's sub-collection.
using Assignments = std::map<std::string, workers, std::less<>>;

// The ids of a stored text, trimmed, without empty ones.
std::vector<std::string> splitAssignedIDs(std::string_view text);

struct Access {
  bool user = false;  // The user's uuid is assigned; its letter case does not count.
  bool team = false;  // One of the teams is.
};
Access accessForUser(const workers& assigned, std::string_view user_uuid,
                     std::span<const int64_t> team_numbers);

// The numbers of the user's teams; none for null.
std::vector<int64_t> TeamNumbers(const pb::PBOvraloggUser* me);

// The owning company sees all its jobs, the contractor's administrators all of theirs; else an
// assigned job is seen by those assigned, and one assigned to nobody by those in no team. A null
// user counts as an empty one, a null own record as one without teams.
bool shouldUserSeeThisJobWithCache(std::string_view job_global_id, std::string_view sub_collection,
                                   std::string_view work_team_org_num, const pb::PBUser* user,
                                   const pb::PBOvraloggUser* me, const Assignments& assignments);

}  // namespace ovra::assignment
