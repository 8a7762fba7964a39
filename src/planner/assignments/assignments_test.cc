#include "planner/assignments/assignments.h"

#include <gmock/gmock.h>

#include "base/value/json.h"
#include "model/collection/read_values.h"
#include "sync/assignments/assignments.h"
#include "testing/check/check.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::planner {
namespace {

using fixture::kStands;
constexpr char kRecords[] = "OQPJobAssignment";

class AssignmentsTest : public ::testing::Test {
 protected:
  AssignmentsTest() { app_.Open(kRecords); }

  JobAssignments List(const std::string& collection = kStands) {
    const ByteResult answer =
        SilvicultureJobAssignments(app_.env(), app_.state(), "job-1", collection);
    EXPECT_EQ(answer.Failure, "");
    JobAssignments list;
    EXPECT_OK(ReadJson(answer.Bytes, list));
    return list;
  }
  std::vector<std::string> Teams(const JobAssignments& list) {
    std::vector<std::string> teams;
    for (const JobAssignment& one : list)
      teams.push_back(one.WorkTeamOrgNum + "/" + one.WorkTeamOrgName);
    return teams;
  }

  fixture::PlannerApp app_;
};

TEST_F(AssignmentsTest, ListsTheLegacyTeamFirstAndEachTeamOnce) {
  EXPECT_THAT(List(), ::testing::IsEmpty());
  app_.Put(kStands, "job-1", {{"_workTeamOrgNumPL", "111"}});
  ASSERT_OK(AssignSilvicultureJobAssignments(app_.env(), app_.state(), "job-1", "111", kStands));
  ASSERT_OK(AssignSilvicultureJobAssignments(app_.env(), app_.state(), "job-1", "222", kStands));
  ASSERT_OK(AssignSilvicultureJobAssignments(app_.env(), app_.state(), "job-1", "333",
                                             "UMPUngskogpleieGeom"));
  // The legacy team has no name from the register; a record keeps its number as its name. A team
  // of the job's other measures is not one of these measures' teams.
  EXPECT_THAT(Teams(List()), ::testing::ElementsAre("111/", "222/222"));
  const JobAssignments list = List();
  EXPECT_EQ(list[1].SubCollection, kStands);
  EXPECT_EQ(list[1].ParentGlobalID, "job-1");
  EXPECT_THAT(Teams(List("UMPUngskogpleieGeom")), ::testing::ElementsAre("333/333"));

  // What the list shows can be removed from it.
  ASSERT_OK(RemoveSilvicultureJobAssignment(app_.env(), app_.state(), "job-1", "222", kStands));
  EXPECT_THAT(Teams(List()), ::testing::ElementsAre("111/"));
}

TEST_F(AssignmentsTest, ARecordWithoutMeasureCollectionIsListedForEach) {
  // As the contractor-order code may write them.
  model::OQPJobAssignment record;
  record.P_PARENTGLOBALID = "job-1";
  record.P_WORKTEAMORGNUM = "555";
  record.WORKTEAMORGNAME = "Lia Maskin";
  ASSERT_OK(assignments::AssignJob(*app_.state()->syncDbs, record));
  EXPECT_THAT(Teams(List()), ::testing::ElementsAre("555/Lia Maskin"));
  EXPECT_THAT(Teams(List("UMPUngskogpleieGeom")), ::testing::ElementsAre("555/Lia Maskin"));
  // What a list shows can be removed from it: the one record, from every list.
  ASSERT_OK(RemoveSilvicultureJobAssignment(app_.env(), app_.state(), "job-1", "555",
                                            "UMPUngskogpleieGeom"));
  EXPECT_THAT(List(), ::testing::IsEmpty());
}

TEST_F(AssignmentsTest, AssigningTwiceKeepsOneRecordAndRemovingTakesTheTeamsRecords) {
  ASSERT_OK(AssignSilvicultureJobAssignments(app_.env(), app_.state(), "job-1", "222", kStands));
  ASSERT_OK(AssignSilvicultureJobAssignments(app_.env(), app_.state(), "job-1", "222", kStands));
  ASSERT_OK(AssignSilvicultureJobAssignments(app_.env(), app_.state(), "job-1", "222",
                                             "UMPUngskogpleieGeom"));
  auto stored = [&] {
    return app_.Open(kRecords)->db().GetFeaturesByIndexedAttribute({}, "_parentGlobalId",
                                                                   Value("job-1"));
  };
  ASSERT_OK_AND_ASSIGN(auto records, stored());
  ASSERT_EQ(records.size(), 2u);
  auto col = app_.Open(kRecords)->db().GetTheCollection().value();
  EXPECT_EQ(model::StringValueForAttrNameNoErr(*col, records[0].Values, "_parentCollection"),
            "UMRAravadaded");

  ASSERT_OK(RemoveSilvicultureJobAssignment(app_.env(), app_.state(), "job-1", "222", kStands));
  ASSERT_OK_AND_ASSIGN(records, stored());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(model::StringValueForAttrNameNoErr(*col, records[0].Values, "_subCollection"),
            "UMPUngskogpleieGeom");
  ASSERT_OK(AssignSilvicultureJobAssignments(app_.env(), app_.state(), "job-1", "222", kStands));
  ASSERT_OK(RemoveTommerdriftJobAssignment(app_.env(), app_.state(), "job-1", "222"));
  ASSERT_OK_AND_ASSIGN(records, stored());
  EXPECT_THAT(records, ::testing::IsEmpty());
}

TEST_F(AssignmentsTest, NamesTheTeamFromThePartyRegister) {
  auto trade = std::make_shared<standin::InMemoryPlannerClient>();
  app_.Update([&](PlannerState& state) { state.sdClient = trade; });
  trade->PutPartySearch({{{.OrgNum = "222", .Name = "Lia Plant"}}});
  app_.Put(kStands, "job-1", {{"_workTeamOrgNumPL", "222"}});
  ASSERT_OK(AssignSilvicultureJobAssignments(app_.env(), app_.state(), "job-1", "222",
                                             "UMPUngskogpleieGeom"));
  EXPECT_THAT(Teams(List()), ::testing::ElementsAre("222/Lia Plant"));
  EXPECT_THAT(Teams(List("UMPUngskogpleieGeom")), ::testing::ElementsAre("222/Lia Plant"));

  // A team that the register does not know keeps its number as its stored name.
  trade->PutPartySearch({});
  ASSERT_OK(AssignSilvicultureJobAssignments(app_.env(), app_.state(), "job-2", "333", kStands));
  trade->Fail("SearchParties", Errorf("nede"));
  ASSERT_OK(AssignSilvicultureJobAssignments(app_.env(), app_.state(), "job-2", "444", kStands));
  EXPECT_THAT(Teams(fetchAllJobAssignments(app_.env(), app_.state(), "job-2", kStands)),
              ::testing::ElementsAre("333/333", "444/444"));
}

// A record without its job could never be listed or removed again, nor one without its team
// taken off by a team, yet it would be synced to everyone.
TEST_F(AssignmentsTest, AssigningNeedsTheJobAndTheTeam) {
  EXPECT_FALSE(AssignSilvicultureJobAssignments(app_.env(), app_.state(), "", "222", kStands));
  EXPECT_FALSE(AssignSilvicultureJobAssignments(app_.env(), app_.state(), "job-1", "", kStands));
  EXPECT_EQ(app_.Open(kRecords)->db().GetGeometryCount().value(), 0);
}

TEST(AssignmentSwitches, AreOffWithoutEntries) {
  fixture::PlannerApp plain;
  EXPECT_FALSE(IsSilvicultureJobAssignmentsEnabled(plain.env(), plain.state()));
  EXPECT_FALSE(IsAddingGeoJsonToPurchaseOrderDisabled(plain.env(), plain.state()));
  fixture::PlannerApp with({.org_config = R"({"featureSwitches": [
      {"feature": "multiSilviJobAssignments", "enabled": true},
      {"feature": "addGeoJsonToPurchaseOrder", "enabled": false},
      {"feature": "addGeoJsonToPurchaseOrder", "enabled": true}]})"});
  EXPECT_TRUE(IsSilvicultureJobAssignmentsEnabled(with.env(), with.state()));
  EXPECT_TRUE(IsAddingGeoJsonToPurchaseOrderDisabled(with.env(), with.state()));
}

}  // namespace
}  // namespace ovra::planner
