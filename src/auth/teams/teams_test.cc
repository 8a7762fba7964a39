#include "auth/teams/teams.h"

#include "auth/session/stored_keys.h"
#include "auth/teams/team_choice.h"
#include "auth/teams/trade_clients.h"
#include "auth/user/user.h"
#include "base/cache/values.h"
#include "base/oqtime/fake_clock.h"
#include "org/companies/registry.h"
#include "schema/json/message_json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/config_server/config_server.h"
#include "testing/login/login.h"

namespace ovra::auth {
namespace {

using standin::Fault;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kOrg = fixture::Login::kOrgNum;

// A message of the organisation, with the given JSON members.
template <class M>
M Own(std::string_view members) {
  return ParseJson<M>(Sprintf(R"({"orgNum": %q, %s})", kOrg, members)).value();
}

template <class M>
std::string Encoded(std::string_view json) {
  return wire::Encode(ParseJson<M>(json).value()).value();
}

class TeamsTest : public ::testing::Test {
 protected:
  void AddTeam(int64_t id) {
    ASSERT_OK(SetMachineTeam(auth_, Own<pb::PBMachineTeam>(Sprintf(R"("id": %d)", id))));
  }
  void AddMember(int64_t id, std::string_view mobile, std::string_view team_ids) {
    ASSERT_OK(SetTeamMember(
        auth_, Own<pb::PBContractorTeamMember>(Sprintf(
                   R"("id": %d, "mobileNumber": %q, "teamIds": [%s])", id, mobile, team_ids))));
  }

  const fixture::LogCapture log_;
  FakeClock clock_;
  fixture::Login login_{{.clock = &clock_}};
  const std::string token_ = login_.LogIn();
  Auth& auth_ = login_.auth();
  standin::HttpServer& http_ = login_.server().http();
};

TEST_F(TeamsTest, TeamsAndMembersMakeTheRoundTrip) {
  ASSERT_OK(SetMachineTeam(auth_, Own<pb::PBMachineTeam>(R"("name": "Hogstlag")")));
  ASSERT_OK_AND_ASSIGN(auto teams, GetMachineTeams(auth_, kOrg));
  teams.mutable_teams(0)->set_name("Lasslag");
  ASSERT_OK(SetMachineTeams_PBMachineTeams(auth_, kOrg, wire::Encode(teams).value()));
  EXPECT_EQ(GetMachineTeamNames(auth_, kOrg).value().teams(0).name(), "Lasslag");
  ASSERT_OK(DeleteMachineTeam_TeamID(auth_, kOrg, teams.teams(0).id()));
  EXPECT_EQ(GetMachineTeams_PBMachineTeams(auth_, kOrg).value(), "");

  AddMember(5, "1", "");
  AddMember(6, "2", "");
  ASSERT_OK(DeleteTeamMember_ID(auth_, kOrg, 5));
  ASSERT_OK_AND_ASSIGN(const auto members, GetTeamMembers(auth_, kOrg));
  ASSERT_EQ(members.members_size(), 1);
  EXPECT_EQ(members.members(0).mobilenumber(), "2");
  EXPECT_THAT(GetTeamMembers(auth_, "7"), FailsWith("403 Forbidden"));
}

// The lists are handed on as bytes too: a page that is no list, such as that of a filtering proxy
// on the way, is an error there as well, and leaves the stored list to serve once the network is
// gone.
TEST_F(TeamsTest, AnUnreadableListIsAnErrorAndTheStoredOneServes) {
  AddTeam(3);
  AddMember(5, "1", "3");
  using Read = Result<std::string> (*)(Auth&, std::string_view);
  const std::pair<const char*, Read> reads[] = {
      {"teams",
       [](Auth& auth, std::string_view org) { return GetMachineTeams_PBMachineTeams(auth, org); }},
      {"members",
       [](Auth& auth, std::string_view org) {
         return GetTeamMembers_PBContractorTeamMembers(auth, org);
       }},
  };
  for (const auto& [name, read] : reads) {
    SCOPED_TRACE(name);
    ASSERT_OK_AND_ASSIGN(const std::string stored, read(auth_, kOrg));
    http_.Inject(Fault::WithStatus(200, "<html><body>Blocked by policy</body></html>").Once());
    EXPECT_THAT(read(auth_, kOrg), FailsWith("failed to read response body"));
    http_.SetDown(true);
    EXPECT_EQ(read(auth_, kOrg).value_or("none"), stored);
    http_.SetDown(false);
  }
}

TEST_F(TeamsTest, BoxesMakeTheRoundTripWithoutLeavingASecretBehind) {
  const auto box = Own<pb::PBBox>(R"("ssid": "a/b c?#", "password": "s3cret", "teamId": 1)");
  http_.Inject(Fault::WithStatus(500).Once());
  EXPECT_FALSE(SetBox(auth_, box));
  ASSERT_OK(SetBox(auth_, box));
  EXPECT_EQ(GetBoxes(auth_, kOrg).value().boxes(0).password(), "s3cret");
  AddTeam(1);
  AddMember(5, fixture::Login::kMobile, "1");
  EXPECT_EQ(PBUser(auth_).value().boxes(0).password(), "s3cret");
  ASSERT_OK(GetMe(auth_));

  for (const std::string& secret : {token_, std::string("s3cret")}) {
    EXPECT_FALSE(login_.StoreHolds(secret));
    EXPECT_THAT(log_.Text(), Not(HasSubstr(secret)));
  }
  ASSERT_OK(DeleteBox_SSID(auth_, kOrg, box.ssid()));
  EXPECT_EQ(GetBoxes_PBBoxes(auth_, kOrg).value(), "");
}

TEST_F(TeamsTest, TheCopyOfTheBoxesServesOfflineUntilTheNextLogin) {
  ASSERT_OK(SetBox(auth_, Own<pb::PBBox>(R"("ssid": "a")")));
  ASSERT_OK(GetBoxes(auth_, kOrg));
  http_.Inject(Fault::WithStatus(503).Once());
  EXPECT_THAT(GetBoxes(auth_, kOrg), FailsWith("503"));

  http_.SetDown(true);
  EXPECT_EQ(GetBoxes(auth_, kOrg).value().boxes(0).ssid(), "a");
  EXPECT_THAT(GetBoxes(auth_, "7"), FailsWith("no HTTP response"));
  login_.LogIn();
  EXPECT_THAT(GetBoxes(auth_, kOrg), FailsWith("no HTTP response"));
}

TEST_F(TeamsTest, WhatBelongsToAnotherOrganisationIsNotSent) {
  const std::pair<Status, std::string> refused[] = {
      {SetMachineTeam_PBMachineTeam(auth_, "1", Encoded<pb::PBMachineTeam>(R"({"orgNum": "2"})")),
       "Team org num 2 not equal to 1"},
      {SetMachineTeams_PBMachineTeams(
           auth_, "1", Encoded<pb::PBMachineTeams>(R"({"teams": [{"orgNum": "2"}]})")),
       "Team org num 2 not equal to 1"},
      {SetTeamMember_PBContractorTeamMember(auth_, "1", ""), "Team org num  not equal to 1"},
      {SetBox_PBBox(auth_, "1", "\xff"), "Box org number 1 not equal to "},
      {SetBoxes_PBBoxes(auth_, "1", Encoded<pb::PBBoxes>(R"({"boxes": [{"orgNum": "2"}]})")),
       "Box org number 1 not equal to 2"},
  };
  for (const auto& [status, text] : refused) EXPECT_THAT(status, FailsWith(text));
  EXPECT_EQ(http_.RequestCount(), 0);

  // Of a list, only the first is looked at.
  EXPECT_OK(SetBoxes_PBBoxes(
      auth_, kOrg,
      Encoded<pb::PBBoxes>(Sprintf(R"({"boxes": [{"orgNum": %q}, {"orgNum": "2"}]})", kOrg))));
}

TEST_F(TeamsTest, AChoiceMattersOnlyAmongSeveral) {
  AddTeam(1);
  AddTeam(2);
  AddMember(5, fixture::Login::kMobile, "1");
  ASSERT_OK(SetTeamID(auth_, 2));
  ASSERT_OK(SetTeamMemberID(auth_, 6, /*keep=*/true));
  EXPECT_EQ(GetTeamID(auth_), 1);
  EXPECT_EQ(GetTeamMemberID(auth_), 5);

  AddMember(5, fixture::Login::kMobile, "1, 2");
  AddMember(6, "2", "1");
  EXPECT_EQ(GetTeamID(auth_), 2);
  EXPECT_EQ(GetTeamMemberID(auth_), 6);

  login_.LogIn();
  EXPECT_EQ(GetTeamID(auth_), 0);
  EXPECT_EQ(GetTeamMemberID(auth_), 0);
}

TEST_F(TeamsTest, AMemberChoiceLapsesAfterEightHoursUnlessKept) {
  ASSERT_OK(SetTeamMemberID(auth_, 6, /*keep=*/false));
  clock_.Advance(8h);
  EXPECT_EQ(GetTeamMemberID(auth_), 6);
  clock_.Advance(1min);
  EXPECT_EQ(GetTeamMemberID(auth_), 0);
  ASSERT_OK(SetTeamMemberID(auth_, 6, /*keep=*/true));
  clock_.Advance(1000h);
  EXPECT_EQ(GetTeamMemberID(auth_), 6);

  // When the time of the choice cannot be read, it may be of an earlier shift.
  ASSERT_OK(SetTeamMemberID(auth_, 6, /*keep=*/false));
  ASSERT_OK(cache::BytesToCache(*auth_.store(), kTeamMemberStampKey, "yesterday"));
  EXPECT_EQ(GetTeamMemberID(auth_), 0);
}

TEST(TradeClients, AreTheEndpointsOfTheEnvironment) {
  standin::ConfigServer config;
  config.Put("rireroro/endpoints.stg.json",
             Sprintf(R"([{"endpointUrl": "u", "clientName": "G", "orgNum": %q},
                         {"clientName": "O", "orgNum": "7", "appEnvironment": "stg.", "type": 1}])",
                     companies::Grevholt().orgnum()));
  fixture::Login login({.sdEnv = "stg.", .configServerURL = config.url()});

  pb::PBOrganizationClients list;
  ASSERT_OK_AND_ASSIGN(const auto bytes, GetRireRoroClients_PBRireroroClients(login.auth(), &list));
  EXPECT_EQ(bytes, wire::Encode(list).value());
  ASSERT_EQ(list.clients_size(), 3);
  EXPECT_EQ(ToJson(list.clients(0)).value(),
            R"j({"endpointUrl":"u","clientName":"G (gammel)","orgNum":"100000004","type":1})j");
  EXPECT_EQ(ToJson(list.clients(1)).value(),
            R"({"clientName":"O","orgNum":"7","appEnvironment":"stg."})");
}

}  // namespace
}  // namespace ovra::auth
