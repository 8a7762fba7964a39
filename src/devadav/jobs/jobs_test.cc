/*
 * Tests the company lookup, the work status, the read-only rules and the job sums. Where local
 * data is needed, a fixture::App holds the databases, the servers and a clock that the test moves
 * by hand. Warnings are part of the expected behaviour and are read back through a LogCapture,
 * which has to exist before the call that logs. The read-only changes to menus and tabs are
 * compared as JSON before and after.
 */
#include <cmath>

#include "base/language/language.h"
#include "base/value/json.h"
#include "devadav/jobs/company.h"
#include "devadav/jobs/job_feature.h"
#include "devadav/jobs/read_only.h"
#include "devadav/jobs/work_status.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::jobs {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using fixture::kStands;
using ::testing::HasSubstr;

TEST(Company, ThePrefixIsTheFirstTwoCharacters) {
  const fixture::LogCapture log;
  EXPECT_EQ(ForestCompanyPrefix("UMDoneWork"), "UM");
  // Checked before the next calls, which do write to the log.
  EXPECT_EQ(log.Text(), "");
  EXPECT_EQ(ForestCompanyPrefix("umDoneWork"), "um");
  EXPECT_EQ(ForestCompanyPrefix("U"), "");
  EXPECT_THAT(log.Text(), HasSubstr("WARN Expected company prefix to be uppercase: umDoneWork"));
  EXPECT_THAT(log.Text(), HasSubstr("Unable to get forest company prefix for 'U'"));
}

TEST(Company, ItsConfigurationIsFoundByACollection) {
  EXPECT_EQ(mapConfigFilename({.Prod = true}, kJobs), "vozuvarora-ulvmark.json");
  // An empty config is a non-production one, hence "-beta"; a bare prefix is enough to find the
  // company.
  EXPECT_EQ(mapConfigFilename({}, "UM"), "vozuvarora-ulvmark-beta.json");
  EXPECT_THAT(mapConfigFilename({}, "X"), FailsWith("missing company prefix"));
  EXPECT_THAT(mapConfigFilename({}, "ZZJobs"), FailsWith("unable to find org num for ZZJobs"));

  fixture::App app;
  app.servers().PutOrgConfig("UM", R"({"map": {"layers": [{"name": "Bestand"}]}})");
  ASSERT_OK_AND_ASSIGN(const auto config, orgConfig(app, kJobs));
  EXPECT_EQ(config->map().layers(0).name(), "Bestand");

  const fixture::LogCapture log;
  // Only "UM" was given a configuration in this test. The failure must reach both the caller and
  // the log.
  EXPECT_FALSE(orgConfig(app, "KVRAravadaded"));
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to get OvraLogg map config: "));
}

TEST(Company, HasOnlyTheCollectionsThatAreHere) {
  fixture::App app;
  app.Open(kJobs);
  EXPECT_TRUE(HasCollection(app, kJobs));
  EXPECT_FALSE(HasCollection(app, kStands));
  // Takes the databases away, so even the collection opened above is no longer found.
  app.env().clearLoggedInRuntimeState();
  EXPECT_FALSE(HasCollection(app, kJobs));
}

TEST(WorkStatus, IsReadFromTheEndReportAtMostTwiceASecond) {
  fixture::App app;
  EXPECT_FALSE(currentJobIsCompleted(app));
  app.AddJob();
  const auto status = [&] { return jobWorkStatus(app, kJobs, kStands, kJobId); };
  const auto report = [&](const char* value) {
    // The report's id is the job's id, "_" and the stand collection, which is how the status is
    // found for one job and one kind of stand.
    app.Put("UMSluttrapport", "job-1_UMPPlantingGeom", {{"workStatus", value}});
  };

  // A failure is not remembered.
  const fixture::LogCapture log;
  EXPECT_EQ(status(), "");
  EXPECT_THAT(log.Text(),
              HasSubstr("WARN Unable to get workStatus for UMRAravadaded/UMPPlantingGeom/job-1: "));
  report("completed");
  // The clock has not moved since the failed read, so this passes only if that failure was not
  // kept.
  EXPECT_EQ(status(), "completed");
  // Same job but another stand collection: the status just remembered must not be given for it.
  EXPECT_EQ(jobWorkStatus(app, kJobs, "UMPSaaingGeom", kJobId), "");

  report("Completed");
  app.clock().Advance(500ms);
  // At exactly 500 ms the remembered "completed" still holds, and its lower case does not count as
  // completed. A fresh read would have found "Completed" and given true.
  EXPECT_FALSE(currentJobIsCompleted(app));
  app.clock().Advance(1ms);
  // After 501 ms the report is read again.
  EXPECT_TRUE(currentJobIsCompleted(app));
}

// The status is matched with its case: "paused" is not "Paused" and is shown as a job not started.
// The text follows the language set at the time of the call, so it is asked for again after each
// switch.
TEST(WorkStatus, HasAColourAndATextInEachLanguage) {
  const char* const cases[][4] = {
      {"Paused", "Danger", "Oppdrag pauset", "Job paused"},
      {"Started", "Warning", "Oppdrag startet", "Job started"},
      {"Completed", "Success", "Oppdrag ferdig", "Job completed"},
      {"paused", "Alternative", "Ikke påbegynt", "Not started"},
  };
  for (const auto& [status, color, norwegian, english] : cases) {
    language::SetCurrent(language::kNorwegian);
    EXPECT_EQ(workStatusPresentation(status).color, color);
    EXPECT_EQ(workStatusPresentation(status).text, norwegian);
    language::SetCurrent(language::kEnglish);
    EXPECT_EQ(workStatusPresentation(status).text, english);
  }
}

TEST(ReadOnly, ConcernsWhatTheCurrentJobsCompanyRegisters) {
  fixture::App app;
  // Without a current job there is nothing to be read-only for.
  EXPECT_FALSE(collectionUsesCurrentJobReadOnly(app, "UMDoneWork"));
  app.env().currentJob.Set({.Collection = kJobs, .SubCollection = kStands});
  for (const char* name : {kStands, "UMRegistreringerPunkt", "UMPlantingTelling", "UMSporlogg",
                           "UMDoneWork", "UMSluttrapportPlanting"}) {
    EXPECT_TRUE(collectionUsesCurrentJobReadOnly(app, name)) << name;
  }
  // The jobs collection, a stand collection other than the current job's and another company's
  // registrations all stay outside, although the first two share the prefix "UM".
  for (const char* name : {kJobs, "UMPSaaingGeom", "KVPlantingTelling"}) {
    EXPECT_FALSE(collectionUsesCurrentJobReadOnly(app, name)) << name;
  }
}

// Applies the change twice to the same component: with false it must leave everything as it was,
// which also makes the component a fair starting point for the second call with true.
template <class Component>
void ExpectBecomes(void (*apply)(Component&, bool), std::string_view from, std::string_view to) {
  // Parsing the expected JSON and printing it again removes differences in layout, so that only
  // the content is compared.
  const auto normal = [](std::string_view json) {
    return ToJson(ParseJson<Component>(json).value());
  };
  Component component = ParseJson<Component>(from).value();
  apply(component, false);
  EXPECT_EQ(ToJson(component).value(), normal(from).value());
  apply(component, true);
  EXPECT_EQ(ToJson(component).value(), normal(to).value());
}

// Two sections disappear whole, and each status is disabled, even one that had no intent before.
// The other changes are narrow: only "instruction" loses its subtitle, and "disabledIf" is cleared
// in the documentation section but kept under "main".
TEST(ReadOnly, ACompletedJobsMenuOnlyShows) {
  ExpectBecomes(applyCompletedReadOnlyToJobMenu, R"({
      "workStatus": {"statusList": [{"intent": {"name": "start"}}, {}]},
      "menuSections": [
        {"id": "admin_section", "menuFields": [{"id": "assign"}]},
        {"id": "finish", "menuFields": [{"id": "complete"}]},
        {"id": "main", "menuFields": [
          {"id": "instruction", "subTitle": {"text": "Ikke signert"}},
          {"id": "map", "subTitle": {"text": "stays"}, "intent": {"disabledIf": {}}}]},
        {"id": "documentation_section", "menuFields": [{"intent": {"disabledIf": {}}}, {}]}]})",
                R"({
      "workStatus": {"statusList": [
        {"intent": {"name": "start", "disabled": true}}, {"intent": {"disabled": true}}]},
      "menuSections": [
        {"id": "main", "menuFields": [
          {"id": "instruction"},
          {"id": "map", "subTitle": {"text": "stays"}, "intent": {"disabledIf": {}}}]},
        {"id": "documentation_section", "menuFields": [{"intent": {}}, {}]}]})");
}

// What adds, removes or acts on items is taken away, while opening an item stays possible with
// "readonly" among its flags. The flag is added after existing ones such as "a", is not repeated
// where it is already present, and is not given to an intent without a destination.
TEST(ReadOnly, ACompletedJobsTabsOnlyShow) {
  ExpectBecomes(applyCompletedReadOnlyToTabbedList, R"({"tabs": [{}, {
      "intent": {"name": "add"},
      "protoItem": {"itemIntents": [{}], "intent": {"destination": {"flags": ["a"]}}},
      "sections": [{"items": [
        {"itemIntents": [{}], "remove": {}, "intent": {"destination": {"flags": ["readonly"]}}},
        {"intent": {"destination": {}}}, {"intent": {}}]}]}]})",
                R"({"tabs": [{}, {
      "protoItem": {"intent": {"destination": {"flags": ["a", "readonly"]}}},
      "sections": [{"items": [
        {"intent": {"destination": {"flags": ["readonly"]}}},
        {"intent": {"destination": {"flags": ["readonly"]}}}, {"intent": {}}]}]}]})");
}

TEST(JobFeature, SumsOverTheJobsOwnStands) {
  fixture::App app;
  app.AddJob();
  // A height of 1 makes the width equal to the area in square metres.
  const auto add_stand = [&](const char* id, const char* job, double square_metres) {
    app.Put(kStands, id, {{"_parentGlobalId", job}, {"_plants_total", 200}},
            fixture::Rectangle(fixture::kStandCorner, square_metres, 1));
  };
  const auto read = [&](const char* job) {
    return ReadJobFeature(app, job, kJobs, kStands).value();
  };
  // Belongs to another job; counted by mistake, it would add 9 decares to the sums below.
  add_stand("other", "job-2", 9000);
  // In decares as they are: whoever wants whole ones rounds for themselves.
  add_stand("stand-2", kJobId, 499);
  // The stand from AddJob() accounts for 10 decares, and the 499 square metres add 0.499.
  EXPECT_DOUBLE_EQ(read(kJobId).Area(), 10.499);
  add_stand("stand-3", kJobId, 1);
  app.Put(kStands, "not drawn", {{"_parentGlobalId", kJobId}});
  // 10499 and 1 make 10500 square metres; the stand without a geometry adds nothing and does not
  // fail the read.
  EXPECT_DOUBLE_EQ(read(kJobId).Area(), 10.5);
  // Two stands of this job carry 200 each; the 200 on the other job's stand is left out.
  EXPECT_EQ(read(kJobId).SumIntField("_plants_total"), 400);
  EXPECT_TRUE(read(kJobId).ParentFeature);

  // An unknown job still gives a result, with no parent and no children, whereas a missing
  // collection is an error.
  EXPECT_FALSE(read("job-3").ParentFeature);
  EXPECT_EQ(read("job-3").Area(), 0);
  EXPECT_THAT(ReadJobFeature(app, kJobId, kJobs, "UMPSaaingGeom"), FailsWith("UMPSaaingGeom"));
}

TEST(JobFeature, AStandWhoseAreaIsNoNumberIsLeftOutOfTheSum) {
  fixture::App app;
  app.AddJob();
  const auto area = [&] { return ReadJobFeature(app, kJobId, kJobs, kStands).value().Area(); };
  const double before = area();
  // With a sum of zero the comparison below would also pass if every stand were dropped.
  ASSERT_GT(before, 0);
  app.Put(kStands, "broken", {{"_parentGlobalId", kJobId}},
          fixture::Rectangle({std::nan(""), 0}, 100, 10));
  const fixture::LogCapture log;
  // NaN equals nothing, itself included, so this would fail if the broken stand had reached the
  // total.
  EXPECT_EQ(area(), before);
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to count the area of a job feature: NaN"));
}

}  // namespace
}  // namespace ovra::jobs
