/*
 * Checks how AdminMap builds, publishes and identifies, also from several threads. The
 * AdminMapTest fixture has no planner, so GetMapModel fails there after publishing its base, and
 * the tests look at that base through Current. The AdminMapWithPlanner tests build the whole model
 * for a job. Identifies run in the background and answer through the event log, so tests poll that
 * log until the report with countdown 0, the last of a run, has arrived.
 */
#include "zedavudav/adminmap/admin_map.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "devadav/setup/admin_org.h"
#include "org/companies/registry.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/jobs_app/jobs_app.h"
#include "testing/planner/planner.h"

namespace ovra::adminmap {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> Names(
    const google::protobuf::RepeatedPtrField<pb::PBMapViewModelLayer>& layers) {
  std::vector<std::string> names;
  for (const auto& layer : layers) names.push_back(layer.name());
  return names;
}

// The coordinates are metres in UTM zone 33, which is WKID 25833; other ids read the same numbers
// differently. In the base model the first two layers have identify turned off and no layer is
// called "nowhere", so such a click tests that a run starts and ends, not what it finds.
svc::MapIdentifyRequest Click(int64_t wkid, std::string session = "s-1") {
  svc::MapIdentifyRequest request;
  request.set_x(300'050);
  request.set_y(6'700'050);
  request.set_mapwidthmeters(500);
  request.set_wkid(wkid);
  request.set_sessionid(std::move(session));
  request.add_layernames("Foto");
  request.add_layernames("geocachenames");
  request.add_layernames("nowhere");
  return request;
}

// Identifies run on in the background; a test waits for the last report of each that it started
// before the core they use goes away.
::testing::AssertionResult AwaitIdentifies(fixture::EventLog& events, int started) {
  // The count lives outside the lambda because Take empties the log: reports seen in one poll are
  // gone in the next and have to be added up.
  int finished = 0;
  const bool done = Eventually([&] {
    for (const pb::PBCallback& event : events.Take()) {
      if (event.has_identifyresult() && event.identifyresult().countdown() == 0) ++finished;
    }
    return finished >= started;
  });
  if (done) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << finished << " of " << started << " identifies reported";
}

// Without a planner the model stops after its base, which is the current map all the same.
class AdminMapTest : public ::testing::Test {
 protected:
  std::shared_ptr<const CurrentMap> BaseModel() {
    // The expected error comes after the base is published, so Current returns the model of this
    // very call. It asks for a test build, hence the test hosts in the checks.
    EXPECT_THAT(map_.GetMapModel(app_, nullptr, true, {}), FailsWith("configClient is required"));
    return map_.Current();
  }

  // Declared before map_, so it is destroyed after it.
  fixture::JobsApp app_;
  AdminMap map_;
};

TEST_F(AdminMapTest, IdentifyNeedsAModelAndAKnownCoordinateSystem) {
  // Must run before the first model is built: an identify without a current map has to answer with
  // an alert.
  svc::EmptyResponse answer = map_.IdentifyMap(app_, "", Click(25833));
  EXPECT_FALSE(answer.success());
  EXPECT_EQ(answer.alert().message(), "current map instance missing");
  EXPECT_EQ(answer.alert().type(), svc::PBAlertMessage::Error);

  BaseModel();
  // With a model in place the coordinate system is the next obstacle: 3857, Web Mercator, is
  // refused by its number.
  answer = map_.IdentifyMap(app_, "", Click(3857));
  EXPECT_EQ(answer.alert().message(), "ugyldig WKID 3857");
}

TEST_F(AdminMapTest, TheBaseHasTheBackgroundAndTheCustomersLayersOnlyForItsOrganisation) {
  std::shared_ptr<const CurrentMap> current = BaseModel();
  ASSERT_NE(current, nullptr);
  const pb::PBMapViewModel& base = *current->model;
  EXPECT_THAT(Names(base.baselayers()), ElementsAre("Foto", "Topo"));
  // The address goes through the cache, so the service's own host has become a path segment behind
  // /mapcache/.
  EXPECT_THAT(base.baselayers(0).url(),
              HasSubstr("/mapcache/services.geodataonline.no/arcgis/rest/services/"
                        "Geocache_UTM33_EUREF89/GeocacheBilder/MapServer"));
  EXPECT_TRUE(base.baselayers(1).identifydisabled());
  EXPECT_THAT(Names(base.vectorlayers()), ElementsAre("geocachenames"));
  EXPECT_THAT(base.vectorlayers(0).url(),
              HasSubstr("vectortiles-test.ovra.invalid/vtfront/geocachenames"));
  EXPECT_THAT(Names(base.rasterlayers()), Not(Contains("umdata")));
  EXPECT_EQ(current->orgNum, "");

  // The organisation is read from the store on each GetMapModel, so a new model is needed to see
  // the change; the one fetched earlier stays as it was.
  ASSERT_OK(appsetup::SetCurrentZedaVudavOrgNum(app_.store(), companies::Ulvmark().orgnum()));
  current = BaseModel();
  EXPECT_EQ(current->orgNum, companies::Ulvmark().orgnum());
  // The order is that of adding, not of sort index: "planner" has index 2 and "geocachenames" 3,
  // yet the names layer stands first.
  EXPECT_THAT(Names(current->model->vectorlayers()), ElementsAre("geocachenames", "planner"));
  EXPECT_THAT(current->model->vectorlayers(1).url(),
              HasSubstr("/vtfront/compound/planner-ulvmark"));
  EXPECT_THAT(Names(current->model->rasterlayers()), ElementsAre("umdata"));
  EXPECT_THAT(current->model->rasterlayers(0).url(),
              HasSubstr("mapcache.ovra.invalid/umdata/MapServer"));
}

TEST_F(AdminMapTest, AnIdentifyReportsThroughEventsWithItsSession) {
  BaseModel();
  // Throws away events left from building the model, so that the polling below starts from an
  // empty log.
  app_.events().Take();
  const svc::EmptyResponse answer = map_.IdentifyMap(app_, "", Click(4326, "s-7"));
  // Degrees far outside Norway are still a point; what matters is that the run reports.
  EXPECT_FALSE(answer.has_alert());
  bool reported = false;
  EXPECT_TRUE(Eventually([&] {
    for (const pb::PBCallback& event : app_.events().Take()) {
      // Other kinds of event give a default result here, whose session is not "s-7", so they need
      // no separate check.
      const pb::PBIdentifyCallback& result = event.identifyresult();
      if (result.identifysession() == "s-7" && result.countdown() == 0) reported = true;
    }
    return reported;
  }));
}

TEST_F(AdminMapTest, ModelsAndIdentifiesFromSeveralThreadsAtOnce) {
  std::atomic<int> started = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([this, &started] {
      for (int round = 0; round < 5; ++round) {
        // The result is ignored since without a planner the call fails each time. It has published
        // a base by then, so the identify that follows finds a current map.
        std::ignore = map_.GetMapModel(app_, nullptr, false, {});
        if (!map_.IdentifyMap(app_, "", Click(25833)).has_alert()) ++started;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_GT(started, 0);
  // Up to 4 * 5 = 20 runs may still be working on app_, so they have to finish before the fixture
  // is torn down.
  EXPECT_TRUE(AwaitIdentifies(app_.events(), started));
  ASSERT_NE(map_.Current(), nullptr);
  // The threads asked for production builds, so the names layer comes from the production host
  // here, unlike in the tests that use BaseModel.
  EXPECT_THAT(map_.Current()->model->vectorlayers(0).url(), HasSubstr("vectortiles.ovra.invalid"));
}

// The whole model, with the planner's part, built and identified on from several threads at once.
TEST(AdminMapWithPlanner, ModelsAndIdentifiesFromSeveralThreadsAtOnce) {
  fixture::PlannerApp app;
  // The field name is the one that considerAddingAddNewAction puts together from the
  // subcollection, and "Kladd" is one of the statuses that still allow new measures.
  app.Put(fixture::kJobs, "job-1", {{"_UMPPlantingGeom_status", "Kladd"}});
  // The measure collection must be open: addJobFilter drops layers without a database.
  app.Open(fixture::kStands);
  AdminMap map;
  svc::MapModelRequest request;
  request.mutable_jobid()->set_globalid("job-1");
  request.mutable_jobid()->set_collection(fixture::kJobs);
  request.mutable_jobid()->set_subcollection(fixture::kStands);
  ASSERT_OK_AND_ASSIGN(const svc::MapModelResponse built,
                       map.GetMapModel(app.app(), &app.planner(), true, request));
  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel model,
                       wire::Decode<pb::PBMapViewModel>(built.mapviewmodelprotobufbytes()));
  // What the host receives and what identify works on must be the same model. Both are compared in
  // serialized form.
  EXPECT_EQ(map.Current()->model->SerializeAsString(), model.SerializeAsString());
  std::vector<std::string> adding;
  for (const auto& entry : model.addfeatures()) adding.push_back(entry.collection());
  // The planner may have entries of its own in this list, so the check asks only that the job's
  // measure is among them.
  EXPECT_THAT(adding, Contains(fixture::kStands));

  std::atomic<int> started = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(map.GetMapModel(app.app(), &app.planner(), true, request));
        if (!map.IdentifyMap(app.app(), "", Click(25833)).has_alert()) ++started;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // With the planner no call may fail, so the count is exact: 4 threads times 3 rounds.
  EXPECT_EQ(started, 12);
  EXPECT_TRUE(AwaitIdentifies(app.app().events(), started));
}

// A job's map shows only that job's measures, and a click on it finds only what it shows.
TEST(AdminMapWithPlanner, AnIdentifyOnAJobsMapFindsOnlyThatJobsFeatures) {
  fixture::PlannerApp app;
  app.Put(fixture::kJobs, "job-1", {{"_UMPPlantingGeom_status", "Kladd"}});
  app.Put(fixture::kJobs, "job-2", {{"_UMPPlantingGeom_status", "Kladd"}});
  // Both stands get the same rectangle, so the click hits both and only the job's filter can tell
  // them apart.
  const geometry::Geometry area = fixture::Rectangle(fixture::kStandCorner, 100, 100);
  app.Put(fixture::kStands, "stand-1", {{"_parentGlobalId", "job-1"}}, area);
  app.Put(fixture::kStands, "stand-2", {{"_parentGlobalId", "job-2"}}, area);
  AdminMap map;
  svc::MapModelRequest request;
  request.mutable_jobid()->set_globalid("job-1");
  request.mutable_jobid()->set_collection(fixture::kJobs);
  request.mutable_jobid()->set_subcollection(fixture::kStands);
  ASSERT_OK(map.GetMapModel(app.app(), &app.planner(), true, request));
  app.app().events().Take();

  svc::MapIdentifyRequest click = Click(25833);
  // The layers of the standard click are replaced by the one under test, so what is found can come
  // from nowhere else.
  click.clear_layernames();
  click.add_layernames(fixture::kStands);
  ASSERT_FALSE(map.IdentifyMap(app.app(), "", click).has_alert());
  std::vector<std::string> found;
  ASSERT_TRUE(Eventually([&] {
    for (const pb::PBCallback& event : app.app().events().Take()) {
      // Features are gathered before the countdown is looked at, so those in the last report are
      // included.
      for (const auto& feature : event.identifyresult().ags().features()) {
        found.push_back(feature.globalid());
      }
      if (event.has_identifyresult() && event.identifyresult().countdown() == 0) return true;
    }
    return false;
  }));
  EXPECT_THAT(found, ElementsAre("stand-1"));
}

// A job's id and measure come from the host and the stored rows; a quote in them stays inside its
// literal, and the filter still names that one job.
TEST(AdminMapWithPlanner, AQuoteInTheJobsIdsStaysInsideTheFiltersLiterals) {
  fixture::PlannerApp app;
  // Put into the filter unchanged, this id would close its literal after job-1 and add a condition
  // that holds for other jobs' features as well.
  const std::string job = "job-1' OR _parentGlobalId<>'";
  app.Put(fixture::kJobs, job, {{"_UMPPlantingGeom_status", "Kladd"}});
  app.Open(fixture::kStands);
  AdminMap map;
  svc::MapModelRequest request;
  request.mutable_jobid()->set_globalid(job);
  request.mutable_jobid()->set_collection(fixture::kJobs);
  request.mutable_jobid()->set_subcollection(fixture::kStands);
  ASSERT_OK_AND_ASSIGN(const svc::MapModelResponse built,
                       map.GetMapModel(app.app(), &app.planner(), true, request));
  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel model,
                       wire::Decode<pb::PBMapViewModel>(built.mapviewmodelprotobufbytes()));
  std::vector<std::string> filters;
  for (const auto& layer : model.featurelayers()) {
    if (layer.name() == fixture::kStands) filters.push_back(layer.definitionexpression());
  }
  // Both quotes of the id are doubled, and the outer pair encloses it, so three quotes stand at
  // the end: two for the id's last quote and one that closes the literal. The expression has no
  // _subCollection part, so this also covers the branch that filters on the parent alone.
  EXPECT_THAT(filters, ElementsAre("_parentGlobalId='job-1'' OR _parentGlobalId<>'''"));
}

}  // namespace
}  // namespace ovra::adminmap
