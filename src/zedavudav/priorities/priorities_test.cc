/*
 * Tests the planting list of a contractor with two jobs, from the stored attribute through the
 * list and its table to the numbers on the map. Pull puts in a change as another device would make
 * it, and TriggerSync brings the local list to the test server, where its stored text is compared.
 * Drawings come from background tasks, so the tests wait for their events. Two tests hold a
 * drawing back, one during a name lookup and one inside the host's callback, to force the overlaps
 * that Send has to put in order.
 */
#include "zedavudav/priorities/priorities.h"

#include <gtest/gtest.h>

#include <future>

#include "base/task/guarded.h"
#include "schema/events/callbacks.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/jobs_app/jobs_app.h"

namespace ovra::priorities {
namespace {

using fixture::kContractorOrgNum;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The collection that holds the lists. The contractor's feature in it has the organisation number
// as its id.
constexpr char kLists[] = "UMSKOrgConfig";

// For the request types that have both an orgnum and a jobtype. Name, short form and subcollection
// must be filled in, or IsValid refuses the type; the short form PL leads to the attribute
// `_orderPrioPL`.
template <class Request>
Request ForPlanting() {
  Request request;
  request.set_orgnum(kContractorOrgNum);
  request.mutable_jobtype()->set_name("Planting");
  request.mutable_jobtype()->set_short_("PL");
  request.mutable_jobtype()->set_subcollection(fixture::kStands);
  return request;
}

class PrioritiesTest : public ::testing::Test {
 protected:
  // The collection of the lists is opened first, as setPrioJobs returns an error when there is no
  // db for it.
  PrioritiesTest() {
    app.AddTwoJobs();
    app.Open(kLists);
  }

  void Set(const std::vector<std::string>& ids) {
    auto request = ForPlanting<svc::SetPrioRequest>();
    for (const std::string& id : ids) {
      svc::JobId& job = *request.add_jobs();
      job.set_globalid(id);
      job.set_collection(fixture::kJobs);
      job.set_subcollection(fixture::kStands);
    }
    // A failed ASSERT ends this helper and not the test that called it.
    ASSERT_OK(priorities.SetPrio(app, request));
  }

  std::vector<std::string> Listed() {
    const auto response = priorities.GetPrio(app, ForPlanting<svc::GetPrioRequest>()).value();
    std::vector<std::string> ids;
    for (const svc::JobId& job : response.jobs()) ids.push_back(job.globalid());
    return ids;
  }

  // Waits for a drawing and returns the first one in the batch of events taken. Later events of
  // that batch are not looked at, so a test should take one drawing before it asks for the next.
  pb::PBMapGraphicsCallback NextGraphics() {
    pb::PBMapGraphicsCallback graphics;
    EXPECT_TRUE(Eventually([&] {
      for (const pb::PBCallback& event : app.events().Take()) {
        graphics = event.mapgraphics();
        if (event.has_mapgraphics()) return true;
      }
      return false;
    }));
    return graphics;
  }

  fixture::JobsApp app;
  // Declared after `app`, and so destroyed before it: the destructor waits for background tasks
  // that still use the app's tables.
  Priorities priorities{app.pages().tables(), app.pages().contractors()};
};

TEST_F(PrioritiesTest, TheStoredOrderComesFirstAndClosedJobsAreHiddenButArchivedOnesKept) {
  Set({"job-2"});
  // job-2 has the stored place. job-1 is open but not in the list, so addMissingJobs puts it last.
  EXPECT_THAT(Listed(), ElementsAre("job-2", "job-1"));
  const auto table = priorities.GetPrioTable(app, ForPlanting<svc::GetPrioTableRequest>()).value();
  EXPECT_THAT(fixture::RowIds(table),
              ElementsAre("job-2/UMPPlantingGeom", "job-1/UMPPlantingGeom"));
  // Fetching the priority table must not replace the table that the store remembers as its last.
  EXPECT_EQ(app.pages().tables().LastTable(), nullptr);

  app.Pull(fixture::kJobs, "job-2", {{"_UMPPlantingGeom_status", "Arkivert"}});
  EXPECT_THAT(Listed(), ElementsAre("job-1"));
  // The list being replaced is [job-2]. That job is now archived, so it is stored after job-1
  // although the request doesn't name it.
  Set({"job-1"});
  ASSERT_OK(app.Open(kLists)->TriggerSync({}));
  EXPECT_EQ(
      app.servers().sync().Attribute(kLists, kContractorOrgNum, "_orderPrioPL").AsText(),
      R"([{"globalId":"job-1","collection":"UMRAravadaded","subCollection":"UMPPlantingGeom"},)"
      R"({"globalId":"job-2","collection":"UMRAravadaded","subCollection":"UMPPlantingGeom"}])");

  // A job that is done is forgotten.
  app.Pull(fixture::kJobs, "job-2", {{"_UMPPlantingGeom_status", "Oppdrag ferdig"}});
  // The list being replaced still holds job-2, but its status is now done and no longer archived,
  // so getArchivedJobs leaves it out.
  Set({"job-1"});
  ASSERT_OK(app.Open(kLists)->TriggerSync({}));
  EXPECT_EQ(
      app.servers().sync().Attribute(kLists, kContractorOrgNum, "_orderPrioPL").AsText(),
      R"([{"globalId":"job-1","collection":"UMRAravadaded","subCollection":"UMPPlantingGeom"}])");
}

// The host may still show a job that another device has archived meanwhile.
TEST_F(PrioritiesTest, AnArchivedJobThatIsSetAgainIsKeptOnce) {
  Set({"job-1", "job-2"});
  app.Pull(fixture::kJobs, "job-2", {{"_UMPPlantingGeom_status", "Arkivert"}});
  // job-2 is archived and stands both in the request and in the list being replaced. Its key
  // counts as listed already, so it is not appended a second time.
  Set({"job-2", "job-1"});
  ASSERT_OK(app.Open(kLists)->TriggerSync({}));
  EXPECT_EQ(
      app.servers().sync().Attribute(kLists, kContractorOrgNum, "_orderPrioPL").AsText(),
      R"([{"globalId":"job-2","collection":"UMRAravadaded","subCollection":"UMPPlantingGeom"},)"
      R"({"globalId":"job-1","collection":"UMRAravadaded","subCollection":"UMPPlantingGeom"}])");

  // Once it is open again, job-2 shows up at the place that the host gave it while it was
  // archived.
  app.Pull(fixture::kJobs, "job-2", {{"_UMPPlantingGeom_status", "Tildelt"}});
  EXPECT_THAT(Listed(), ElementsAre("job-2", "job-1"));
}

// Another device may have stored a job twice, as an older build kept an archived job that was set
// again: each job keeps the first of its places, in the list, its table and the stored list.
TEST_F(PrioritiesTest, AJobListedTwiceKeepsItsFirstPlace) {
  constexpr char kStored[] =
      R"([{"globalId":"job-2","collection":"UMRAravadaded","subCollection":"UMPPlantingGeom"},)"
      R"({"globalId":"job-1","collection":"UMRAravadaded","subCollection":"UMPPlantingGeom"},)"
      R"({"globalId":"job-2","collection":"UMRAravadaded","subCollection":"UMPPlantingGeom"}])";
  app.Pull(kLists, kContractorOrgNum, {{"_orderPrioPL", kStored}});
  EXPECT_THAT(Listed(), ElementsAre("job-2", "job-1"));
  const auto table = priorities.GetPrioTable(app, ForPlanting<svc::GetPrioTableRequest>()).value();
  EXPECT_THAT(fixture::RowIds(table),
              ElementsAre("job-2/UMPPlantingGeom", "job-1/UMPPlantingGeom"));

  svc::EnableMapPrioRequest enable;
  enable.set_enabled(true);
  priorities.EnableMapPrio(app, enable);
  // Enabling without jobs sends an empty drawing. It is taken here, so that the next one can be
  // told to come from Set.
  EXPECT_EQ(NextGraphics().graphics_size(), 0);
  Set({"job-1", "job-2", "job-1"});
  const pb::PBMapGraphicsCallback drawn = NextGraphics();
  // Three ids but two graphics: the repeat of job-1 gets neither a row nor a number, and job-2
  // shows 2.
  ASSERT_EQ(drawn.graphics_size(), 2);
  EXPECT_THAT(drawn.graphics(0).geometryjson(), HasSubstr(R"({"x":300050,"y":6700050,)"));
  EXPECT_THAT(drawn.graphics(1).symboljson(), HasSubstr(R"("text":"2")"));
  ASSERT_OK(app.Open(kLists)->TriggerSync({}));
  EXPECT_EQ(
      app.servers().sync().Attribute(kLists, kContractorOrgNum, "_orderPrioPL").AsText(),
      R"([{"globalId":"job-1","collection":"UMRAravadaded","subCollection":"UMPPlantingGeom"},)"
      R"({"globalId":"job-2","collection":"UMRAravadaded","subCollection":"UMPPlantingGeom"}])");
}

TEST_F(PrioritiesTest, ListsTheTypesThatTheContractorHasJobsOf) {
  svc::GetJobTypesRequest request;
  request.set_orgnum(kContractorOrgNum);
  const auto types = priorities.GetJobTypes(app, "UM", request).value().types();
  ASSERT_EQ(types.size(), 1);
  EXPECT_EQ(types[0].subcollection(), fixture::kStands);
  // The prefix is part of the subcollection's name. With another prefix the name matches nothing
  // in the jobs table, and each list is empty.
  EXPECT_EQ(priorities.GetJobTypes(app, "U", request)->types_size(), 0);
  // A number with no stored list and no jobs of its own.
  request.set_orgnum("999999999");
  EXPECT_EQ(priorities.GetJobTypes(app, "UM", request)->types_size(), 0);
}

TEST_F(PrioritiesTest, RefusesAnIncompleteJobType) {
  EXPECT_THAT(priorities.GetPrio(app, {}), FailsWith("jobType missing"));
  // The absent type reads as an empty one and fails in IsValid. That test comes before the one for
  // a missing orgNum, which this request lacks as well.
  EXPECT_THAT(priorities.SetPrio(app, {}), FailsWith("invalid job type"));
}

TEST_F(PrioritiesTest, AJobWithoutGeometryLeavesAGapInTheNumbersOnTheMap) {
  svc::EnableMapPrioRequest enable;
  enable.set_enabled(true);
  priorities.EnableMapPrio(app, enable);
  EXPECT_EQ(NextGraphics().graphics_size(), 0);

  app.Pull(fixture::kStands, "stand-3", {{"_parentGlobalId", "job-2"}});
  // job-2 is put first, so the gap is at number 1: the one graphic left is that of job-1, and it
  // still shows 2.
  Set({"job-2", "job-1"});
  const pb::PBMapGraphicsCallback drawn = NextGraphics();
  ASSERT_EQ(drawn.graphics_size(), 1);
  EXPECT_THAT(drawn.graphics(0).geometryjson(), HasSubstr(R"({"x":300050,"y":6700050,)"));
  EXPECT_THAT(drawn.graphics(0).symboljson(), HasSubstr(R"("text":"2")"));
}

// The host switches the numbers off while the drawing it asked for before is still being made, as
// when a contractor's name takes long to look up: that drawing, once made, is not shown.
TEST_F(PrioritiesTest, NumbersSwitchedOffStayOffWhenTheDrawingBeforeEndsLater) {
  standin::HttpServer& auth = app.servers().auth().http();
  auth.Inject(standin::Fault::Stall().On("GET /admin/setup/contractorLookup/{org}").Once());
  // The name of this work team has to be looked up at the auth server, where the first drawing
  // then hangs.
  app.Pull(fixture::kJobs, "job-2",
           {{"_modified_Date", 1'710'000'000.0}, {"_workTeamOrgNumPL", "100000020"}});
  {
    // Has a block of its own, so that its destructor has waited for both drawings before the
    // events are checked below.
    Priorities map{app.pages().tables(), app.pages().contractors()};
    svc::EnableMapPrioRequest enable;
    enable.set_enabled(true);
    svc::JobId& job = *enable.add_jobs();
    job.set_globalid("job-2");
    job.set_collection(fixture::kJobs);
    job.set_subcollection(fixture::kStands);
    map.EnableMapPrio(app, enable);
    // The first drawing must be under way before the numbers are switched off; otherwise the test
    // could pass without the overlap.
    auth.AwaitStalled();
    // An empty request has `enabled` false. This drawing has no jobs and so needs no lookup, and
    // it ends while the first still hangs.
    map.EnableMapPrio(app, {});
    EXPECT_EQ(NextGraphics().graphics_size(), 0);
    auth.ReleaseStalled();
  }  // Waits for the drawings.
  // After its release the first drawing is number 1 while the counter stands at 2, so Send drops
  // it.
  for (const pb::PBCallback& event : app.events().Take()) {
    EXPECT_FALSE(event.has_mapgraphics()) << event.mapgraphics().graphics_size() << " graphics";
  }
}

// A host that is still taking in one drawing when the next is handed over, as a large one takes a
// while to encode and pass on: the next one must reach it after that one, or the numbers that it
// has just switched off come back.
TEST_F(PrioritiesTest, DrawingsReachTheHostInTheOrderAskedFor) {
  struct SlowHost final : Callbacks {
    std::promise<void> drawn;
    std::promise<void> removed;
    std::shared_future<void> removal = removed.get_future().share();
    std::atomic<bool> first = true;
    task::Guarded<std::vector<int>> sizes;  // Of the drawings, as the host has taken them in.

    void Message(std::string_view bytes) override {
      const pb::PBCallback event = wire::Decode<pb::PBCallback>(bytes).value();
      if (!event.has_mapgraphics()) return;
      const int size = event.mapgraphics().graphics_size();
      if (size == 0) {
        // A second empty drawing would make set_value throw, so the test asks for one.
        removed.set_value();
      } else if (first.exchange(false)) {
        drawn.set_value();
        // In the right order the removal can't come during this wait, which then runs out after a
        // second. The wait gives a removal that overtakes the time to arrive, and the sizes could
        // then read 0, 1.
        std::ignore = removal.wait_for(std::chrono::seconds(1));
      }
      sizes.Lock()->push_back(size);
    }
  };
  const auto host = std::make_shared<SlowHost>();
  std::future<void> drawn = host->drawn.get_future();
  app.env().events.SetCallbacks(host);

  svc::EnableMapPrioRequest enable;
  enable.set_enabled(true);
  svc::JobId& job = *enable.add_jobs();
  job.set_globalid("job-1");
  job.set_collection(fixture::kJobs);
  job.set_subcollection(fixture::kStands);
  priorities.EnableMapPrio(app, enable);
  // The first drawing must be inside the callback before the second is asked for. Sooner, it would
  // count as replaced and might not be sent.
  ASSERT_EQ(drawn.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  priorities.EnableMapPrio(app, {});
  ASSERT_TRUE(Eventually([&] { return host->sizes.Lock()->size() == 2; }));
  EXPECT_THAT(host->sizes.Load(), ElementsAre(1, 0));
}

}  // namespace
}  // namespace ovra::priorities
