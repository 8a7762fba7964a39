#include "devadav/account/account.h"

#include <gmock/gmock.h>

#include "base/cache/values.h"
#include "devadav/account/org_admin.h"
#include "testing/check/check.h"
#include "testing/login/login.h"

namespace ovra::account {
namespace {

using fixture::Login;
using testing::StartsWith;

TEST(Account, AnswersForTheUserWhoIsLoggedIn) {
  Login login;
  auth::Auth& auth = login.auth();
  EXPECT_EQ(account::GetAuthToken(auth), "");
  EXPECT_EQ(PhoneNumber(auth), "");
  EXPECT_FALSE(account::GetMe(auth));
  // Being logged out is an error other than a missing choice, so it comes back with the prefix and
  // no organisation is looked for.
  EXPECT_THAT(account::GetCurrentOrganizationNum(auth).Failure,
              StartsWith("Unable to load current org. "));

  const std::string token = login.LogIn();
  EXPECT_EQ(account::GetAuthToken(auth), token);
  EXPECT_EQ(PhoneNumber(auth), Login::kMobile);
  EXPECT_EQ(wire::Decode<pb::PBUser>(account::GetMe(auth).value().Bytes)->email(), Login::kEmail);
  EXPECT_EQ(account::GetCurrentOrganizationNum(auth).Success, Login::kOrgNum);
}

TEST(Account, AUserWithoutOrganisationsIsToldSo) {
  Login login;
  login.server().AddUser({.mobile = "+4790000003"});
  login.LogIn("+4790000003");
  // The English text is the one that the account code looks for before it chooses an organisation.
  // The fault strikes once, so the request for the list that follows gets its real answer, which
  // is empty for this user.
  login.server().http().Inject(
      standin::Fault::WithStatus(400, R"({"no_NB": "Ikke valgt", "en": "Organisation not set"})")
          .Once());
  EXPECT_EQ(account::GetCurrentOrganizationNum(login.auth()).Failure,
            "Du er ikke tilknytta noen org");
  EXPECT_FALSE(OrgAdminShouldShow(login.auth()).Success);
  EXPECT_NE(OrgAdminGetCurrentOrgNum(login.auth()).Failure, "");
  EXPECT_NE(account::GetMachineTeams_PBMachineTeams(login.auth()).Failure, "");
}

// An organisation without a number is none to work in: the choice passes over it.
TEST(Account, TheOrganisationChosenForTheUserHasANumber) {
  const struct {
    std::vector<std::string> listed;
    std::string chosen, failure;
  } cases[] = {
      {.listed = {"", Login::kOrgNum}, .chosen = Login::kOrgNum},
      {.listed = {""}, .failure = "Du er ikke tilknytta noen org"},
  };
  for (const auto& c : cases) {
    Login login;
    login.LogIn();
    pb::PBOrganizations organizations;
    for (const std::string& org_num : c.listed) {
      organizations.add_organizations()->set_orgnum(org_num);
    }
    // Replaces the server's own list with the one of the case. In the first case the entry with an
    // empty number comes first and must be skipped.
    login.server().http().Route("GET /admin/setup/organizations",
                                http::Response{.body = wire::Encode(organizations).value()});
    login.server().http().Inject(
        standin::Fault::WithStatus(400, R"({"no_NB": "Ikke valgt", "en": "Organisation not set"})")
            .Once());
    const results::StringResult current = account::GetCurrentOrganizationNum(login.auth());
    EXPECT_EQ(current.Success, c.chosen);
    EXPECT_EQ(current.Failure, c.failure);
    // Shows that the choice was stored and not just answered. In the failing case the stored
    // number must still be empty; a cache that cannot be read gives "?", which matches neither
    // case.
    EXPECT_EQ(cache::StringFromCacheDefaultEmpty(*login.auth().store(), "current_organization")
                  .value_or("?"),
              c.chosen);
  }
}

// An organisation without a number is none to administer: the view would only say that the user
// administers none.
TEST(OrgAdmin, IsNotShownForAnOrganisationWithoutANumber) {
  Login login;
  login.server().AddUser({.mobile = "+4790000004", .admin_for = {""}});
  login.LogIn("+4790000004");
  EXPECT_FALSE(OrgAdminShouldShow(login.auth()).Success);
}

TEST(OrgAdmin, EditsTheOrganisationThatIsAdministered) {
  Login login;
  login.LogIn();
  auth::Auth& auth = login.auth();
  EXPECT_TRUE(OrgAdminShouldShow(auth).Success);
  EXPECT_EQ(OrgAdminGetCurrentOrgNum(auth).Success, Login::kOrgNum);

  pb::PBOrganization organization =
      wire::Decode<pb::PBOrganizations>(OrgAdminOrgs_PBOrganizations(auth).Bytes)->organizations(0);
  organization.set_name("Ulvmark Skog");
  ASSERT_OK(account::PutOrganization_PBOrganization(auth, *wire::Encode(organization)));
  EXPECT_THAT(account::GetOrganization_SinglePBOrganization(auth).Bytes,
              testing::HasSubstr("Ulvmark Skog"));
  // This byte is no complete message, and the organisation's number has to be decoded from the
  // bytes before anything is sent.
  EXPECT_FALSE(account::PutOrganization_PBOrganization(auth, "\xff"));

  pb::PBMachineTeam team;
  team.set_orgnum(Login::kOrgNum);
  ASSERT_OK(account::SetMachineTeam_PBMachineTeam(auth, *wire::Encode(team)));
  // Reads the list anew at each call, so that it shows the change made just before.
  const auto teams = [&] {
    return *wire::Decode<pb::PBMachineTeams>(account::GetMachineTeams_PBMachineTeams(auth).Bytes);
  };
  ASSERT_EQ(teams().teams_size(), 1);
  // The team was sent without an id, so the id is taken from the list.
  ASSERT_OK(account::DeleteMachineTeam_TeamID(auth, teams().teams(0).id()));
  EXPECT_EQ(teams().teams_size(), 0);
}

}  // namespace
}  // namespace ovra::account
