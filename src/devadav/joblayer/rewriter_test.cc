/*
 * Checks the JSON that a map client would get from a running feature server with the job rewriter
 * installed: the layer document, the computed attributes and which jobs are left. The fixture
 * stores one job and starts the server over loopback HTTP; a test then adds jobs, activations,
 * reports or filters and queries again. As the rewriter keeps nothing between requests, a later
 * query shows what was stored since the earlier one. Two tests go past HTTP: one calls a bare
 * rewriter, the other compares identified and opened jobs with the symbol expected on the map.
 */
#include "devadav/joblayer/rewriter.h"
#include "base/http/loopback.h"

#include <gmock/gmock.h>

#include <set>

#include "base/cache/values.h"
#include "base/value/json.h"
#include "devadav/joblayer/feature_symbols.h"
#include "devadav/joblayer/symbols.h"
#include "org/companies/registry.h"
#include "sync/features/by_global_id.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::joblayer {
namespace {

using fixture::kJobs;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Key;
using testing::Not;
using testing::Pair;

// These names serve both as the SubCollection of an activation and as the tail of a report's
// global id, so that the two meet on the same measure.
constexpr char kPlanting[] = "UMPPlantingGeom";
constexpr char kScarifying[] = "UMPMarkberedningGeom";

// A running feature server with one job of two measures, of which the contractor has the second.
class Layer : public fixture::App {
 public:
  // The attributes ending in PL belong to Planting and those in MB to Markberedning, so the
  // expected label and key tell which measure was picked. Start comes last: the rewriter and the
  // extra fields are in place before a request can arrive.
  explicit Layer(const char* user = fixture::kOwner) : App({.user = user}) {
    PutJob("job", {{"_job_nrs", "UM1001 (Planting), UM1002 (Markberedning)"},
                   {"_workTeamOrgNumPL", "999999999"},
                   {"_workTeamOrgNumMB", fixture::kContractorOrgNum},
                   {"orderPrioNumPL", 3},
                   {"orderPrioNumMB", 0}});
    // Holds what Report() puts. One test removes it again to see the layer do without.
    Open("UMSluttrapport");
    InstallRewriter(*this, env().login()->SyncDbs, server());
    server().AddIncludeFields(kJobs, raravadadedIncludeFields());
    EXPECT_OK(server().Start());
  }

  ags::FeatureServer& server() { return *env().login()->FeatureServer; }

  // Replaces a `_type` that the caller passed. The jobs put here share one geometry, so the single
  // point of Query() finds them all.
  void PutJob(std::string_view global_id, ValueMap attributes) {
    attributes["_type"] = "Standard";
    Put(kJobs, global_id, std::move(attributes), fixture::kInsideStand);
  }
  // The global id is fixed, so only "job" can be activated. An activation is bound to a collection
  // as well as to a measure.
  void Activate(const char* measure, const char* collection = kJobs) {
    EXPECT_OK(env().jobLists.addCacheAction(
        store(), appstate::kActivatedJobs,
        {.Collection = collection, .SubCollection = measure, .GlobalID = "job"}));
  }
  // Nothing but the global id ties a report to its job and measure, as in "job_UMPPlantingGeom".
  void Report(const char* measure, const char* status) {
    Put("UMSluttrapport", Sprintf("job_%s", measure), {{"workStatus", status}});
  }

  // A slash is put before `target`, so one that starts with a slash asks for a path with two.
  Value Get(std::string_view target) {
    const std::string url = Sprintf("%s/%s", http::LoopbackOrigin(server().Port()), target);
    return ParseJson(fixture::LoopbackClient()->Do({.url = url}).value().body).value();
  }
  Value Query() {
    return Get(
        Sprintf("%s/query?geometry=%s", kJobs, http::QueryEscape(R"({"x":300050,"y":6700050})")));
  }
  // One attribute of each job in the answer, by global id.
  std::map<std::string, std::string> Shown(std::string_view attribute) {
    // Sorted by global id, which is the order that ElementsAre goes by below. Two features with
    // the same id would show as one.
    std::map<std::string, std::string> shown;
    const Value answer = Query();
    for (const Value& feature : answer.Get("features").AsList()) {
      const Value& job = feature.Get("attributes");
      shown[job.Get("_globalId").AsText()] = job.Get(attribute).AsText();
    }
    return shown;
  }
  // A job missing from the answer gives an empty text, since operator[] then adds it.
  std::string State() { return Shown("_job_label_state")["job"]; }
};

// Keeps the order and the repeats of the list, so a test can count how often a name occurs.
TextList Column(const Value& list, std::string_view key) {
  TextList texts;
  for (const Value& entry : list.AsList()) texts.push_back(entry.Get(key).AsText());
  return texts;
}

// The 70 are 14 job types times 5 states, ordered by state first, so completed leads and
// not_activated ends. The set of pictures reaches 70 only if no two pairs of type and state look
// alike.
TEST(JobLayer, TheLayerDocumentHasSeventySymbolsAndTheLabel) {
  Layer layer;
  const Value info = layer.Get("UMRAravadaded?f=json");
  const Value& renderer = info.Get("drawingInfo").Get("renderer");
  EXPECT_EQ(renderer.Get("field1"), "_render_key");
  EXPECT_EQ(renderer.Get("defaultSymbol").Get("imageData"), DefaultSymbol().ImageData);

  const ValueList& values = renderer.Get("uniqueValueInfos").AsList();
  ASSERT_EQ(values.size(), 70U);
  EXPECT_EQ(values.front().Get("value"), "Forhåndsrydding|completed");
  EXPECT_EQ(values.back().Get("label"), "Ungskogpleie (not_activated)");
  std::set<std::string> pictures;
  for (const Value& value : values) pictures.insert(value.Get("symbol").Get("imageData").AsText());
  EXPECT_EQ(pictures.size(), 70U);

  const ValueList& labels = info.Get("drawingInfo").Get("labelingInfo").AsList();
  ASSERT_EQ(labels.size(), 1U);
  EXPECT_EQ(labels[0].Get("labelExpression"), "[_job_label_text]");
  EXPECT_EQ(labels[0].Find("where"), nullptr);
  EXPECT_EQ(labels[0].Get("symbol").Get("haloColor").String(), "[40 42 35 255]");
  EXPECT_THAT(Column(info.Get("fields"), "alias"),
              testing::IsSupersetOf({"Oppdragsetikett", "Oppdragsstatus i kart", "Rendernøkkel"}));

  // This name merely begins like the job layer's. A match by prefix would rewrite its document
  // too.
  layer.Open("UMRAravadadedTelling");
  EXPECT_THAT(layer.Get("UMRAravadadedTelling?f=json").String(), Not(HasSubstr("_render_key")));
}

// The number 1003 names no measure, so that job has no symbol and is dropped. Of the two measures
// the owner gets the first, and UM1001 is shown without its prefix while only one company has
// jobs.
TEST(JobLayer, TheOwnerSeesTheFirstMeasureWithItsPriority) {
  Layer layer;
  layer.PutJob("no-measure", {{"_job_nrs", "1003"}});
  EXPECT_THAT(layer.Shown("_render_key"), ElementsAre(Pair("job", "Planting|not_activated")));
  EXPECT_EQ(layer.Shown("_job_nrs")["job"], "1001");
  EXPECT_THAT(Column(layer.Query().Get("fields"), "name"),
              testing::Contains("_render_key").Times(1));

  // The label becomes the priority 3, a slash and the number, in the fill colour of the started
  // state.
  layer.Activate(kPlanting);
  layer.Report(kPlanting, "Started");
  EXPECT_EQ(layer.Shown("_job_label_text")["job"],
            "<CLR red='219' green='197' blue='149'>3/1001</CLR>");
}

// The contractor's organisation has only Markberedning, so the key follows that measure although
// Planting is listed first. The number shown is still the job's first, 1001 and not 1002.
TEST(JobLayer, AContractorSeesTheirOwnMeasureAndThePrefixOnceTwoCompaniesHaveJobs) {
  Layer layer(fixture::kContractor);
  layer.Activate(kScarifying);
  const std::string other_jobs = companies::Tarnvald().prefix() + "RAravadaded";
  // Opening a second company's collection does not bring the prefix back: the label below still
  // lacks it, and it returns once a job is put there.
  layer.Open(other_jobs);
  EXPECT_THAT(layer.Shown("_render_key"), ElementsAre(Pair("job", "Markberedning|activated")));
  EXPECT_EQ(layer.Shown("_job_label_text")["job"],
            "<CLR red='255' green='255' blue='255'>1001</CLR>");

  layer.Put(other_jobs, "other");
  layer.PutJob("bare", {{"_job_nrs", "7 (Såing)"}});
  EXPECT_THAT(layer.Shown("_job_nrs_short"),
              ElementsAre(Pair("bare", "UM7"), Pair("job", "UM1001")));
}

// Climbs through the states by adding one fact at a time: not_activated, activated, started,
// paused, completed. Each expectation builds on what the steps before it stored, so their order
// matters.
TEST(JobLayer, AJobHasTheHighestStateOfItsMeasures) {
  Layer layer;
  // Neither of these counts: a paused report needs its measure activated, and the activation that
  // follows is for another collection.
  layer.Report(kPlanting, "Paused");
  layer.Activate(kPlanting, "XXRAravadaded");
  EXPECT_EQ(layer.State(), "not_activated");
  layer.Activate("UMPSaaingGeom");  // Not among its numbers.
  EXPECT_EQ(layer.State(), "activated");
  layer.Report("UMPSaaingGeom", "Started");
  EXPECT_EQ(layer.State(), "started");
  // Makes the paused report from the start count, and paused outranks the started one of the other
  // measure.
  layer.Activate(kPlanting);
  EXPECT_EQ(layer.State(), "paused");
  // This measure was not activated, so a completed report counts without that.
  layer.Report(kScarifying, "Completed");
  EXPECT_EQ(layer.State(), "completed");

  const fixture::LogCapture logged;
  // With the reports gone the activations still hold, so the state falls back to activated and the
  // failure is logged.
  ASSERT_OK(layer.dbs().RemoveSyncDatabase("UMSluttrapport"));
  EXPECT_EQ(layer.State(), "activated");
  EXPECT_THAT(logged.Text(), HasSubstr("unable to batch fetch UMSluttrapport"));
  // A list of activations that cannot be read counts as none.
  ASSERT_OK(cache::BytesToCache(layer.store(), appstate::kActivatedJobs, "damaged"));
  EXPECT_EQ(layer.State(), "not_activated");
}

// An empty set hides every job, unlike having no filter, which shows them all.
TEST(JobLayer, TheOverviewFilterHidesJobs) {
  Layer layer;
  layer.PutJob("other", {{"_job_nrs", "7 (Såing)"}});
  auto& lists = layer.env().jobsList;
  lists.storeVisibleJobIDsForMapFilter(appstate::kOverviewJobsFilter, {"other"});
  EXPECT_THAT(layer.Shown("_job_nrs"), ElementsAre(Key("other")));
  lists.storeVisibleJobIDsForMapFilter(appstate::kOverviewJobsFilter, {});
  EXPECT_THAT(layer.Shown("_job_nrs"), IsEmpty());
}

// The server answers a layer by every spelling of its path, and the map must see the same jobs
// whichever it uses: hidden ones hidden, and each with its own state.
TEST(JobLayer, EverySpellingOfTheLayerThatTheServerAnswersIsRewritten) {
  Layer layer;
  layer.PutJob("hidden", {{"_job_nrs", "7 (Såing)"}});
  layer.Activate(kPlanting);
  // Leaves out "hidden", so an answer that was not rewritten would have two features and fail the
  // size check.
  layer.env().jobsList.storeVisibleJobIDsForMapFilter(appstate::kOverviewJobsFilter, {"job"});
  const std::string area =
      Sprintf("?geometry=%s", http::QueryEscape(R"({"x":300050,"y":6700050})"));
  // The second path puts two slashes after the origin, and %52 is the letter R escaped.
  for (const std::string path : {"UMRAravadaded", "/UMRAravadaded", "UMRAravadaded/0",
                                 "UMRAravadaded/FeatureServer/0", "UM%52Aravadaded"}) {
    const Value answer = layer.Get(path + "/query" + area);
    ASSERT_EQ(answer.Get("features").AsList().size(), 1U) << path;
    EXPECT_EQ(answer.Get("features").AsList()[0].Get("attributes").Get("_render_key"),
              "Planting|activated")
        << path;
    EXPECT_EQ(layer.Get(path + "?f=json").Get("drawingInfo").Get("renderer").Get("field1"),
              "_render_key")
        << path;
  }
}

// Only the required source is given. Without a global id there is nothing to look up a state by,
// so the key ends at the bar: "Planting|" matches no entry of the layer document, and the map
// falls back on the default symbol.
TEST(JobLayer, AJobWithoutAGlobalIdHasNoState) {
  const raravadadedMapRewriter rewriter({.orgNums = [] { return TextList(); }});
  model::PointQueryResult answer;
  answer.Features = {{.Attributes = {{"_job_nrs", "7 (Planting)"}}}};
  EXPECT_THAT(rewriter.SymbolJSONForFeatures(kJobs, answer.Features, {}, true), IsEmpty());
  rewriter.RewriteResponseForRequest(answer, "UMRAravadaded/query");
  EXPECT_EQ(answer.Features.at(0).Attributes["_render_key"], "Planting|");
  // A second pass over an answer that already declares the five fields must not add them again.
  rewriter.RewriteResponseForRequest(answer, "UMRAravadaded/query");
  EXPECT_EQ(answer.Fields.size(), 5U);
}

// Identify and an opened feature must give the symbol that the map draws for this user, here
// Markberedning in the colours of the activated state.
TEST(JobLayer, AnIdentifiedOrOpenedJobLooksAsOnTheMap) {
  Layer layer(fixture::kContractor);
  layer.Activate(kScarifying);
  const std::string expected = Sprintf(
      R"({"type":"esriPMS","width":36,"height":36,"imageData":"%s","contentType":"image/png"})",
      symbolB64("Markberedning", {114, 103, 101, 255}, kWhite));

  ASSERT_OK_AND_ASSIGN(auto found, identify::GetFeaturesForPoint(
                                       layer.dbs(), {300'050, 6'700'050, {25833}}, {}, kJobs, 100));
  // Under another collection's name the job must not get its map symbol.
  applyRaravadadedIdentifySymbols(layer, "UMStand", found.features);
  EXPECT_NE(found.features.at(0).EsriSymbol, expected);
  applyRaravadadedIdentifySymbols(layer, kJobs, found.features);
  EXPECT_EQ(found.features.at(0).EsriSymbol, expected);

  ASSERT_OK_AND_ASSIGN(auto opened,
                       syncfeatures::PBFeatureForGlobalIDParams(layer.dbs(), "job", kJobs, {}));
  applyRaravadadedPBFeatureSymbol(layer, kJobs, *opened.Coll, *opened.Feature);
  EXPECT_EQ(opened.Feature->esrisymboljson(), expected);
}

}  // namespace
}  // namespace ovra::joblayer
