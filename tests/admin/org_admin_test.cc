// The records of the organisation chosen for administration, as a host edits them.
#include <gmock/gmock.h>

#include "testing/check/check.h"
#include "tests/admin/host.h"

namespace ovra::fixture {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Property;

svc::Integer Id(int64_t value) {
  svc::Integer id;
  id.set_value(value);
  return id;
}

// The answer, with the alert's text as the failure's.
::testing::AssertionResult Succeeded(const Result<svc::EmptyResponse>& answer) {
  if (!answer) return ::testing::AssertionFailure() << answer.error().text();
  if (!answer->success()) return ::testing::AssertionFailure() << answer->alert().message();
  return ::testing::AssertionSuccess();
}

class OrgAdmin : public LibraryTest {
 protected:
  OrgAdmin() { PublishAdminLayers(kOwnerOrgNum); }
};

TEST_F(OrgAdmin, SavesListsAndDeletesBoxesTeamsAndMembers) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    LogIn(host);
    pb::PBString administered;
    administered.set_value(kOwnerOrgNum);
    ASSERT_TRUE(Succeeded(host.Call<svc::EmptyResponse>("OrgAdminSetCurrentOrgNum", administered)));
    EXPECT_EQ(host.Call<pb::PBString>("OrgAdminGetCurrentOrgNum")->value(), kOwnerOrgNum);
    EXPECT_TRUE(host.Call<pb::PBBoolean>("OrgAdminShouldShow")->success());

    // A box is known by its network's name, which the host deletes it by as a number.
    pb::PBBox box;
    box.set_ssid("4711");
    box.set_alias("Hogstlag nord");
    box.set_password("wpa-hemmelig");
    box.set_orgnum(kOwnerOrgNum);
    EXPECT_TRUE(Succeeded(host.Call<svc::EmptyResponse>("SavePBBox", box)));
    EXPECT_THAT(host.Call<pb::PBBoxes>("GetPBBoxes")->boxes(),
                ElementsAre(Property(&pb::PBBox::alias, "Hogstlag nord")));
    EXPECT_TRUE(Succeeded(host.Call<svc::EmptyResponse>("DeleteBox", Id(4711))));
    EXPECT_THAT(host.Call<pb::PBBoxes>("GetPBBoxes")->boxes(), IsEmpty());
    EXPECT_FALSE(host.Call<svc::EmptyResponse>("DeleteBox", Id(4711))->success());

    pb::PBMachineTeam team;
    team.set_name("Lag 1");
    team.set_orgnum(kOwnerOrgNum);
    EXPECT_TRUE(Succeeded(host.Call<svc::EmptyResponse>("SavePBMachineTeam", team)));
    const auto teams = host.Call<pb::PBMachineTeams>("GetPBMachineTeams");
    ASSERT_OK(teams);
    ASSERT_THAT(teams->teams(), ElementsAre(Property(&pb::PBMachineTeam::name, "Lag 1")));
    const int64_t team_id = teams->teams(0).id();

    pb::PBContractorTeamMember member;
    member.set_teamid(team_id);
    member.set_mobilenumber("+4790000009");
    member.set_firstname("Per");
    member.set_email("per.lagleder@example.no");
    member.set_orgnum(kOwnerOrgNum);
    EXPECT_TRUE(Succeeded(host.Call<svc::EmptyResponse>("SavePBTeamMember", member)));
    const auto members = host.Call<pb::PBContractorTeamMembers>("GetPBContractorTeamMembers");
    ASSERT_OK(members);
    ASSERT_THAT(members->members(),
                ElementsAre(Property(&pb::PBContractorTeamMember::firstname, "Per")));
    EXPECT_TRUE(
        Succeeded(host.Call<svc::EmptyResponse>("DeleteTeamMember", Id(members->members(0).id()))));
    EXPECT_THAT(host.Call<pb::PBContractorTeamMembers>("GetPBContractorTeamMembers")->members(),
                IsEmpty());

    EXPECT_TRUE(Succeeded(host.Call<svc::EmptyResponse>("DeleteTeamById", Id(team_id))));
    EXPECT_THAT(host.Call<pb::PBMachineTeams>("GetPBMachineTeams")->teams(), IsEmpty());

    // A record of an organisation that the user does not administer is refused: a team with an
    // error reply, a box with an alert.
    team.set_orgnum("999999999");
    EXPECT_NE(ErrorOf(host.Call<svc::EmptyResponse>("SavePBMachineTeam", team)), "no error");
    box.set_orgnum("999999999");
    const auto refused = host.Call<svc::EmptyResponse>("SavePBBox", box);
    ASSERT_OK(refused);
    EXPECT_FALSE(refused->success());
    EXPECT_EQ(refused->alert().type(), svc::PBAlertMessage::Error);

    // What a box or a member is saved with reaches no log line: not the box's password, nor the
    // member's phone number or e-mail address.
    const std::string log = host.TakeLog();
    EXPECT_THAT(log, HasSubstr("SavePBBox"));
    EXPECT_THAT(log, HasSubstr("SavePBTeamMember"));
    for (const char* secret : {"wpa-hemmelig", "90000009", "per.lagleder"}) {
      EXPECT_THAT(log, Not(HasSubstr(secret)));
    }
  }));
}

}  // namespace
}  // namespace ovra::fixture
