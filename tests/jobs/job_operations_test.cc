// The operations beside the jobs page as a host sees them: a job's summary, its invoice lines, the
// deletion of a job, new features for a job, holes, and the map of a job with identify on it.
#include <gmock/gmock.h>

#include <cmath>

#include "base/format/format.h"
#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/jobs_app/jobs_app.h"
#include "testing/map_services/arcgis_server.h"
#include "testing/map_services/wms_server.h"
#include "tests/jobs/jobs_host.h"

namespace ovra::fixture {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

constexpr char kInvoiceLines[] = "UMFakturalinje";

// The measures' collection is part of what is asked for: the same job with another kind of measure
// has its own invoice lines.
svc::JobId JobOf(std::string global_id, std::string measures = kStands) {
  svc::JobId job;
  job.set_globalid(std::move(global_id));
  job.set_collection(kJobs);
  job.set_subcollection(std::move(measures));
  return job;
}

std::vector<std::string> Names(
    const google::protobuf::RepeatedPtrField<pb::PBMapViewModelLayer>& layers) {
  std::vector<std::string> names;
  for (const auto& layer : layers) names.push_back(layer.name());
  return names;
}

// The pointer leads into the map given, which has to outlive it. It is null when the map has no
// feature layer of that name.
const pb::PBMapViewModelLayer* Layer(const pb::PBMapViewModel& map, std::string_view name) {
  for (const auto& layer : map.featurelayers()) {
    if (layer.name() == name) return &layer;
  }
  return nullptr;
}

// What a map offers to add depends on the job and the type of map, so the tests compare these
// names.
std::vector<std::string> Adding(const pb::PBMapViewModel& map) {
  std::vector<std::string> collections;
  for (const auto& entry : map.addfeatures()) collections.push_back(entry.collection());
  return collections;
}

// The map comes as serialized bytes inside the response, so it is decoded in a second step, and a
// failure of either step is returned. Asking for a map is more than reading: IdentifyMap needs one
// to have been asked for before it can answer.
Result<pb::PBMapViewModel> MapOf(Host& host, const svc::JobId& job,
                                 svc::DetailsPageType type = svc::SilviCultureJobs) {
  svc::MapModelRequest request;
  *request.mutable_jobid() = job;
  request.set_maptype(type);
  ASSIGN_OR_RETURN(const svc::MapModelResponse built,
                   host.Call<svc::MapModelResponse>("GetMapModel", request));
  return wire::Decode<pb::PBMapViewModel>(built.mapviewmodelprotobufbytes());
}

class JobOperations : public JobsHostTest {
 protected:
  JobOperations() {
    servers_.PublishLayer(kInvoiceLines, {{"description"}, {"sum", "Double"}});
    // The line is tied to the job by _parentGlobalId and to the planting measures by
    // _subCollection. Both have to fit for it to be listed.
    servers_.sync().Put(kInvoiceLines, "l-1",
                        {{"_parentGlobalId", "job-1"},
                         {"_subCollection", kStands},
                         {"description", "Ekstra plantearbeid"},
                         {"sum", 37.5}});
  }
};

TEST_F(JobOperations, SummarisesAJobAndListsAndDeletesItsInvoiceLines) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK_AND_ASSIGN(const svc::JobDetailsReponse detail,
                         host.Call<svc::JobDetailsReponse>("JobDetail", JobOf("job-1")));
    EXPECT_EQ(detail.title(), "Bjørn Sæther");
    EXPECT_EQ(detail.type(), "Planting");
    EXPECT_EQ(detail.icon(), svc::PLANTING);
    EXPECT_EQ(detail.area(), 10);
    EXPECT_EQ(detail.skogfondsum(), "");
    ASSERT_EQ(detail.childfeatures_size(), 1);
    EXPECT_EQ(detail.childfeatures(0).globalid(), "stand-1");
    EXPECT_EQ(detail.collections(0), kJobs);
    // The number covers the job's own collection, which comes first, and the others. A collection
    // added to the summary has to be counted here too.
    EXPECT_EQ(detail.collections_size(), 13);
    // An unknown id is an error of the call, not an empty summary.
    EXPECT_EQ(ErrorOf(host.Call<svc::JobDetailsReponse>("JobDetail", JobOf("nobody"))),
              "failed to find feature for job detail");

    svc::InvoiceLineResponse lines;
    // The invoice lines may arrive later than the jobs themselves. lines is replaced only by a
    // successful answer, so a failed round leaves it as it was.
    EXPECT_TRUE(Eventually([&] {
      auto listed = host.Call<svc::InvoiceLineResponse>("InvoiceLines", JobOf("job-1"));
      if (listed) lines = *listed;
      return lines.lines_size() == 1;
    }));
    ASSERT_EQ(lines.lines_size(), 1);
    EXPECT_EQ(lines.lines(0).title(), "Ekstra plantearbeid");
    EXPECT_EQ(lines.lines(0).sum(), "37.50,-");
    // The same job asked for with its clearings has no lines, since l-1 belongs to the planting
    // measures.
    EXPECT_THAT(
        host.Call<svc::InvoiceLineResponse>("InvoiceLines", JobOf("job-1", kClearings))->lines(),
        IsEmpty());

    // Drops the events raised so far, so the update awaited at the end is not one left over from
    // the start.
    host.TakeEvents();
    svc::DeleteInvoiceLineRequest request;
    request.set_invoiceglobalid("l-1");
    ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse deleted,
                         host.Call<svc::EmptyResponse>("DeleteInvoiceLine", request));
    EXPECT_TRUE(deleted.success());
    // The list has to be empty at once, without a wait.
    EXPECT_THAT(host.Call<svc::InvoiceLineResponse>("InvoiceLines", JobOf("job-1"))->lines(),
                IsEmpty());
    EXPECT_TRUE(AwaitUpdates(host, {kInvoiceLines}));
  }));
}

// Another client stored a measure whose outline holds a coordinate that is no number. The summary
// leaves that measure's outline and area out, and still shows and sums up the others.
TEST_F(JobOperations, AMeasureWithACoordinateThatIsNoNumberLeavesTheRestOfTheSummary) {
  // Stored before the host starts, and only the first coordinate of the corner is no number. The
  // measure is otherwise complete, with a parent and a type, so it does count as a child of the
  // job.
  servers_.sync().Put(kStands, "stand-9", {{"_parentGlobalId", "job-1"}, {"_type", "Planting"}},
                      Rectangle({std::nan(""), 6'700'000}, 100, 100));
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    svc::JobDetailsReponse detail;
    ASSERT_TRUE(Eventually([&] {
      detail = host.Call<svc::JobDetailsReponse>("JobDetail", JobOf("job-1")).value_or(detail);
      // Waits until both measures are in the summary. Checked earlier, the area could be right
      // merely because stand-9 had not arrived.
      return detail.childfeatures_size() == 2;
    }));
    // The same area as in the summary of job-1 without stand-9.
    EXPECT_EQ(detail.area(), 10);
    // JSON has no way to write a value that is no number, so the text could fail to parse if the
    // broken outline were in it. What is left is one outline with one ring.
    ASSERT_OK_AND_ASSIGN(const Value outlines, ParseJson(detail.anygeometryjson()));
    ASSERT_EQ(outlines.AsList().size(), 1U);
    EXPECT_EQ(outlines.AsList()[0].Get("rings").AsList().size(), 1U);
  }));
}

TEST_F(JobOperations, ADeletedJobLeavesTheTableAndTheSearch) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    // The result of this search is not looked at. The search is made again after AwaitIndex, when
    // the index has taken in the jobs.
    ASSERT_OK_AND_ASSIGN(svc::TableResponse found, Jobs(host, "åse"));
    ASSERT_TRUE(AwaitIndex(host));
    ASSERT_OK_AND_ASSIGN(found, Jobs(host, "åse"));
    ASSERT_THAT(RowIds(found), ElementsAre("job-2/UMPPlantingGeom"));

    ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse deleted,
                         host.Call<svc::EmptyResponse>("DeleteJob", JobOf("job-2")));
    EXPECT_TRUE(deleted.success());
    ASSERT_OK_AND_ASSIGN(const svc::TableResponse table, Jobs(host));
    // A row id holds the job's id and the measures' collection, so matching on part of it covers
    // job-2 with any kind of measure.
    EXPECT_THAT(RowIds(table), Not(Contains(HasSubstr("job-2"))));
    // There is no wait for the index this time: the job has to be out of the search as soon as the
    // deletion has returned.
    ASSERT_OK_AND_ASSIGN(found, Jobs(host, "åse"));
    EXPECT_THAT(RowIds(found), IsEmpty());
  }));
}

// Only job-1's page is open. A new measure for job-1 takes over the contractor, while one for
// job-2 must not get it from the page that happens to be open.
TEST_F(JobOperations, ANewMeasureGetsTheContractorsOnlyOfTheJobOnThePage) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    svc::DetailsPageRequest page;
    *page.mutable_jobid() = JobOf("job-1");
    page.set_tabletype(svc::SilviCultureJobs);
    ASSERT_OK(host.Call<svc::EditModelPage>("DetailsPage", page));

    for (const auto& [job, contractor] : std::vector<std::pair<std::string, std::string>>{
             {"job-1", kContractorOrgNum}, {"job-2", ""}}) {
      SCOPED_TRACE(job);
      svc::NewFeatureRequestJobId request;
      *request.mutable_jobid() = JobOf(job);
      request.set_featurecollection(kStands);
      ASSERT_OK_AND_ASSIGN(const svc::NewFeatureResponse made,
                           host.Call<svc::NewFeatureResponse>("NewFeature", request));
      EXPECT_EQ(made.geometrytype(), pb::POLYGON);
      ASSERT_OK_AND_ASSIGN(const pb::PBFeature feature,
                           wire::Decode<pb::PBFeature>(made.pbfeature()));
      // A feature keeps its field names and its values in two lists that are joined by the field
      // id. Only text values are gathered, which is enough for the two attributes checked.
      std::map<std::string, std::string> texts;
      for (const pb::PBValue& value : feature.values().values()) {
        for (const pb::PBField& field : feature.fields().fields()) {
          if (field.fieldid() == value.fieldid() && value.has_stringval()) {
            texts[field.name()] = value.stringval();
          }
        }
      }
      EXPECT_EQ(texts["_parentGlobalId"], job);
      // For job-2 a field without a text and one with an empty text look the same, since
      // operator[] makes an empty string for a missing name.
      EXPECT_EQ(texts["_workTeamOrgNumPL"], contractor);
    }
  }));
}

TEST_F(JobOperations, AHoleIsCutIntoAStandAndNothingIntoTheHole) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    pb::PBSlimFeature cut;
    // A ring is closed, so its last point repeats the first. These four points are a triangle.
    cut.mutable_geometry()->set_geom(
        R"({"rings":[[[300010,6700010],[300010,6700020],[300020,6700020],[300010,6700010]]]})");
    svc::PersistHullRequest request;
    request.set_collection(kStands);
    request.set_globalid("stand-1");
    request.set_pbslimfeaturecut(cut.SerializeAsString());
    ASSERT_OK_AND_ASSIGN(svc::PersistHullResponse answer,
                         host.Call<svc::PersistHullResponse>("PersistHull", request));
    // A refusal comes as a text in failure while the call itself succeeds, so both are checked.
    EXPECT_EQ(answer.failure(), "");
    // A smaller one within it lies in a hole now.
    cut.mutable_geometry()->set_geom(
        R"({"rings":[[[300012,6700012],[300012,6700018],[300018,6700018],[300012,6700012]]]})");
    // The request still names stand-1, which now lacks the first triangle. The new corners run
    // from 12 to 18 where the first ran from 10 to 20, so the cut lies where the stand has no
    // ground left to enclose it.
    request.set_pbslimfeaturecut(cut.SerializeAsString());
    ASSERT_OK_AND_ASSIGN(answer, host.Call<svc::PersistHullResponse>("PersistHull", request));
    EXPECT_EQ(answer.failure(), "Hullet må være fullstendig omsluttet av tiltaket");
  }));
}

TEST_F(JobOperations, TheMapOfAJobShowsItsMeasureAndIdentifiesOnIt) {
  EXPECT_TRUE(Run([](Host& host) {
    // Only started, with no login, because the first click has to come before any map was asked
    // for.
    ASSERT_OK(host.Start());
    svc::MapIdentifyRequest click;
    click.set_x(300'050);
    click.set_y(6'700'050);
    click.set_mapwidthmeters(300);
    click.set_wkid(25833);
    click.set_sessionid("s-1");
    click.add_layernames(kStands);
    ASSERT_OK_AND_ASSIGN(svc::EmptyResponse answer,
                         host.Call<svc::EmptyResponse>("IdentifyMap", click));
    EXPECT_EQ(answer.alert().message(), "current map instance missing");

    ASSERT_NO_FATAL_FAILURE(LogIn(host));
    ASSERT_TRUE(Choose(host, kOwnerOrgNum).success());
    // The map is built from these collections, so it is not asked for until they have come.
    ASSERT_TRUE(AwaitUpdates(host, {kJobs, kStands, kClearings}));

    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, MapOf(host, JobOf("job-1")));
    std::vector<std::string> measures;
    // The map has other feature layers too, such as UMDoneWork. The ending "Geom" picks out the
    // measures, and job-1 has only one kind.
    for (const std::string& name : Names(map.featurelayers())) {
      if (name.ends_with("Geom")) measures.push_back(name);
    }
    EXPECT_THAT(measures, ElementsAre(kStands));
    EXPECT_EQ(Layer(map, kStands)->definitionexpression(), "_parentGlobalId='job-1'");
    ASSERT_NE(Layer(map, "UMDoneWork"), nullptr);
    // Done work of different kinds shares one collection, so the job's id is not enough and the
    // kind of measure is part of the filter.
    EXPECT_EQ(Layer(map, "UMDoneWork")->definitionexpression(),
              "_parentGlobalId='job-1' AND _subCollection='UMPPlantingGeom'");
    EXPECT_THAT(Names(map.vectorlayers()), Contains("planner"));  // Ulvmark's own.
    EXPECT_THAT(Adding(map), Not(Contains(kStands)));             // Ordered already.

    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel draft, MapOf(host, JobOf("job-2")));
    // Unlike job-1, this job can still get new stands.
    EXPECT_THAT(Adding(draft), Contains(kStands));
    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel storages,
                         MapOf(host, {}, svc::SilviCulturePlantStorages));
    // The map of the storages belongs to no job, so the job id is left empty.
    EXPECT_THAT(Adding(storages), ElementsAre("UMPlantelager"));

    click.set_wkid(3857);
    ASSERT_OK_AND_ASSIGN(answer, host.Call<svc::EmptyResponse>("IdentifyMap", click));
    // The wrong coordinate system is refused through an alert, not through a failed call.
    EXPECT_EQ(answer.alert().message(), "ugyldig WKID 3857");

    // The last map asked for was that of the storages. The job's map is asked for again so that
    // the click falls on a map that has the stands.
    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel shown, MapOf(host, JobOf("job-1")));
    click.set_wkid(25833);
    host.TakeEvents();
    ASSERT_OK_AND_ASSIGN(answer, host.Call<svc::EmptyResponse>("IdentifyMap", click));
    // The answer says only that the identify was taken on. The results follow as events.
    EXPECT_FALSE(answer.has_alert());
    std::vector<pb::PBIdentifyCallback> results;
    EXPECT_TRUE(Eventually([&] {
      for (pb::PBCallback& event : host.TakeEvents()) {
        if (event.has_identifyresult()) results.push_back(event.identifyresult());
      }
      // The countdown stands at 0 in the last result, so that one ends the wait. The results are
      // gathered outside the lambda because they may come over several rounds.
      return std::ranges::any_of(results, [](const auto& r) { return r.countdown() == 0; });
    }));
    // Has to stop the test when there are none, since the first result is read below.
    ASSERT_THAT(results, Not(IsEmpty()));
    EXPECT_EQ(results[0].identifysession(), "s-1");
    EXPECT_EQ(results[0].layername(), kStands);
    EXPECT_TRUE(results[0].has_ags()) << results[0].failure();
  }));
}

// Ulvmark's production data, as the map services list it, is an ArcGIS and a WMS service, which the
// map services' stand-ins answer.
class RemoteIdentify : public JobsHostTest {
 protected:
  RemoteIdentify() {
    // The same feature goes into both services, at the corner from which the click lies 50 metres
    // in each direction.
    const standin::MapFeature lia{.attributes = {{"navn", "Lia"}}, .x = 300'000, .y = 6'700'000};
    arcgis_.AddFeature("Bestand", lia);
    wms_.AddFeature("jord", lia);
    // The addresses are known only once the two servers exist, so the configuration is written
    // here, before a host reads it. umdata bundles both services into one layer of the map.
    servers_.config().Put("server.json", Sprintf(R"({
        "MergedLayers": [{"Name": "umdata", "Layers": "Bestand,Jord"}],
        "AgsServices": [{"Name": "Bestand", "Alias": "Bestandsdata", "Url": "%v"}],
        "WmsServices": [{"Name": "Jord", "Alias": "Jordsmonn", "Url": "%v", "Layers": "jord"}]})",
                                                 arcgis_.ServiceUrl("Bestand"), wms_.url()));
  }

  standin::ArcGisServer arcgis_;
  standin::WmsServer wms_;
};

TEST_F(RemoteIdentify, ALayerOfTheMapIsIdentifiedByItsServicesThroughEvents) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, MapOf(host, JobOf("job-1")));
    ASSERT_THAT(Names(map.rasterlayers()), Contains("umdata"));
    svc::MapIdentifyRequest click;
    click.set_x(300'050);
    click.set_y(6'700'050);
    click.set_mapwidthmeters(300);
    click.set_wkid(25833);
    click.set_sessionid("s-2");
    // The click names only the merged layer. Which services stand behind it is for the library to
    // find out.
    click.add_layernames("umdata");
    host.TakeEvents();
    ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse answer,
                         host.Call<svc::EmptyResponse>("IdentifyMap", click));
    EXPECT_FALSE(answer.has_alert()) << answer.alert().message();
    std::vector<pb::PBIdentifyCallback> results;
    ASSERT_TRUE(Eventually([&] {
      for (pb::PBCallback& event : host.TakeEvents()) {
        if (event.has_identifyresult()) results.push_back(event.identifyresult());
      }
      return std::ranges::any_of(results, [](const auto& r) { return r.countdown() == 0; });
    }));
    std::vector<std::string> described;
    for (const pb::PBIdentifyCallback& result : results) {
      EXPECT_EQ(result.identifysession(), "s-2");
      EXPECT_EQ(result.failure(), "") << result.layername();
      if (result.has_wms()) {
        // The WMS service answers with an HTML page and not with features, so the name is looked
        // for in a table cell.
        EXPECT_THAT(result.wms().html(), HasSubstr("<td>Lia</td>"));
        described.push_back(result.layername() + " page");
      } else if (result.has_ags() && result.ags().features_size() > 0) {
        described.push_back(result.layername() + " features");
      } else {
        // An answer without content is put on the list as well, so that it fails the comparison
        // below instead of passing unseen.
        described.push_back(result.layername() + " empty");
      }
    }
    // The services may answer in any order, but there must be exactly one result from each. The
    // ArcGIS result carries the alias from the configuration, "Bestandsdata", while the WMS result
    // carries the name, "Jord".
    EXPECT_THAT(described, UnorderedElementsAre("Bestandsdata features", "Jord page"));
  }));
}

}  // namespace
}  // namespace ovra::fixture
