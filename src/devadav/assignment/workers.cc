/*
 * Works out from the ids stored in an end report whether a user may see a job. The stored text is
 * split into ids, which are matched against the user and the user's teams; ownership of the
 * collection and administration of the contractor are checked before that and settle the matter
 * alone.
 */
#include "devadav/assignment/workers.h"

#include <algorithm>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "devadav/jobs/work_status.h"
#include "org/companies/registry.h"

namespace ovra::assignment {

// Blanks round an id and empty pieces are dropped, so "12, 7 ,," gives "12" and "7". Order and
// duplicates are kept.
std::vector<std::string> splitAssignedIDs(std::string_view text) {
  std::vector<std::string> ids;
  for (std::string_view piece : text::SplitViews(text, ",")) {
    piece = text::TrimSpace(piece);
    if (!piece.empty()) ids.emplace_back(piece);
  }
  return ids;
}

Access accessForUser(const workers& assigned, std::string_view user_uuid,
                     std::span<const int64_t> team_numbers) {
  Access access;
  // User ids match regardless of case, while team numbers must equal their decimal text.
  access.user = std::ranges::any_of(
      assigned.UserIds, [&](const std::string& id) { return text::EqualFold(id, user_uuid); });
  access.team = std::ranges::any_of(team_numbers, [&](int64_t number) {
    return std::ranges::find(assigned.TeamIds, std::to_string(number)) != assigned.TeamIds.end();
  });
  return access;
}

std::vector<int64_t> TeamNumbers(const pb::PBOvraloggUser* me) {
  std::vector<int64_t> numbers;
  if (me == nullptr) return numbers;
  for (const pb::PBContractorTeam& team : me->teams()) numbers.push_back(team.id());
  return numbers;
}

bool shouldUserSeeThisJobWithCache(std::string_view job_global_id, std::string_view sub_collection,
                                   std::string_view work_team_org_num, const pb::PBUser* user,
                                   const pb::PBOvraloggUser* me, const Assignments& assignments) {
  static const pb::PBUser kNoUser;
  static const pb::PBOvraloggUser kNoMe;
  const pb::PBUser& who = user != nullptr ? *user : kNoUser;
  const pb::PBOvraloggUser& own = me != nullptr ? *me : kNoMe;

  std::vector<std::string> org_nums;
  for (const auto& org : who.orgs().organizations()) org_nums.push_back(org.orgnum());
  if (companies::isCollectionOwner(org_nums, sub_collection)) return true;
  // A job without a contractor has no administrator, and an empty number in the record names none.
  if (!work_team_org_num.empty() && std::ranges::find(who.isadminfororgnums(), work_team_org_num) !=
                                        who.isadminfororgnums().end()) {
    return true;
  }
  const auto found = assignments.find(jobs::EndReportId(job_global_id, sub_collection));
  const bool anyone = found != assignments.end() &&
                      (!found->second.UserIds.empty() || !found->second.TeamIds.empty());
  // An absent report and one with two empty lists count alike. Such a job is shown to a user
  // without teams, also when `me` is null, but not to a member of team 7.
  if (!anyone) return own.teams().empty();
  const Access access = accessForUser(found->second, who.uuid(), TeamNumbers(&own));
  return access.user || access.team;
}

}  // namespace ovra::assignment
