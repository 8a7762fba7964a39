#include "sync/assignments/assignments.h"

#include "base/error/kinds.h"
#include "base/oqtime/fake_clock.h"
#include "base/task/task.h"
#include "base/value/json_util.h"
#include "sync/assignments/job_filters.h"
#include "sync/messages/filters.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/registry/registry.h"

namespace ovra::assignments {
namespace {

using syncmessages::FilterOf;
using syncmessages::StringFilter;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Key;
using ::testing::SizeIs;
using ::testing::UnorderedElementsAre;

// With a field for each member of the record.
featurelayer::FeatureLayerInfo AssignmentLayer() {
  // The visibility field is listed by hand, ahead of those derived from the record, since the rows
  // put on the server below set it to "always".
  std::vector<fixture::FieldSpec> fields = {{"_visibilityMode"}};
  const ValueMap members = StructToMap(OQPJobAssignment()).value();
  for (const auto& [name, value] : members) {
    if (name == "_globalId") continue;
    // The type follows the value in a default record: text gives a String field, jobNumber an
    // Integer, and whatever is left a Double. A new whole-number member therefore becomes a Double
    // unless it is named here as well.
    fields.push_back({name, value.IfText()        ? "String"
                            : name == "jobNumber" ? "Integer"
                                                  : "Double"});
  }
  return fixture::LayerWith(fields);
}

// The field names matter to the filter tests. For job "x" the defaults ask for _globalId=x in
// ABJob and _parentGlobalId=x in ABPlantGeom. Two calls with the same three arguments describe the
// same assignment, as the job type is left at its default.
OQPJobAssignment Assignment(std::string job, std::string team,
                            std::string sub_collection = "ABPlantGeom") {
  OQPJobAssignment assignment;
  assignment.P_PARENTCOLLECTION = "ABJob";
  assignment.P_PARENTFIELDNAME = "_globalId";
  assignment.P_PARENTGLOBALID = std::move(job);
  assignment.P_SUBCOLLECTION = std::move(sub_collection);
  assignment.P_REFERENCEFIELDNAME = "_parentGlobalId";
  assignment.P_WORKTEAMORGNUM = std::move(team);
  assignment.PLANNERORGNUM = "planner";
  return assignment;
}

class AssignmentsTest : public ::testing::Test {
 protected:
  AssignmentsTest() { server_.SetLayer(kJobAssignmentCollection, AssignmentLayer()); }

  // An ASSERT in a helper leaves only the helper, so a failure here is recorded but the calling
  // test runs on.
  void Create() { ASSERT_OK(EnsureJobAssignmentsDbExist({}, &dbs_, false)); }
  // Taken by value, because AssignJob writes the id and stamps into its argument. The caller's
  // record stays without them, and threads that call this do not share one.
  void Assign(OQPJobAssignment assignment) { EXPECT_OK(AssignJob(dbs_, assignment)); }

  // As "JOB TEAM SUB_COLLECTION".
  TextList Stored() const {
    // Only records of the organisation "planner" are listed. A test that changes PLANNERORGNUM
    // will not see its record here.
    const JobAssignments all = JobAssignmentsForPlannerOrgNum(dbs_, "planner").value();
    TextList texts;
    for (const OQPJobAssignment& one : all) {
      texts.push_back(
          Sprintf("%s %s %s", one.P_PARENTGLOBALID, one.P_WORKTEAMORGNUM, one.P_SUBCOLLECTION));
    }
    return texts;
  }

  // Members are built from the top down and destroyed in reverse. The log capture comes first so
  // that it covers the registry's whole life, and the clock and server must outlive the registry
  // that uses them.
  const fixture::LogCapture log_;
  FakeClock clock_;
  standin::SyncServer server_;
  fixture::Registry registry_{server_, [this](auto& options) { options.clock = &clock_; }};
  SyncDbs& dbs_ = *registry_;
};

// Of the two rows on the server, only the one marked "always" may arrive.
TEST_F(AssignmentsTest, CreatesTheDatabaseOnceWithTheAlwaysVisibleRows) {
  server_.Put(kJobAssignmentCollection, "shown", {{"_visibilityMode", "always"}});
  server_.Put(kJobAssignmentCollection, "hidden");
  EXPECT_THAT(EnsureJobAssignmentsDbExist({}, nullptr, true), FailsWith("Missing SyncDbs"));
  // The refused attempt must leave nothing behind that counts as an existing database, or the next
  // call would answer with it instead of syncing.
  server_.server().Inject(standin::Fault::WithStatus(403));
  EXPECT_THAT(EnsureJobAssignmentsDbExist({}, &dbs_, true),
              FailsWith("OQCL Unable to create local sync db for the OvraGIS client: "));
  server_.server().ClearFaults();

  ASSERT_OK_AND_ASSIGN(const auto client, EnsureJobAssignmentsDbExist({}, &dbs_, true));
  EXPECT_THAT(client->db().GetAllGlobalIds().value(), ElementsAre("shown"));
  EXPECT_THAT(client->db().GetIndexes().value(), SizeIs(3));
  // An existing database is returned unchanged: asking with disable_push false gives the same
  // client, and its push stays disabled as the first call set it.
  EXPECT_EQ(EnsureJobAssignmentsDbExist({}, &dbs_, false), client);
  EXPECT_TRUE(client->IsPushPullDisabled().value().push);
}

TEST_F(AssignmentsTest, AssigningAgainOverwritesAndKeepsTheCreationStamp) {
  Create();
  OQPJobAssignment first = Assignment("job", "team");
  ASSERT_OK(AssignJob(dbs_, first));
  clock_.Advance(60s);
  // A fresh record without an id, so the id it ends up with can only come from the stored one that
  // it matches.
  OQPJobAssignment again = Assignment("job", "team");
  again.P_HEADID = "head";
  again.P_SERVICEORDERID = "service";
  ASSERT_OK(AssignJob(dbs_, again));

  ASSERT_OK_AND_ASSIGN(const auto stored, JobAssignmentsForHeadID(dbs_, "head"));
  EXPECT_EQ(stored.P_GLOBALID, first.P_GLOBALID);
  EXPECT_EQ(stored.P_CREATEDBY, "c1");
  // The creation stamp is from the first call and the modification stamp from the second, 60
  // seconds later, so they differ by exactly 60.
  EXPECT_EQ(stored.P_MODIFIED_DATE - stored.P_CREATED_DATE, 60);
  EXPECT_OK(JobAssignmentsForServiceOrderID(dbs_, "service"));
  EXPECT_OK(JobAssignmentsForContractorID(dbs_, first.P_GLOBALID));
  const auto missing = JobAssignmentsForHeadID(dbs_, "other");
  ASSERT_THAT(missing, FailsWith("No job assignment for headId 'other'"));
  EXPECT_TRUE(missing.error().As<EmptyResult>());

  // The job type is part of what makes two assignments the same, so changing it alone is enough to
  // find no match.
  again.JOBTYPE = "other";
  EXPECT_FALSE(JobAssignmentExists(dbs_, again).value());
  // One key on the server shows that the second call replaced the record instead of adding
  // another.
  dbs_.Sync({});
  EXPECT_THAT(server_.Rows(kJobAssignmentCollection), ElementsAre(Key(first.P_GLOBALID)));
}

TEST_F(AssignmentsTest, AssigningFromSeveralThreadsLeavesOne) {
  Create();
  task::Group group;
  // Looking for a stored match and storing the record must happen as one step. If two threads
  // could both find none before either had stored, two records would remain.
  for (int i = 0; i < 8; ++i) group.Spawn([&] { Assign(Assignment("job", "team")); });
  group.Wait();
  EXPECT_THAT(Stored(), SizeIs(1));
}

TEST_F(AssignmentsTest, LookupsIndexWhatIsAlreadyStored) {
  server_.Put(kJobAssignmentCollection, "a",
              {{"_parentGlobalId", "job"}, {"plannerOrgNum", "planner"}});
  // Added directly to the registry and not through EnsureJobAssignmentsDbExist, so the indexes
  // that call would make are absent and the lookups have to create their own.
  registry_.Add(kJobAssignmentCollection);
  EXPECT_THAT(JobAssignmentsForParentGlobalID(dbs_, "job").value(), SizeIs(1));
  EXPECT_THAT(JobAssignmentsForPlannerOrgNum(dbs_, "planner").value(), SizeIs(1));
}

// The log names the record's writers without their phone numbers, and no one by name.
TEST_F(AssignmentsTest, TheLogShowsTheRecordWithoutPersonalData) {
  // The restart replaces the registry that dbs_ was bound to, so the calls below go through
  // *registry_.
  registry_.Restart([](auto& options) { options.ClientId = "4791234567_ab12_stg"; });
  ASSERT_OK(EnsureJobAssignmentsDbExist({}, &*registry_, false));
  // The first round stores a new record and the second overwrites it, so what is logged on both
  // paths is checked.
  for (int time = 0; time < 2; ++time) {
    OQPJobAssignment assignment = Assignment("job", "team");
    assignment.JOBNAME = "Ola Nordmann";
    assignment.P_WORKTEAMORGWORKERS = "Kari Nordmann";
    ASSERT_OK(AssignJob(*registry_, assignment));
  }
  // The part of the client id before the first underscore becomes a star: "4791234567_ab12_stg" is
  // logged as "*_ab12_stg".
  EXPECT_THAT(log_.Text(), HasSubstr(R"("_createdBy":"*_ab12_stg")"));
  for (const char* personal : {"4791234567", "Nordmann"}) {
    EXPECT_FALSE(log_.Text().contains(personal)) << personal;
  }
}

// An empty id names no assignment, and is not taken for the records that lack one.
TEST_F(AssignmentsTest, AnEmptyIdFindsNoAssignment) {
  Create();
  // This record has no job, planner, head or service order, so a plain comparison with an empty id
  // would match it in each lookup below.
  OQPJobAssignment unplanned = Assignment("", "team");
  unplanned.PLANNERORGNUM = "";
  Assign(unplanned);
  const auto by_head = JobAssignmentsForHeadID(dbs_, "");
  ASSERT_THAT(by_head, FailsWith("No job assignment for headId ''"));
  EXPECT_TRUE(by_head.error().As<EmptyResult>());
  EXPECT_THAT(JobAssignmentsForServiceOrderID(dbs_, ""), FailsWith("No job assignment for"));
  EXPECT_THAT(JobAssignmentsForParentGlobalID(dbs_, "").value(), SizeIs(0));
  EXPECT_THAT(JobAssignmentsForPlannerOrgNum(dbs_, "").value(), SizeIs(0));
}

TEST_F(AssignmentsTest, RemovesOneMeasureOrAllOfATeamsJob) {
  Create();
  for (const char* measure : {"A", "B", "C"}) Assign(Assignment("job", "team", measure));
  Assign(Assignment("job", "rival", "A"));
  Assign(Assignment("next", "team", "A"));
  // The rows must have reached the server before they are removed, so that the deletions can be
  // counted there at the end.
  dbs_.Sync({});

  ASSERT_OK(RemoveSilvicultureJobAssignment(dbs_, "job", "team", "A"));
  // The job id is compared literally. Were "%" taken as a pattern, this would remove B and C too,
  // and also the team's row for the job "next".
  ASSERT_OK(RemoveTommerdriftJobAssignment(dbs_, "%", "team"));
  EXPECT_THAT(Stored(),
              UnorderedElementsAre("job team B", "job team C", "job rival A", "next team A"));
  ASSERT_OK(RemoveTommerdriftJobAssignment(dbs_, "job", "team"));
  EXPECT_THAT(Stored(), UnorderedElementsAre("job rival A", "next team A"));
  dbs_.Sync({});
  // Three deletions: A from the first call, then B and C from the last. The rival's row and the
  // other job's are untouched.
  EXPECT_THAT(server_.Deletes(kJobAssignmentCollection), SizeIs(3));
}

// A record that another writer stored without its measure collection is the team's for every
// measure of the job, and is listed so: removing the team from any one of them takes it.
TEST_F(AssignmentsTest, ARecordWithoutItsMeasureCollectionGoesWithAnyMeasure) {
  Create();
  Assign(Assignment("job", "team", "B"));
  for (const char* team : {"team", "rival"}) {
    server_.Put(kJobAssignmentCollection, Sprintf("from-%s", team),
                {{"_parentGlobalId", "job"},
                 {"_workTeamOrgNum", team},
                 {"plannerOrgNum", "planner"},
                 {"_visibilityMode", "always"}});
  }
  dbs_.Sync({});
  // The text ends in a space where the sub-collection is empty.
  ASSERT_THAT(Stored(), UnorderedElementsAre("job team B", "job team ", "job rival "));

  // No record names measure A, but the one without a measure stands for A too and goes. The team's
  // record for B names another measure, and the rival's belongs to another team, so both stay.
  ASSERT_OK(RemoveSilvicultureJobAssignment(dbs_, "job", "team", "A"));
  EXPECT_THAT(Stored(), UnorderedElementsAre("job team B", "job rival "));
  dbs_.Sync({});
  EXPECT_THAT(server_.Deletes(kJobAssignmentCollection), ElementsAre("from-team"));
}

TEST_F(AssignmentsTest, JobFiltersFollowTheAssignments) {
  // Without the assignment database the filters cannot be worked out, and the call must fail
  // rather than treat it as an empty list.
  EXPECT_THAT(MaintainJobAssignmentJobFilters(dbs_),
              FailsWith("unable to get job assignments for OQPJobAssignment: "));
  Create();
  std::vector<syncdbs::SyncClientDatabasePtr> clients;
  for (const char* collection : {"ABJob", "ABPlantGeom"}) {
    server_.SetLayer(collection, fixture::LayerWith({{"_parentGlobalId"}, {"_visibilityMode"}}));
    clients.push_back(
        registry_.Add(collection, FilterOf(StringFilter("_visibilityMode", "always"))));
    ASSERT_OK(clients.back()->db().CreateAttributeIndexForFieldName("_parentGlobalId"));
  }
  // The same ids are expected in both collections, because each row is stored under its job's id
  // and also names that job as its parent. The extra filter is the collection's own visibility
  // filter: jobs x and y give 2 + 1 = 3.
  const auto expect_jobs = [&](const TextList& jobs) {
    ASSERT_OK(MaintainJobAssignmentJobFilters(dbs_));
    dbs_.Sync({});
    for (const auto& client : clients) {
      EXPECT_THAT(client->db().GetAllGlobalIds().value(),
                  ::testing::UnorderedElementsAreArray(jobs));
      EXPECT_THAT(client->GetSyncFilter().value().attributequeryfilter(), SizeIs(jobs.size() + 1));
    }
  };
  for (const char* job : {"x", "y", "z"}) {
    // Job z is never assigned, so its rows must stay on the server.
    for (const auto& client : clients) {
      server_.Put(client->Collection, job, {{"_parentGlobalId", job}});
    }
  }

  for (const char* job : {"x", "y"}) Assign(Assignment(job, "team"));
  expect_jobs({"x", "y"});
  // Retiring y's filter has to take its rows out of both databases as well, leaving x.
  ASSERT_OK(RemoveTommerdriftJobAssignment(dbs_, "y", "team"));
  expect_jobs({"x"});
  // No assignment names the collections any more, so they are not visited.
  ASSERT_OK(RemoveTommerdriftJobAssignment(dbs_, "x", "team"));
  expect_jobs({"x"});
}

// The collections whose rows a field device would filter by job, each with its index.
class JobFiltersTest : public AssignmentsTest {
 protected:
  JobFiltersTest() {
    // The maintenance call reads the assignment database first and fails without it.
    Create();
    for (const char* collection : {"ABJob", "ABPlantGeom"}) {
      server_.SetLayer(collection, fixture::LayerWith({{"_parentGlobalId"}, {"_visibilityMode"}}));
      clients_.push_back(
          registry_.Add(collection, FilterOf(StringFilter("_visibilityMode", "always"))));
      EXPECT_OK(clients_.back()->db().CreateAttributeIndexForFieldName("_parentGlobalId"));
    }
  }

  // As "KEY=VALUE", the collection's own filter left out.
  TextList JobFilters(size_t client) const {
    TextList texts;
    for (const auto& filter : clients_[client]->GetSyncFilter().value().attributequeryfilter()) {
      if (filter.key() != "_visibilityMode") {
        texts.push_back(filter.key() + "=" + filter.stringval());
      }
    }
    return texts;
  }

  // In the order added: 0 is ABJob, filtered on _globalId, and 1 is ABPlantGeom, filtered on
  // _parentGlobalId.
  std::vector<syncdbs::SyncClientDatabasePtr> clients_;
};

// Two planners hand out jobs in one collection: neither's filters undo the other's.
TEST_F(JobFiltersTest, AssignmentsOfSeveralPlannersInOneCollectionAreAllKept) {
  Assign(Assignment("x", "team"));
  OQPJobAssignment other = Assignment("y", "team");
  other.PLANNERORGNUM = "";  // As other writers store it.
  Assign(other);
  // The second run starts from the filters that the first one set and must change nothing.
  for (int run = 0; run < 2; ++run) {
    ASSERT_OK(MaintainJobAssignmentJobFilters(dbs_));
    EXPECT_THAT(JobFilters(0), UnorderedElementsAre("_globalId=x", "_globalId=y"));
    EXPECT_THAT(JobFilters(1), UnorderedElementsAre("_parentGlobalId=x", "_parentGlobalId=y"));
  }
  EXPECT_FALSE(log_.Text().contains("Removing filter"));
}

// A record that names no job, or no collection or field for it, filters nothing there, and keeps no
// other record's job from the device.
TEST_F(JobFiltersTest, AnAssignmentWithoutAJobCollectionOrFieldFiltersNothingThere) {
  // The first record has no job and asks for nothing. The second has no sub-collection and so
  // filters only ABJob by x. The third lacks the parent field and so filters only ABPlantGeom by
  // y.
  Assign(Assignment("", "team"));
  Assign(Assignment("x", "team", ""));
  OQPJobAssignment unnamed = Assignment("y", "team");
  unnamed.P_PARENTFIELDNAME = "";
  Assign(unnamed);
  ASSERT_OK(MaintainJobAssignmentJobFilters(dbs_));
  EXPECT_THAT(JobFilters(0), ElementsAre("_globalId=x"));
  EXPECT_THAT(JobFilters(1), ElementsAre("_parentGlobalId=y"));
}

// A measure that this device does not sync, as another planner's may be, keeps no other collection
// from its jobs.
TEST_F(JobFiltersTest, AnAssignmentInACollectionThatTheDeviceLacksFiltersTheOthers) {
  // Collections are visited in name order and ABAbsentGeom sorts before ABJob and ABPlantGeom. An
  // error for the absent one would therefore stop the run before either of the others got its
  // filters.
  Assign(Assignment("x", "team", "ABAbsentGeom"));
  Assign(Assignment("y", "team"));
  ASSERT_OK(MaintainJobAssignmentJobFilters(dbs_));
  EXPECT_THAT(JobFilters(0), UnorderedElementsAre("_globalId=x", "_globalId=y"));
  EXPECT_THAT(JobFilters(1), ElementsAre("_parentGlobalId=y"));
}

}  // namespace
}  // namespace ovra::assignments
