#include "devadav/jobmap/job_map.h"

#include <gmock/gmock.h>

#include <chrono>

#include "base/http/url.h"
#include "base/language/language.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "schema/wire/wire.h"
#include "store/ags/feature_server.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::jobmap {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using fixture::kStands;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Takes any of the map's repeated layer fields and keeps their order, so that ElementsAre checks
// the order of the layers as well as which they are.
TextList Names(const auto& layers) {
  TextList names;
  for (const pb::PBMapViewModelLayer& layer : layers) names.push_back(layer.name());
  return names;
}

// Gives a reference into `map`, which must outlive it. For an unknown name the test is marked as
// failed but goes on with an empty layer, so that the remaining checks still run and report.
const pb::PBMapViewModelLayer& Layer(const pb::PBMapViewModel& map, std::string_view name) {
  for (const pb::PBMapViewModelLayer& layer : map.featurelayers()) {
    if (layer.name() == name) return layer;
  }
  // Static because it is returned by reference; a local would be gone when the caller reads it.
  static const pb::PBMapViewModelLayer none;
  ADD_FAILURE() << "no layer " << name;
  return none;
}

TextList AddFeatures(const pb::PBMapViewModel& map) {
  TextList names;
  for (const auto& add : map.addfeatures()) names.push_back(add.collection());
  return names;
}

TEST(JobMap, HasTheJobsLayersFilteredToItAndBecomesTheCurrentJob) {
  fixture::App app;
  // The lines layer is configured by the organisation. It therefore comes first in the list below
  // and is not added again among the registrations at the end, where just the points and the areas
  // remain.
  app.servers().PutOrgConfig("UM", R"({"orgNum": "100000010", "map": {"layers": [
      {"name": "UMRegistreringerLinjer", "type": "line"}]}})");
  app.AddJob();
  app.Open("UMDoneWork");
  const ags::FeatureServer& server = *app.env().login()->FeatureServer;

  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, mapVM(app, kJobs, kStands, kJobId));
  EXPECT_THAT(Names(map.featurelayers()),
              ElementsAre("UMRegistreringerLinjer", "UMPPlantingGeom", "UMPlantingTelling",
                          "UMDoneWork", "UMRegistreringerPunkt", "UMRegistreringerFlater"));
  const pb::PBMapViewModelLayer& own = Layer(map, kStands);
  // The job's own stands need only the parent in their filter. UMDoneWork below is also narrowed
  // by sub collection, so that work done on another part of the same job stays out.
  EXPECT_EQ(own.definitionexpression(), "_parentGlobalId IN ('job-1')");
  EXPECT_TRUE(own.identifydisabled());
  EXPECT_EQ(Layer(map, "UMPlantingTelling").alias(), "Kontrolltelling");
  EXPECT_EQ(Layer(map, "UMDoneWork").definitionexpression(),
            "_parentGlobalId IN ('job-1') AND _subCollection IN ('UMPPlantingGeom')");
  EXPECT_EQ(Layer(map, "UMDoneWork").alias(), "Utført arbeid");
  EXPECT_FALSE(Layer(map, "UMDoneWork").identifydisabled());
  EXPECT_EQ(Layer(map, "UMRegistreringerPunkt").definitionexpression(),
            "_parentGlobalId IN ('job-1')");
  EXPECT_THAT(server.IncludeFieldsOf(kStands), ElementsAre("_title", "_parentGlobalId"));
  EXPECT_THAT(server.IncludeFieldsOf("UMDoneWork"),
              ElementsAre("_parentGlobalId", "_globalId", "_subCollection"));
  // A superset suffices here, while the two checks above fix both the fields and their order.
  EXPECT_THAT(server.IncludeFieldsOf("UMRegistreringerPunkt"),
              testing::IsSupersetOf({"_parentGlobalId", "_globalId"}));

  // Defaults of new features, the work team of the job type among them.
  EXPECT_EQ(map.newfeaturedefaults().at("_parentGlobalId"), kJobId);
  EXPECT_EQ(map.newfeaturedefaults().at("_subCollection"), kStands);
  EXPECT_EQ(map.newfeaturedefaults().at("_workTeamOrgNumPL"), fixture::kContractorOrgNum);
  EXPECT_FALSE(map.has_extent() && map.extent().xmax() == 0);

  // The current job is optional and so is its map; both are asserted before they are read. It must
  // hold the ids the map was asked for, not just the map.
  const std::optional<appstate::CurrentJob> current = app.env().currentJob.Get();
  ASSERT_TRUE(current && current->PBMap);
  EXPECT_EQ(current->GlobalID, kJobId);
  EXPECT_EQ(current->SubCollection, kStands);
  EXPECT_EQ(current->PBMap->featurelayers_size(), map.featurelayers_size());
}

TEST(JobMap, ATrackLoggedJobOfATjodlaCompanyGetsTrackAndStandsAndLosesDrawingWhenCompleted) {
  constexpr char kScarifying[] = "EHPMarkberedningGeom";
  fixture::App app({.user = fixture::kContractor, .prefixes = {"EH"}});
  app.servers().PutOrgConfig("EH", R"({"orgNum": "100000006", "map": {
      "layers": [{"name": "Hogst", "type": "raster", "url": "https://maps.invalid/h"}],
      "addFeatures": [{"collection": "EHRegistreringerPunkt"}]}})");
  app.Open("EHRegistreringerPunkt");
  app.Open("EHSporlogg");
  app.Put("EHRAravadaded", "job-9", {{"_job_nrs", "9 (Markberedning)"}});
  app.Put(kScarifying, "stand-9", {{"_parentGlobalId", "job-9"}},
          fixture::Rectangle(fixture::kStandCorner, 10, 30));

  // Each call builds the map anew from the store, so the second one sees the final report that is
  // put in between. A failure in value() is not handled, as both builds are expected to succeed.
  const auto build = [&] { return mapVM(app, "EHRAravadaded", kScarifying, "job-9").value(); };
  const pb::PBMapViewModel open = build();
  const pb::PBMapViewModelLayer& track = Layer(open, "EHSporlogg");
  EXPECT_EQ(track.sortindex(), 2);
  EXPECT_EQ(track.defaultopacity(), 0.4);
  EXPECT_TRUE(track.identifydisabled());
  // The track log is shown without a filter, unlike the job's own layers, which are limited to the
  // parent's id.
  EXPECT_EQ(track.definitionexpression(), "");
  const pb::PBMapViewModelLayer& stands = Layer(open, "EHStand");
  EXPECT_EQ(stands.alias(), "Tjodla bestand");
  EXPECT_EQ(stands.sortindex(), 1);
  EXPECT_EQ(stands.defaultopacity(), 0.35);
  EXPECT_EQ(stands.preview(), "https://thumbs.ovra.invalid/map-thumbs/TjodlaBestand.png");
  EXPECT_THAT(app.env().login()->FeatureServer->IncludeFieldsOf("EHStand"),
              ElementsAre("_label", "_parentGlobalId"));
  EXPECT_EQ(open.gpstrackingcollection(), "EHSporlogg");
  EXPECT_GT(open.gpstrackingtemplates_size(), 0);
  EXPECT_THAT(AddFeatures(open), testing::Contains("EHRegistreringerPunkt"));
  EXPECT_TRUE(open.addfeatures(0).has_editconfig());
  EXPECT_FALSE(open.rasterlayers(0).url().empty());

  // The final report is found by its key, the job's id and the sub collection joined by an
  // underscore: "job-9" and "EHPMarkberedningGeom". Another key would leave the job open and the
  // checks below would fail.
  app.Put("EHSluttrapport", "job-9_EHPMarkberedningGeom", {{"workStatus", "Completed"}});
  app.clock().Advance(std::chrono::seconds(1));  // Past the work-status cache.
  const pb::PBMapViewModel completed = build();
  EXPECT_THAT(AddFeatures(completed), IsEmpty());
  // Completion empties the collection's name but leaves the templates and the track layer.
  // Templates in a map thus do not show that tracking is offered; the collection's name does.
  EXPECT_EQ(completed.gpstrackingcollection(), "");
  EXPECT_EQ(completed.gpstrackingtemplates_size(), open.gpstrackingtemplates_size());
  EXPECT_EQ(Layer(completed, "EHSporlogg").sortindex(), 2);
}

TEST(JobMap, TheExtentHasAMarginOfAtLeast200Metres) {
  fixture::App app;
  struct Case {
    double width, height;  // Of the stand; the database adds 100 m on every side.
    double margin;
  };
  // The expected margins fit 0.4 of the width after the database has widened it, but no less than
  // 200. A stand of 10 m becomes 210 m, and 84 is raised to 200; 800 m becomes 1000 m and gives
  // 400; 1800 m becomes 2000 m and gives 800. For the second case xmin is then 300000 - 100 - 400
  // = 299500.
  const Case cases[] = {{10, 30, 200}, {800, 10, 400}, {1800, 200, 800}};
  int n = 0;
  for (const Case& c : cases) {
    // A job of its own for each case, because the extent covers the job's geometries together and
    // an earlier stand would widen it.
    const std::string job = Sprintf("job-%d", ++n);
    app.Put(kStands, Sprintf("stand-%d", n), {{"_parentGlobalId", job}},
            fixture::Rectangle({300'000, 6'700'000}, c.width, c.height));
    ASSERT_OK_AND_ASSIGN(const std::optional<pb::PBExtent> extent, getExtent(app, kStands, job));
    ASSERT_TRUE(extent);
    EXPECT_DOUBLE_EQ(extent->xmin(), 300'000 - 100 - c.margin) << c.width;
    EXPECT_DOUBLE_EQ(extent->ymax(), 6'700'000 + c.height + 100 + c.margin) << c.width;
    EXPECT_EQ(extent->wkid(), 25833);
  }

  // Two outcomes are kept apart here. A job without geometries gives a successful result that
  // holds no extent, and a log line; for the last collection the result itself is a failure.
  const fixture::LogCapture logged;
  ASSERT_OK_AND_ASSIGN(const std::optional<pb::PBExtent> none, getExtent(app, kStands, "job-0"));
  EXPECT_FALSE(none);
  EXPECT_THAT(logged.Text(), HasSubstr("Extent calculation failed"));
  EXPECT_FALSE(getExtent(app, "UMPSaaingGeom", "job-1"));
}

TEST(JobMap, AJobWithoutGeometriesHasAMapWithoutExtent) {
  fixture::App app;
  app.Put(kJobs, kJobId, {{"_job_nrs", "1001 (Planting)"}});
  app.Open(kStands);
  // The missing extent must not fail the whole map. Preparing such a map for offline use does
  // fail, since doPrepOffline needs an extent.
  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, mapVM(app, kJobs, kStands, kJobId));
  EXPECT_FALSE(map.has_extent());
}

TEST(JobMap, AConfiguredLayerShowsTheRegistrationsInstead) {
  const auto config = [](std::string_view json) { return ParseJson<pb::Config>(json).value(); };
  // A TLHenPoint layer stands in for the point registrations of TL, so only lines and areas are
  // left. The same kind of name under UM replaces nothing, as the next case shows; there a layer
  // must carry the registration collection's own name.
  const pb::Config hen = config(R"({"map": {"layers": [{"name": "TLHenPoint"}]}})");
  EXPECT_THAT(jobMapRegistrationLayerNames("TL", &hen),
              ElementsAre("RegistreringerLinjer", "RegistreringerFlater"));
  const pb::Config um_hen = config(R"({"map": {"layers": [{"name": "UMHenPoint"}]}})");
  EXPECT_THAT(jobMapRegistrationLayerNames("UM", &um_hen),
              ElementsAre("RegistreringerPunkt", "RegistreringerLinjer", "RegistreringerFlater"));
  const pb::Config flater = config(R"({"map": {"layers": [{"name": "UMRegistreringerFlater"}]}})");
  EXPECT_THAT(jobMapRegistrationLayerNames("UM", &flater),
              ElementsAre("RegistreringerPunkt", "RegistreringerLinjer"));
  EXPECT_THAT(jobMapRegistrationLayerNames("UM", nullptr), testing::SizeIs(3));
}

TEST(JobMap, AContractorMayCountAndAnOwnerAsTheSwitchSays) {
  // Builds a new app for each case, so that neither the user nor the configuration of an earlier
  // case has a say in the next.
  const auto counts_offered = [](std::string user, std::string config) {
    fixture::App app({.user = user});
    app.servers().PutOrgConfig("UM", config);
    app.AddJob();
    app.Open("UMPlantingTelling");
    const pb::PBMapViewModel map = mapVM(app, kJobs, kStands, kJobId).value();
    const TextList adds = AddFeatures(map);
    // Exactly one, so a collection that was added twice also counts as wrong. The configured map
    // adds no features of its own here, which is why the count is looked for at index 0.
    const bool offered = std::ranges::count(adds, "UMPlantingTelling") == 1;
    if (offered) EXPECT_EQ(map.addfeatures(0).displayname(), "Kontrolltelling");
    return offered;
  };
  // The entries for "*" disagree, and the owner is refused although the last one enables the
  // feature. The order of the entries is therefore part of what is tested. The contractor is
  // offered counts under the same configuration.
  constexpr char kSwitchedOff[] = R"({"map": {}, "featureSwitches": [
      {"feature": "OwnerCountRegistration", "username": "+4790000001", "enabled": true},
      {"feature": "OwnerCountRegistration", "username": "*", "enabled": false},
      {"feature": "OwnerCountRegistration", "username": "*", "enabled": true}]})";
  EXPECT_TRUE(counts_offered(fixture::kContractor, kSwitchedOff));
  EXPECT_FALSE(counts_offered(fixture::kOwner, kSwitchedOff));
  EXPECT_TRUE(counts_offered(fixture::kOwner, R"({"map": {}, "featureSwitches": [
      {"feature": "OwnerCountRegistration", "username": "*", "enabled": true}]})"));
}

TEST(JobMap, BadArgumentsFailAndLeaveTheCurrentJob) {
  fixture::App app;
  app.AddJob();
  const std::optional<appstate::CurrentJob> before = app.env().currentJob.Get();
  // Nothing, a broken escape, unclosed JSON, a number where the collection's text belongs, bytes
  // that are not UTF-8, and an array. They all stop while the destination is read, before a map is
  // tried, and so share the navigation failure.
  for (const char* arguments : {"", "%zz", "{", "%7B%22collection%22%3A1%7D", "\xff\xfe", "[]"}) {
    const results::PBByteResult answer = MapProto(app, arguments);
    EXPECT_THAT(answer.Failure, testing::StartsWith("Navigasjonsfeil")) << arguments;
    EXPECT_EQ(answer.Bytes, "");
  }
  // From here the destinations can be read and it is the map that fails, with another opening
  // text. "U" is too short to hold a prefix; "QQ" further down is long enough but belongs to no
  // organisation.
  const std::string short_name = http::QueryEscape(R"({"collection": "U"})");
  EXPECT_EQ(MapProto(app, short_name).Failure, "Kartmodell feil. missing company prefix");
  const std::string unknown = http::QueryEscape(R"({"collection": "QQRAravadaded"})");
  EXPECT_THAT(MapProto(app, unknown).Failure, HasSubstr("unable to find org num for QQ"));
  // Without the job's id the destination names no job: a map of it would show nothing of the job
  // and give what is drawn on it no parent.
  const char* const kNoJob[] = {
      R"({"collection": "UMRAravadaded", "subCollection": "UMPPlantingGeom"})",
      R"({"collection": "UMRAravadaded", "subCollection": "UMPPlantingGeom", "_globalId": ""})"};
  for (const char* no_job : kNoJob) {
    EXPECT_EQ(MapProto(app, http::QueryEscape(no_job)).Failure,
              "Kartmodell feil. kartet gjelder ikke noe oppdrag: id mangler");
  }
  // The same bad destination now fails in English, so the language is looked up when the failure
  // is written.
  language::SetCurrent(language::kEnglish);
  EXPECT_THAT(MapProto(app, short_name).Failure, testing::StartsWith("Map model failed."));
  // Compared with what was read before the first failing call, which shows that none of them
  // replaced the current job's map.
  EXPECT_EQ(app.env().currentJob.Get()->PBMap, before->PBMap);
  EXPECT_EQ(app.env().currentJob.Get()->GlobalID, kJobId);
}

TEST(JobMap, AnEscapedDestinationGivesTheEncodedMap) {
  fixture::App app;
  app.AddJob();
  const std::string arguments = http::QueryEscape(
      R"({"collection": "UMRAravadaded", "subCollection": "UMPPlantingGeom", "_globalId": "job-1"})");
  const results::PBByteResult answer = MapProto(app, arguments);
  // Failure is checked before the bytes are decoded, since a failed answer has empty bytes and
  // those would decode to an empty map.
  ASSERT_EQ(answer.Failure, "");
  ASSERT_OK_AND_ASSIGN(const auto map, wire::Decode<pb::PBMapViewModel>(answer.Bytes));
  EXPECT_EQ(map.featurelayers(0).name(), kStands);
}

TEST(JobMap, TheWarmUpStartsOncePerOrganisation) {
  fixture::App app;
  app.servers().PutOrgConfig("UM", R"({"orgNum": "100000010", "map": {}})");
  app.AddJob();
  // Capturing starts before the first map, as the warm-up runs in the background and may log at
  // once.
  const fixture::LogCapture logged;
  ASSERT_OK(mapVM(app, kJobs, kStands, kJobId));
  ASSERT_OK(mapVM(app, kJobs, kStands, kJobId));
  EXPECT_THAT(app.env().offlineWarmupOnce.Load(), ElementsAre("100000010"));
  // Waiting for the line comes before counting it; counted straight away, it might not be there
  // yet.
  logged.Await({"warmupOfflineMapping 100000010 done"});
  EXPECT_EQ(text::Count(logged.Text(), "warmupOfflineMapping 100000010 done"), 1);
}

TEST(JobMap, TheMapScreenIsFilledForTheJobAndRouted) {
  // Braced names are filled from the job and TR(...) is translated, so the title becomes "Kart Per
  // Skogeier". The nested protoDestination comes out as the text protoArguments, which must carry
  // the job's id for the map to be asked for later.
  constexpr char kViewModels[] = R"([{"name": "jobMap", "map": {"id": "{{_globalId}}",
      "title": "TR(Kart) {{forestOwnerName}}", "protoDestination": {"targetType": "map",
      "viewModelName": "jobMap", "collection": "{{collection}}", "_globalId": "{{_globalId}}"}}}])";
  fixture::App app({.config = [&](appdoc::Config& config) {
    config.ViewModels = ParseJson<std::vector<appdoc::ViewModel>>(kViewModels).value();
  }});
  app.AddJob();
  const appdoc::Destination destination = {.TargetType = "map",
                                           .ViewModelName = "jobMap",
                                           .Collection = kJobs,
                                           .SubCollection = kStands,
                                           .GlobalID = kJobId};
  const results::PBByteResult answer = MapViewModelJSON(app, {.Destination = destination});
  ASSERT_EQ(answer.Failure, "");
  const Value map = ParseJson(answer.Bytes).value().Get("map");
  EXPECT_EQ(map.Get("id").AsText(), kJobId);
  EXPECT_EQ(map.Get("title").AsText(), "Kart Per Skogeier");
  EXPECT_THAT(map.Get("protoArguments").AsText(), HasSubstr("job-1"));

  // A view model that is not configured and a route without a destination both end as navigation
  // failures, not as an empty screen.
  const appdoc::Destination missing = {.TargetType = "map", .ViewModelName = "nothing"};
  EXPECT_THAT(MapViewModelJSON(app, {.Destination = missing}).Failure,
              testing::StartsWith("Navigasjonsfeil. "));
  EXPECT_THAT(MapViewModelJSON(app, {}).Failure, testing::StartsWith("Navigasjonsfeil. "));
}

}  // namespace
}  // namespace ovra::jobmap
