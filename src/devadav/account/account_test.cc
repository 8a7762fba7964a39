#include "devadav/account/account.h"

#include <gmock/gmock.h>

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
  login.server().http().Inject(
      standin::Fault::WithStatus(400, R"({"no_NB": "Ikke valgt", "en": "Organisation not set"})")
          .Once());
  EXPECT_EQ(account::GetCurrentOrganizationNum(login.auth()).Failure,
            "Du er ikke tilknytta noen org");
  EXPECT_FALSE(OrgAdminShouldShow(login.auth()).Success);
  EXPECT_NE(OrgAdminGetCurrentOrgNum(login.auth()).Failure, "");
  EXPECT_NE(account::GetMachineTeams_PBMachineTeams(login.auth()).Failure, "");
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
  EXPECT_FALSE(account::PutOrganization_PBOrganization(auth, "\xff"));

  pb::PBMachineTeam team;
  team.set_orgnum(Login::kOrgNum);
  ASSERT_OK(account::SetMachineTeam_PBMachineTeam(auth, *wire::Encode(team)));
  const auto teams = [&] {
    return *wire::Decode<pb::PBMachineTeams>(account::GetMachineTeams_PBMachineTeams(auth).Bytes);
  };
  ASSERT_EQ(teams().teams_size(), 1);
  ASSERT_OK(account::DeleteMachineTeam_TeamID(auth, teams().teams(0).id()));
  EXPECT_EQ(teams().teams_size(), 0);
}

}  // namespace
}  // namespace ovra::account
