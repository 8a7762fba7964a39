/*
 * Checks how stored id texts are split and matched, and who sees a job. User and InTeams build the
 * two records that the visibility check takes: the login user with companies, and the own record
 * with teams. The second test runs a table of cases against one shared map of assignments, then
 * two calls for a job whose contractor number is empty.
 */
#include "devadav/assignment/workers.h"
#include "org/companies/registry.h"
#include "testing/check/check.h"

namespace ovra::assignment {
namespace {

// Numbers are stored as given, even an empty one, which the blank administrator at the end of
// WhoSeesAJob needs.
pb::PBUser User(std::string uuid, std::vector<std::string> orgs = {},
                std::vector<std::string> admin_for = {}) {
  pb::PBUser user;
  user.set_uuid(std::move(uuid));
  for (auto& org : orgs) user.mutable_orgs()->add_organizations()->set_orgnum(org);
  for (auto& org : admin_for) user.add_isadminfororgnums(org);
  return user;
}

pb::PBOvraloggUser InTeams(std::vector<int64_t> teams) {
  pb::PBOvraloggUser me;
  for (int64_t team : teams) me.add_teams()->set_id(team);
  return me;
}

TEST(Workers, StoredIdsAreTrimmedAndEmptyOnesDropped) {
  // The text splits into " a ", " ", "b" and ""; trimming empties the second, so two ids are left.
  EXPECT_EQ(splitAssignedIDs(" a , ,b,"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(splitAssignedIDs("").empty());
  const workers assigned{.UserIds = {"ABC-1"}, .TeamIds = {"17"}};
  const int64_t seven[] = {7};
  const int64_t seventeen[] = {17};
  EXPECT_TRUE(accessForUser(assigned, "abc-1", seven).user);
  EXPECT_FALSE(accessForUser(assigned, "abc-1", seven).team);
  // The number 17 matches the stored text "17".
  EXPECT_TRUE(accessForUser(assigned, "x", seventeen).team);
}

TEST(Workers, WhoSeesAJob) {
  // The owner's organisation is that of the prefix "UM" in the registry.
  const Assignments assignments = {
      {"job-1_UMPPlantingGeom", {.UserIds = {"u-1"}, .TeamIds = {"12"}}},
      {"job-2_UMPPlantingGeom", {}},
  };
  const std::string owner_org = companies::OrgNumForPrefix("UM");
  // With an empty number the owner's case would prove nothing.
  ASSERT_FALSE(owner_org.empty());
  const pb::PBUser owner = User("o", {owner_org});
  const pb::PBUser admin = User("a", {"100000000"}, {"100000000"});
  const pb::PBUser assigned = User("U-1", {"100000000"});
  const pb::PBUser other = User("u-2", {"100000000"});
  const pb::PBOvraloggUser team12 = InTeams({12});
  const pb::PBOvraloggUser team13 = InTeams({13});
  const pb::PBOvraloggUser no_team = InTeams({});
  struct Case {
    const char* who;
    const char* job;
    const pb::PBUser* user;
    const pb::PBOvraloggUser* me;
    bool sees;
  };
  // The first three rows use team 13, which job-1 is not assigned to, so each must be let in for
  // its own reason. Job-3 has no entry and counts as assigned to nobody.
  const Case cases[] = {
      {"owner", "job-1", &owner, &team13, true},
      {"contractor admin", "job-1", &admin, &team13, true},
      {"assigned user", "job-1", &assigned, &team13, true},
      {"team 12", "job-1", &other, &team12, true},
      {"team 13", "job-1", &other, &team13, false},
      {"nobody assigned, no team", "job-2", &other, &no_team, true},
      {"nobody assigned, a team", "job-2", &other, &team12, false},
      {"not in the map, a team", "job-3", &other, &team12, false},
      {"no me, assigned", "job-1", &assigned, nullptr, true},
      {"no me, another", "job-1", &other, nullptr, false},
      {"no me, nobody assigned", "job-2", &other, nullptr, true},
      {"no user at all", "job-1", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shouldUserSeeThisJobWithCache(c.job, "UMPPlantingGeom", "100000000", c.user, c.me,
                                            assignments),
              c.sees)
        << c.who;
  }
  // An empty number in the user record names no company: it is not that of a job without a
  // contractor.
  const pb::PBUser blank_admin = User("u-3", {"100000000"}, {""});
  // Compared as plain texts, the two empty numbers would match and make this user an administrator
  // of the job's contractor.
  EXPECT_FALSE(shouldUserSeeThisJobWithCache("job-1", "UMPPlantingGeom", "", &blank_admin, &team13,
                                             assignments));
  // Assignment still counts when the job has no contractor.
  EXPECT_TRUE(shouldUserSeeThisJobWithCache("job-1", "UMPPlantingGeom", "", &assigned, &team13,
                                            assignments));
}

}  // namespace
}  // namespace ovra::assignment
