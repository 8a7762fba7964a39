#include "zedavudav/orgadmin/orgadmin.h"

#include <gmock/gmock.h>

#include <future>

#include "base/settings/settings.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/jobs_app/jobs_app.h"
#include "testing/registers/registers.h"
#include "zedavudav/answers/answers.h"

namespace ovra::orgadmin {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Ulvmark is the organisation that the user administers. Askdal, number 100000000, is a contractor
// that the user does not administer, which is what makes the server refuse the saves further down.
const std::string kUlvmark = fixture::kOwnerOrgNum;
const std::string kAskdal = fixture::kContractorOrgNum;
// Known to the register but not to the authentication server, while the next number is known to
// neither. With Askdal, which both know, they cover the three ways a contractor gets its displayed
// text.
constexpr char kInRegister[] = "923609016";
constexpr char kUnknown[] = "999888777";

svc::Integer Value(int64_t value) {
  svc::Integer integer;
  integer.set_value(value);
  return integer;
}

// Kari administers Ulvmark, whose jobs are open.
class OrgAdminTest : public testing::Test {
 protected:
  auth::Auth& auth() const { return app_.snapshot().auth(); }
  standin::AuthServer& server() { return app_.servers().auth(); }

  // googletest builds a new fixture object for each test, so a test starts with its own app and
  // has to save the records it needs.
  fixture::JobsApp app_;
};

TEST_F(OrgAdminTest, EditsTheRecordsOfTheAdministeredOrganisation) {
  EXPECT_THAT(OrgAdminShouldShow(auth()),
              testing::Optional(testing::Property(&pb::PBBoolean::success, true)));
  EXPECT_THAT(OrgAdminGetCurrentOrgNum(auth()),
              testing::Optional(testing::Property(&pb::PBString::value, kUlvmark)));

  pb::PBBox box;
  box.set_ssid("4711");
  box.set_orgnum(kUlvmark);
  pb::PBMachineTeam team;
  team.set_id(7);
  team.set_name("Lag 7");
  team.set_orgnum(kUlvmark);
  pb::PBContractorTeamMember member;
  member.set_id(12);
  member.set_teamid(7);
  member.set_mobilenumber("+4790000077");
  member.set_orgnum(kUlvmark);
  EXPECT_TRUE(SavePBBox(app_, box).success());
  EXPECT_OK(SavePBMachineTeam(auth(), team));
  EXPECT_TRUE(SavePBTeamMember(app_, member).success());

  // Read back through the list calls, which ask for the organisation the user has chosen. The
  // records appear because they were saved with that organisation's number.
  EXPECT_THAT(GetPBBoxes(auth())->boxes(),
              ElementsAre(testing::Property(&pb::PBBox::ssid, "4711")));
  EXPECT_THAT(GetPBMachineTeams(auth())->teams(),
              ElementsAre(testing::Property(&pb::PBMachineTeam::name, "Lag 7")));
  EXPECT_THAT(GetPBContractorTeamMembers(auth())->members(),
              ElementsAre(testing::Property(&pb::PBContractorTeamMember::id, 12)));

  EXPECT_TRUE(DeleteBox(app_, Value(4711)).success());
  EXPECT_TRUE(DeleteTeamById(app_, Value(7)).success());
  EXPECT_TRUE(DeleteTeamMember(app_, Value(12)).success());
  // Looked up in the server's directory, so that the deletes are confirmed without relying on the
  // list calls under test.
  EXPECT_THAT(server().directory()->FindOrganisation(kUlvmark)->boxes.boxes(), IsEmpty());
  EXPECT_THAT(server().directory()->FindOrganisation(kUlvmark)->teams.teams(), IsEmpty());
  EXPECT_THAT(server().directory()->FindOrganisation(kUlvmark)->members.members(), IsEmpty());

  // Starts from the stored record, so the save sends the existing fields along with the three that
  // change.
  pb::PBOrganization renamed = server().directory()->FindOrganisation(kUlvmark)->record;
  renamed.set_name("Ulvmark Skog");
  renamed.set_email("kari@ulvmark.no");
  renamed.set_address("Ulvmarkvegen 3");
  const fixture::LogCapture log;
  EXPECT_TRUE(SavePBOrganization(app_, renamed).success());
  EXPECT_EQ(server().directory()->FindOrganisation(kUlvmark)->record.name(), "Ulvmark Skog");
  // The address reached the server although the log lacks it, which shows that the fields are
  // cleared on a copy and not on what is sent.
  EXPECT_EQ(server().directory()->FindOrganisation(kUlvmark)->record.email(), "kari@ulvmark.no");
  // The organisation's e-mail and postal address stay out of the log.
  EXPECT_THAT(log.Text(), testing::HasSubstr("SavePBOrganization {\"orgNum\":\"" + kUlvmark));
  EXPECT_THAT(log.Text(), testing::Not(testing::AnyOf(testing::HasSubstr("kari@ulvmark.no"),
                                                      testing::HasSubstr("Ulvmarkvegen"))));
}

TEST_F(OrgAdminTest, ARefusedTeamIsAnErrorAndOtherRefusalsAreAlerts) {
  // Kari does not administer the contractor.
  pb::PBBox box;
  box.set_ssid("4711");
  box.set_orgnum(kAskdal);
  pb::PBMachineTeam team;
  team.set_id(7);
  team.set_orgnum(kAskdal);
  pb::PBContractorTeamMember member;
  member.set_id(12);
  member.set_orgnum(kAskdal);

  // Both calls answer with a filled-in alert instead of an error, and the message must have text
  // for the user to read.
  for (const svc::EmptyResponse& refused : {SavePBBox(app_, box), SavePBTeamMember(app_, member)}) {
    EXPECT_FALSE(refused.success());
    EXPECT_EQ(refused.alert().type(), svc::PBAlertMessage::Error);
    EXPECT_NE(refused.alert().message(), "");
  }
  // The same refusal, but as a failed Result: SavePBMachineTeam has no alert for it.
  EXPECT_FALSE(SavePBMachineTeam(auth(), team).has_value());
  EXPECT_THAT(server().directory()->FindOrganisation(kAskdal)->boxes.boxes(), IsEmpty());
}

TEST_F(OrgAdminTest, WithoutAnAdministeredOrganisationListsFailAndDeletesAlert) {
  // The user keeps the account but no longer administers anything, so looking up the current
  // organisation fails for lists and deletes alike.
  server().directory()->FindAccount(fixture::kOwner)->admin_for.clear();
  const Result<pb::PBBoxes> boxes = GetPBBoxes(auth());
  // Must stop the test on failure, since the error is read further down.
  ASSERT_FALSE(boxes.has_value());
  EXPECT_FALSE(GetPBMachineTeams(auth()).has_value());
  EXPECT_FALSE(GetPBContractorTeamMembers(auth()).has_value());
  const svc::EmptyResponse deleted = DeleteBox(app_, Value(4711));
  EXPECT_FALSE(deleted.success());
  // The list and the delete fail at the same lookup, so the alert has to carry the text of the
  // list's own error.
  EXPECT_EQ(deleted.alert().message(),
            answers::localizedMsgFromErr(app_.snapshot(), boxes.error()));
}

TEST_F(OrgAdminTest, ADeleteThatNamesNoRecordDeletesNone) {
  // A box whose network is named 0: what a request without a value would be read as.
  pb::PBBox box;
  // An absent value reads as 0, which DeleteBox would write out as "0", exactly this SSID. If the
  // check for a missing key were gone, this box would be deleted.
  box.set_ssid("0");
  box.set_orgnum(kUlvmark);
  ASSERT_TRUE(SavePBBox(app_, box).success());
  // Counted after the save, so that a later difference could come from the deletes alone.
  const size_t before = server().http().RequestCount();
  const svc::Integer absent;
  for (const svc::EmptyResponse& deleted :
       {DeleteBox(app_, absent), DeleteTeamById(app_, absent), DeleteTeamMember(app_, absent)}) {
    EXPECT_FALSE(deleted.success());
    EXPECT_NE(deleted.alert().message(), "");
  }
  EXPECT_THAT(server().directory()->FindOrganisation(kUlvmark)->boxes.boxes(),
              ElementsAre(testing::Property(&pb::PBBox::ssid, "0")));
  // Not even the lookup of the administered organisation was sent: the missing key is caught
  // before it.
  EXPECT_EQ(server().http().RequestCount(), before);
}

TEST_F(OrgAdminTest, ContractorsGetAdministrators) {
  const ScopedSettings phone([](Settings& s) { s.App.ContractorPlaceholderPhone = "+4711111111"; });
  pb::GetContractorRequest asked;
  asked.set_orgnum(kAskdal);
  const pb::GetContractorResponse placeholder = GetContractors(asked);
  // Stops here if the count is wrong, because the lines below index the first user.
  ASSERT_EQ(placeholder.users_size(), 1);
  EXPECT_EQ(placeholder.users(0).firstname(), "fornavn 100000000");
  EXPECT_EQ(placeholder.users(0).lastname(), "etternavn 100000000");
  EXPECT_EQ(placeholder.users(0).phonenumber(), "+4711111111");

  pb::AddContractorRequest added;
  added.set_orgnum(kAskdal);
  added.mutable_user()->set_firstname("Per");
  added.mutable_user()->set_lastname("Hogstad");
  added.mutable_user()->set_phonenumber("+4790000055");
  ASSERT_OK(AddContractor(auth(), added));
  // The phone number is the key to the account, so finding it shows that the nested user was
  // carried over to the flat record.
  const standin::Account* per = server().directory()->FindAccount("+4790000055");
  ASSERT_NE(per, nullptr);
  EXPECT_EQ(per->first_name, "Per");
  EXPECT_THAT(per->admin_for, ElementsAre(kAskdal));

  // Without a number the server refuses.
  EXPECT_FALSE(AddContractor(auth(), pb::AddContractorRequest()).has_value());
}

class MissingAdminsTest : public OrgAdminTest {
 protected:
  // Askdal is registered as "Askdal Skogsdrift AS" while the authentication server calls it
  // "Askdal Skogsdrift", so the displayed name reveals which source was used. The jobs name Askdal
  // twice and hold one empty number, yet three rows are expected. Ola administers Askdal alone, so
  // that is the one row with an administrator.
  MissingAdminsTest() {
    registers_.AddCompany(kInRegister, "Bjørkli AS");
    registers_.AddCompany(kAskdal, "Askdal Skogsdrift AS");
    app_.Put(fixture::kJobs, "job-1",
             {{"_workTeamOrgNumPL", kAskdal}, {"_workTeamOrgNumMB", kUnknown}});
    app_.Put(fixture::kJobs, "job-2",
             {{"_workTeamOrgNumPL", kInRegister}, {"_workTeamOrgNumMB", ""}});
    app_.Put(fixture::kJobs, "job-3", {{"_workTeamOrgNumPL", kAskdal}});
    server().AddUser({.mobile = "+4790000066",
                      .first_name = "Ola",
                      .last_name = "Admin",
                      .org_nums = {kAskdal},
                      .admin_for = {kAskdal}});
  }

  // Flattens each row to "display text, number, has administrator, first names", as in "Askdal
  // Skogsdrift (100000000) 100000000 true Ola". Each first name brings its own leading space, so a
  // row without administrators ends right after "false".
  std::vector<std::string> Shown() {
    const auto response = OrgsMissingOrgAdmin(app_, app_.pages().tables(), register_);
    EXPECT_OK(response);
    std::vector<std::string> shown;
    for (const svc::OrgAdminStatusResult& org : response->orgs()) {
      std::string admins;
      for (const pb::ContractorOrgUser& admin : org.admins()) admins += " " + admin.firstname();
      shown.push_back(
          Sprintf("%s %s %t%s", org.displayvalue(), org.orgnum(), org.hasadmin(), admins));
    }
    return shown;
  }

  standin::Registers registers_;
  const ScopedSettings settings_{[&](Settings& s) { registers_.Configure(s); }};
  brreg::Client register_;
};

TEST_F(MissingAdminsTest, NamesEveryContractorOnTheJobsFromAuthOrTheRegister) {
  // The bare number comes first because digits sort before letters.
  EXPECT_THAT(Shown(), ElementsAre("999888777 999888777 false",
                                   "Askdal Skogsdrift (100000000) 100000000 true Ola",
                                   "Bjørkli AS (923609016) 923609016 false"));
  // Only the numbers that the authentication server could not name were asked for.
  EXPECT_EQ(registers_.server().RequestCount(Sprintf("/enhetsregisteret/api/enheter/%s", kAskdal)),
            0U);
}

TEST_F(MissingAdminsTest, WithoutTheOrganisationListTheRegisterNamesThemAll) {
  // The fault hits the organisation list alone. The question of who has an administrator is still
  // answered, so Askdal keeps "true Ola" while its name now comes from the register, with "AS".
  server().http().Inject(standin::Fault::WithStatus(503).On("/admin/setup/allorganizations"));
  EXPECT_THAT(Shown(), ElementsAre("999888777 999888777 false",
                                   "Askdal Skogsdrift AS (100000000) 100000000 true Ola",
                                   "Bjørkli AS (923609016) 923609016 false"));
}

TEST_F(MissingAdminsTest, TheRegisterIsAskedEightAtATimeWithinItsBudget) {
  // An empty list returns at once, without a worker or a request.
  EXPECT_THAT(LookUpRegisterNames(register_, {}), IsEmpty());

  // No request gets an answer, so the first eight keep all the workers busy and the limit can be
  // seen.
  registers_.server().Inject(standin::Fault::Stall());
  std::vector<std::string> numbers;
  // Gives 923609000 to 923609019. One of them, 923609016, is registered, yet it gets no name
  // either, since the register never answers.
  for (int i = 0; i < 20; ++i) numbers.push_back(Sprintf("9236090%02d", i));
  FakeClock clock;
  // The call blocks until the clock moves, so it needs a thread of its own. Without launch::async
  // it might be put off until names.get(), and the wait for stalled requests below would never
  // end.
  auto names = std::async(std::launch::async,
                          [&] { return LookUpRegisterNames(register_, numbers, clock); });
  // Eight waiting requests also prove that the budget has started. If the clock were moved
  // earlier, the 5 s might be counted from the later time and not run out.
  registers_.server().AwaitStalled(8);
  EXPECT_EQ(registers_.server().RequestCount(), 8U);
  clock.Advance(5s);
  // get() waits for the call to return, so the count below is final: the other twelve numbers were
  // never sent.
  EXPECT_THAT(names.get(), IsEmpty());
  EXPECT_EQ(registers_.server().RequestCount(), 8U) << "none starts once the time is up";
}

}  // namespace
}  // namespace ovra::orgadmin
