/*
 * Tests the assignment screen together with its taps: a test stores an end report, builds the
 * screen, sends the actions found in its entries, and then compares the text left in the store.
 * The fixture has one job and a contractor with two teams and two members, but no end report, so a
 * test that needs one puts it there first. The id lists are also tested by themselves, as are taps
 * from two threads at once.
 */
#include <thread>

#include "base/mustache/mustache.h"
#include "base/value/json.h"
#include "devadav/assignment/assign.h"
#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::assignment {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using fixture::kStands;

constexpr char kReports[] = "UMSluttrapport";
// The id that the code works out from the job and the measure collection. It has to agree with
// jobs::EndReportId, or the tests would prepare and read another record than the one a tap writes.
constexpr char kReportId[] = "job-1_UMPPlantingGeom";

class AssignTest : public ::testing::Test {
 protected:
  AssignTest() {
    app_.AddJob();
    auto directory = app_.servers().auth().directory();
    directory->FindAccount(fixture::kContractor)->admin_for.push_back(fixture::kContractorOrgNum);
    auto& contractor = *directory->FindOrganisation(fixture::kContractorOrgNum);
    // The order matters: the screen lists teams as they are added, and tests take entry 0 to be
    // team 7.
    for (const auto& [id, name] : {std::pair{7, "Sju"}, std::pair{12, "Tolv"}}) {
      auto& team = *contractor.teams.add_teams();
      team.set_id(id);
      team.set_name(name);
    }
    for (const auto& [uuid, first] : {std::pair{"m-1", "Ada"}, std::pair{"m-2", "Bo"}}) {
      auto& member = *contractor.members.add_members();
      member.set_uuid(uuid);
      member.set_firstname(first);
      member.set_lastname("Lie");
    }
  }

  // The title can be given so that a test can put template fields in it. AssignUser must be set,
  // since assignUserViewModel refuses a view model without it.
  appdoc::Route Route(std::string title = "Tildel") const {
    appdoc::ViewModel view_model{.Name = "assignUser", .Title = std::move(title)};
    view_model.AssignUser = appdoc::AssignUser{.ID = "assign"};
    return {.ViewModel = view_model,
            .Destination = appdoc::Destination{.TargetType = "assignUser",
                                               .Collection = kJobs,
                                               .SubCollection = kStands,
                                               .GlobalID = kJobId}};
  }

  fixture::App app_{{.user = fixture::kContractor}};
};

TEST_F(AssignTest, ListsTeamsThenMembersAndEachTapFlipsItsEntry) {
  // The job is there but its end report is not, which is enough to refuse the screen.
  EXPECT_THAT(assignUserViewModel(app_, Route()), FailsWith("Geometry missing. Contact support"));
  // 17 contains the digit 7 but is no team of this contractor: team 7 must show unassigned, and 17
  // must outlive the taps.
  app_.Put(kReports, kReportId, {{kTeamsField, "17,12"}, {kWorkersField, "m-1"}});

  ASSERT_OK_AND_ASSIGN(auto view_model, assignUserViewModel(app_, Route()));
  const auto users = *view_model.AssignUser->Users;
  ASSERT_EQ(users.size(), 4u);
  const std::pair<std::string, bool> expected[] = {
      {"TR(Lag): Sju", false}, {"TR(Lag): Tolv", true}, {"Ada Lie", true}, {"Bo Lie", false}};
  for (size_t i = 0; i < users.size(); ++i) {
    EXPECT_EQ(users[i].Name, expected[i].first);
    EXPECT_EQ(users[i].Assigned, expected[i].second) << users[i].Name;
    EXPECT_EQ(users[i].Intent->Action->AssignUser->Assigned, !expected[i].second);
    ASSERT_OK(performAssignUserAction(app_, *users[i].Intent->Action->AssignUser));
  }
  // The taps run in list order. Teams go from "17,12" to "17,12,7" and then "17,7"; workers go
  // from "m-1" to an empty text and then "m-2".
  EXPECT_EQ(app_.Stored(kReports, kReportId, kTeamsField), Value("17,7"));
  EXPECT_EQ(app_.Stored(kReports, kReportId, kWorkersField), Value("m-2"));

  ASSERT_OK_AND_ASSIGN(const auto flipped, assignUserViewModel(app_, Route()));
  for (size_t i = 0; i < users.size(); ++i) {
    EXPECT_EQ((*flipped.AssignUser->Users)[i].Assigned, !expected[i].second);
  }
}

TEST_F(AssignTest, ATeamStoredWithSpacesShowsAssignedAndItsTapUnassignsIt) {
  // Stored as the jobs lists read it: team 7 is assigned, and so sees the job.
  app_.Put(kReports, kReportId, {{kTeamsField, "12, 7 "}});
  ASSERT_OK_AND_ASSIGN(auto view_model, assignUserViewModel(app_, Route()));
  // Entry 0 is team 7, as teams come before members.
  const auto& team = (*view_model.AssignUser->Users)[0];
  ASSERT_EQ(team.UUID, "7");
  EXPECT_TRUE(team.Assigned);
  ASSERT_OK(performAssignUserAction(app_, *team.Intent->Action->AssignUser));
  EXPECT_EQ(app_.Stored(kReports, kReportId, kTeamsField), Value("12"));
}

TEST_F(AssignTest, AMemberWhoseIdIsPartOfAnotherAssignedIdIsNotAssigned) {
  // m-1 is the start of m-10 and m-2 the end of xm-2, so a search for part of the text would
  // wrongly find both.
  app_.Put(kReports, kReportId, {{kWorkersField, "m-10,xm-2"}});
  ASSERT_OK_AND_ASSIGN(auto view_model, assignUserViewModel(app_, Route()));
  for (const auto& member : *view_model.AssignUser->Users) {
    // Passes over the teams, whose ids are plain numbers.
    if (member.UUID.starts_with("m-")) {
      EXPECT_FALSE(member.Assigned) << member.UUID;
      ASSERT_OK(performAssignUserAction(app_, *member.Intent->Action->AssignUser));
    }
  }
  // Both taps were additions, appended in the order of the members, and the similar ids are
  // untouched.
  EXPECT_EQ(app_.Stored(kReports, kReportId, kWorkersField), Value("m-10,xm-2,m-1,m-2"));
}

TEST_F(AssignTest, TheScreenIsValidJsonWhateverTheJobHolds) {
  app_.Put(kReports, kReportId);
  // Holds what could break the JSON string or the markup: quotes, a line break, a backslash and a
  // closing tag.
  const std::string nasty = "Per \"Skog\"\neier \\ </script> & co";
  app_.Put(kJobs, kJobId, {{"forestOwnerName", nasty}});
  // One field comes from the job's attributes and the other from the destination, so both sources
  // of texts are covered.
  const auto result = AssignUserViewModelJSON(app_, Route("{{forestOwnerName}} {{GlobalID}}"));
  ASSERT_EQ(result.Failure, "");
  ASSERT_OK_AND_ASSIGN(const Value screen, ParseJson(result.Bytes));
  // Attribute texts show a line break as "\n".
  EXPECT_EQ(screen.Get("title").AsText(),
            mustache::EscapeHtml("Per \"Skog\"\\neier \\ </script> & co") + " job-1");
  EXPECT_EQ(screen.Get("assignUser").Get("users").AsList()[0].Get("name").AsText(), "Lag: Sju");
}

TEST_F(AssignTest, AssignmentsOfOneJobAtOnceAllStay) {
  app_.Put(kReports, kReportId);
  const auto assign = [&](std::string user) {
    return performAssignUserAction(app_, {.UserUUID = std::move(user),
                                          .SubCollection = kStands,
                                          .ParentGlobalID = kJobId,
                                          .Assigned = true});
  };
  for (int round = 0; round < 10; ++round) {
    // Each thread sets its own status, and both are read only after the joins, so the test itself
    // has no race.
    Status first, second;
    std::thread a([&] { first = assign("a-" + std::to_string(round)); });
    std::thread b([&] { second = assign("b-" + std::to_string(round)); });
    a.join();
    b.join();
    ASSERT_OK(first);
    ASSERT_OK(second);
  }
  ASSERT_OK_AND_ASSIGN(const workers stored, workersForJob(app_, kJobId, kStands));
  // Ten rounds of two different users. Had one tap overwritten the other's change, fewer than 20
  // would remain.
  EXPECT_EQ(stored.UserIds.size(), 20u);
}

TEST(AssignIds, AddAndRemoveKeepOrderAndNeverDouble) {
  EXPECT_EQ(addUUIDs({"a", "b"}, "b"), "a,b");
  // The id already present keeps its place, and the new ones follow in the order given.
  EXPECT_EQ(addUUIDs({"a"}, "c,a,d"), "a,c,d");
  EXPECT_EQ(removeUUIDs({"a", "b"}, "a"), "b");
  EXPECT_EQ(removeUUIDs({}, "a"), "");
}

TEST_F(AssignTest, AJobWithoutEndReportIsNotAssigned) {
  // Opens the collection without a record, so that the failure comes from the write and not from
  // an unknown collection.
  app_.Open(kReports);
  EXPECT_THAT(
      performAssignUserAction(
          app_,
          {.UserUUID = "u", .SubCollection = kStands, .ParentGlobalID = kJobId, .Assigned = true}),
      FailsWith("UMSluttrapport verdi for globalid job-1_UMPPlantingGeom nøkkel "
                "_workTeamOrgWorkers verdi 'u' ble ikke lagret"));
}

}  // namespace
}  // namespace ovra::assignment
