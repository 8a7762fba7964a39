/*
 * Drives the screens of the field app against a fixture app and checks what they answer. A
 * destination is turned into a query-escaped JSON route, handed to ViewModel or ReportProto, and
 * the answer is decoded and compared. The tests share no app, but within a test the requests share
 * its state: the current job, the cached work status, the log and the jobs list built ahead. The
 * order of calls therefore matters, and a step often depends on what the request before it left
 * behind. The last test needs no app, as it checks a function that works on its arguments alone.
 */
#include <random>

#include <gmock/gmock.h>

#include "base/http/url.h"
#include "base/language/language.h"
#include "base/text/encoding.h"
#include "base/value/json.h"
#include "devadav/actions/dispatcher.h"
#include "devadav/attachments/attachments.h"
#include "devadav/screens/lists.h"
#include "devadav/screens/report.h"
#include "devadav/screens/view_model.h"
#include "schema/wire/wire.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::screens {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using fixture::kStandId;
using fixture::kStands;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kReports[] = "UMSluttrapport";
constexpr char kReportId[] = "job-1_UMPPlantingGeom";
// The name that the counts view model arrives at: its collection is a template, and the company UM
// with the job type Planting gives UMPlantingTelling. The simple list names its source just
// Telling and gets its records from this collection too.
constexpr char kCounts[] = "UMPlantingTelling";

// Placeholders in these texts are filled from the job or from a record. The two broken view models
// open a section in the title and close it inside the intent. When the item is rendered as one
// text, the unset section takes the opening brace of the intent with it, so the braces no longer
// balance and the result is not a document.
constexpr char kViewModels[] = R"([
  {"name": "menu", "title": "{{forestOwnerName}}", "jobMenu": {
     "workStatus": {"title": "", "statusList": [
        {"name": "Start", "workStatusId": "Started"}, {"name": "Pause", "workStatusId": "Paused"}]},
     "menuSections": [{"id": "main", "title": "", "type": "", "menuFields": [
        {"id": "next", "title": "{{workStatus_NewValue}} {{customWorkStatusColor}} {{_job_nr}}",
         "icon": ""},
        {"id": "complete", "title": "Fullfør", "icon": ""}]}]}},
  {"name": "report", "title": "", "report": {"id": "r", "title": "", "collection": "UMSluttrapport",
     "protoDestination": {"targetType": "report", "viewModelName": "report", "flags": []}}},
  {"name": "counts", "title": "", "tabbedList": {"tabs": [{"id": "countreports", "name": "",
     "tabName": "Tellinger", "info": "", "intent": {},
     "dataSource": {"collection": "{{forestCompany}}{{jobType}}Telling",
                    "valueFilter": {"key": "_parentGlobalId"}},
     "protoItem": {"id": "", "title": "{{count}} {{customCountStr}}", "subTitle": "",
                   "intent": {}, "remove": {}, "sectionKey": "bestand_str", "sortKey": "count"}}]}},
  {"name": "broken", "title": "", "dataSource": {"collection": "Telling"},
   "simpleList": {"id": "b", "title": "", "protoItem": {"id": "",
     "title": "{{height_cleared_trees_Decimal2}} {{#none}}", "subTitle": "",
     "intent": {"name": "{{/none}}"}, "remove": {}}}},
  {"name": "brokenTabs", "title": "", "tabbedList": {"tabs": [{"id": "other", "name": "",
     "tabName": "", "info": "", "intent": {}, "dataSource": {"collection": "Telling"},
     "protoItem": {"id": "", "title": "{{height_cleared_trees_Decimal2}} {{#none}}",
                   "subTitle": "", "intent": {"name": "{{/none}}"}, "remove": {}}}]}},
  {"name": "instr", "title": "{{filename}} {{b64pdf}} {{workStatus_NewValue}}",
   "instruction": {"id": "i", "title": "", "filename": "instruks", "intent": {"name": "sign"}}},
  {"name": "assignUser", "title": "", "assignUser": {"id": "a", "title": ""}},
  {"name": "jobs", "title": "", "jobsList": {"cells": []}},
  {"name": "simple", "title": "", "dataSource": {"collection": "Telling"},
   "simpleList": {"id": "s", "title": "", "items": [
       {"id": "c", "title": "{{forestCompany}}", "subTitle": "", "intent": {}, "remove": {}}],
     "protoItem": {"id": "", "title": "{{count}}",
     "subTitle": "{{height_cleared_trees_Decimal2}}", "intent": {}, "remove": {},
     "sortKey": "count"}}}
])";

// A destination that cannot be written as JSON stops the test here, at value(), instead of sending
// a damaged route.
std::string Route(const appdoc::Destination& destination) {
  return http::QueryEscape(ToJson(destination).value());
}

std::string Action(const appdoc::Action& action) {
  return http::QueryEscape(ToJson(action).value());
}

// With the defaults the route points at the fixture's job, so opening it also makes that job the
// current one. Tests that must not name a job pass an empty id.
appdoc::Destination To(std::string type, std::string name, std::string collection = kJobs,
                       std::string global_id = kJobId) {
  return {.TargetType = std::move(type),
          .ViewModelName = std::move(name),
          .Collection = std::move(collection),
          .SubCollection = kStands,
          .GlobalID = std::move(global_id)};
}

class ScreensTest : public testing::Test {
 protected:
  ScreensTest() {
    // The divisor decides how many counts a stand needs, one for each 5 decares. A stand of 100 by
    // 100 metres is 10 decares and needs 2, one of 150 by 100 is 15 decares and needs 3.
    app_.servers().PutOrgConfig("UM",
                                R"({"controlCountRules": {"defaultScaling": {"divisor": 5}}})");
    // Stands are known by their titles.
    app_.servers().PublishLayer(kStands);
    auto stands = fixture::AppLayer(kStands);
    stands.DisplayField = "_title";
    app_.servers().sync().SetLayer(kStands, stands);
    app_.AddJob();
    // Starts the tests without a current job, so that one found later was set by a route or by the
    // test itself.
    app_.env().currentJob.Clear();
    app_.Open(kReports);
    app_.Open(kCounts);
  }

  // For routes that should succeed. The check does not end the test: an answer that is no JSON
  // becomes an empty Value, and the comparisons that follow then fail on it.
  Value Screen(const appdoc::Destination& destination) {
    const results::PBByteResult result = ViewModel(app_, table_, Route(destination), "");
    EXPECT_EQ(result.Failure, "");
    return ParseJson(result.Bytes).value_or(Value());
  }

  // Runs as the fixture app's configuration hook and replaces the whole list of view models, so a
  // name that is not in kViewModels is unknown to these tests.
  static void Configure(appdoc::Config& config) {
    config.ViewModels = ParseJson<std::vector<appdoc::ViewModel>>(kViewModels).value();
  }

  fixture::App app_{{.user = fixture::kContractor, .config = Configure}};
  const rendering::ScreenTable table_;
};

TEST_F(ScreensTest, TheJobMenuFollowsTheWorkStatus) {
  // Quotes, a line break, a closing script tag and a backslash would each break a title that was
  // pasted into JSON or HTML without escaping. The title has to come back exactly as stored.
  const std::string nasty = "Per \"Skog\"\neier </script> \\";
  app_.Put(kJobs, kJobId, {{"forestOwnerName", nasty}, {"_job_nrs", "1001 (Planting)"}});
  app_.Put(kReports, kReportId, {{"workStatus", "Started"}});
  const Value menu = Screen(To("jobMenu", "menu"));
  EXPECT_EQ(menu.Get("title").AsText(), nasty);
  const auto& fields = menu.Get("jobMenu").Get("menuSections").AsList()[0].Get("menuFields");
  // The first word is the status that a tap leads to, not the present one: a started job offers
  // Paused. The number is the part of the stored 1001 (Planting) that comes before the bracket.
  EXPECT_EQ(fields.AsList()[0].Get("title").AsText(), "Paused Warning 1001");
  const auto& statuses = menu.Get("jobMenu").Get("workStatus").Get("statusList").AsList();
  EXPECT_TRUE(statuses[0].Get("selected").AsBool());
  EXPECT_FALSE(statuses[1].Get("selected").AsBool());
  // The configuration leaves this title empty, and the screen fills it in.
  EXPECT_EQ(menu.Get("jobMenu").Get("workStatus").Get("title").AsText(), "Status");
  // The fixture cleared the current job, so it is the request for the menu that has set it.
  ASSERT_TRUE(app_.env().currentJob.Get());
  EXPECT_EQ(app_.env().currentJob.Get()->GlobalID, kJobId);

  // One action both names the job for removal from the cache and writes Completed to its end
  // report. The next menu must show the new status without the test clearing any cache, unlike the
  // tests that store a status directly.
  appdoc::Action complete{.Name = "activated_jobs"};
  complete.RemoveFromCache =
      appdoc::CacheAction{.Collection = kJobs, .SubCollection = kStands, .GlobalID = kJobId};
  complete.WriteToField = {
      .Collection = kReports, .Field = "workStatus", .Value = "Completed", .GlobalID = kReportId};
  ASSERT_OK(appactions::PerformAction(app_, table_, Action(complete), ""));
  const Value done = Screen(To("jobMenu", "menu"));
  const auto& left = done.Get("jobMenu").Get("menuSections").AsList()[0].Get("menuFields").AsList();
  // The entry with the id complete is gone from the menu of a completed job. The entry that
  // remains offers Started, so the job can be opened again.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].Get("title").AsText(), "Started Success 1001");

  const Value report = Screen(To("report", "report"));
  const std::string arguments =
      http::QueryUnescape(report.Get("report").Get("protoArguments").AsText()).value();
  // The configured destination has an empty list of flags. The flag is added because the job is
  // completed, and it travels inside the escaped arguments that the host passes on to the form.
  EXPECT_THAT(arguments, HasSubstr(R"("flags":["readonly"])"));

  // A route without a job keeps the current one; a route to another job makes it current.
  (void)ViewModel(app_, table_, Route(To("simpleList", "simple", kJobs, "")), "");
  EXPECT_EQ(app_.env().currentJob.Get()->GlobalID, kJobId);
  (void)ViewModel(app_, table_, Route(To("jobMenu", "menu", kJobs, "job-2")), "");
  EXPECT_EQ(app_.env().currentJob.Get()->GlobalID, "job-2");
}

TEST_F(ScreensTest, TheDoneWorkDocumentHasATablePerStandAndTheTotals) {
  // The template is fetched from the configuration server, through the address that Sprintf puts
  // into templateURL below. It prints just the headers, which is enough to see which tables there
  // are and in what order.
  app_.servers().config().Put("dw.html",
                              "{{#tables}}<table>{{#headers}}<th>{{name}}</th>{{/headers}}"
                              "</table>{{/tables}}");
  app_.servers().PutOrgConfig("UM", Sprintf(R"({"doneWorkReport": {
      "sectionTitleKeyNO": "Bestand", "sectionTitleKeyEN": "Stand",
      "fields": [{"fieldName": "numPlanted"}],
      "reportSumFields": [{"fieldName": "numPlanted", "aggregate": true}],
      "templateURL": "%s/dw.html"}})",
                                            app_.servers().config().url()));
  for (const char* stand : {kStandId, "stand-2"}) {
    app_.Put(kStands, stand, {{"_parentGlobalId", kJobId}}, fixture::Rectangle({0, 0}, 10, 10));
    app_.Put("UMDoneWork", stand,
             {{"_parentGlobalId", kJobId}, {"_subCollection", kStands}, {"numPlanted", 5}});
  }
  const auto html = [&] {
    // A document is made without a configured view model, so a name that does not exist must not
    // fail here. The same kind of name does fail for a menu or an instruction.
    const Value screen = Screen(To("document", "no such view model"));
    EXPECT_EQ(screen.Get("document").Get("mimeType").AsText(), "text/html");
    EXPECT_EQ(screen.Get("document").Get("filename").AsText(), "donework.pdf");
    return text::Base64Decode(screen.Get("document").Get("b64data").AsText()).value_or("");
  };
  const fixture::LogCapture log;
  // Two stands give a table each, and the totals come last. The second header is empty, as the
  // configuration gives the field a name but no title.
  EXPECT_EQ(html(),
            "<table><th>Bestand</th><th></th></table>"
            "<table><th>Bestand</th><th></th></table>"
            "<table><th>Totalt</th><th></th></table>");
  // The document, which may name people, stays out of the log.
  EXPECT_THAT(log.Lines(), testing::Contains("DEBUG OUT DocumentViewModelJSON: donework.pdf"));
  // The language is taken up at the next request: the same route on the same app now gives the
  // English heading.
  language::SetCurrent("en");
  EXPECT_THAT(html(), HasSubstr("<th>Totals</th>"));
}

TEST_F(ScreensTest, TheInstructionCarriesTheJobsFileAndIsSignedOnlyWhileTheJobIsOpen) {
  const auto missing = ViewModel(app_, table_, Route(To("instruction", "instr")), "");
  EXPECT_THAT(missing.Failure, ::testing::StartsWith("Innlasting av fil feilet. "));
  // The first two bytes are chosen for their base64 form: fb ff 25 becomes +/8l, which holds both
  // characters that differ between the standard and the URL alphabet. The title below shows that
  // the standard one is used and that the text passes through the template unescaped.
  ASSERT_OK(appattachments::CreateAttachment_PBAttachmentSlim(app_, kJobs, kJobId, "instruks",
                                                              "pdf", "\xfb\xff%PDF"));
  const Value open = Screen(To("instruction", "instr"));
  EXPECT_EQ(open.Get("title").AsText(), "instruks.pdf +/8lUERG Started");
  EXPECT_EQ(open.Get("instruction").Get("intent").Get("name").AsText(), "sign");
  app_.Put(kReports, kReportId, {{"workStatus", "Completed"}});
  // Put stores the record directly, so a status cached by the request above would still count as
  // the job's. Without this line the instruction could still be offered for signing.
  app_.env().jobWorkStatusCache.clear();
  const Value done = Screen(To("instruction", "instr"));
  EXPECT_TRUE(done.Get("instruction").Get("intent").IsNull());
}

TEST_F(ScreensTest, EachTapOnTheAssignmentScreenFlipsItsEntry) {
  {
    auto directory = app_.servers().auth().directory();
    // The signed-in user becomes an administrator of an organisation with one team and one member.
    // These are the two entries the screen is expected to list, the team first and with Lag:
    // before its name.
    directory->FindAccount(fixture::kContractor)->admin_for.push_back(fixture::kContractorOrgNum);
    auto& contractor = *directory->FindOrganisation(fixture::kContractorOrgNum);
    auto& team = *contractor.teams.add_teams();
    team.set_id(12);
    team.set_name("Tolv");
    auto& member = *contractor.members.add_members();
    member.set_uuid("m-1");
    member.set_firstname("Ada");
  }
  app_.Put(kReports, kReportId);
  const auto entries = [&] {
    return Screen(To("assignUser", "assignUser")).Get("assignUser").Get("users").AsList();
  };
  // Two rounds are needed to see both directions: what the first assigns, the second must take
  // away again. The entries are fetched anew in each round, because the action to perform comes
  // with the entry. Its arguments are already escaped and go to PerformAction as they are.
  for (int tap = 0; tap < 2; ++tap) {
    const ValueList before = entries();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].Get("name").AsText(), "Lag: Tolv");
    for (const Value& entry : before) {
      const std::string route = entry.Get("intent").Get("action").Get("arguments").AsText();
      ASSERT_OK(appactions::PerformAction(app_, table_, route, ""));
    }
    const ValueList after = entries();
    // Entries are compared by position, so this also relies on the screen keeping their order when
    // the assignments change.
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_NE(after[i].Get("assigned").AsBool(), before[i].Get("assigned").AsBool());
    }
  }
}

TEST_F(ScreensTest, UnknownAndBrokenRoutesFail) {
  EXPECT_EQ(ViewModel(app_, table_, Route(To("advancedGrid", "menu")), "").Failure,
            "Navigeringsfeil, ukjent stitype 'advancedGrid'");
  // Unlike the type above, map is a known type, but the default table of these tests has no screen
  // for it. The two cases have different messages.
  EXPECT_EQ(ViewModel(app_, table_, Route(To("map", "menu")), "").Failure,
            "not available: MapViewModelJSON");
  EXPECT_THAT(ViewModel(app_, table_, "proto/!!", "").Failure, HasSubstr("Navigasjonsfeil. "));
  EXPECT_EQ(ViewModel(app_, table_, Route(To("jobMenu", "nothing")), "")
                    .Failure.find("is not a menu view model") != std::string::npos,
            true);
  EXPECT_THAT(ViewModel(app_, table_, Route(To("instruction", "nothing")), "").Failure,
              HasSubstr("is not an instruction view model"));
  // A list whose job cannot be read says which screen failed, then why.
  for (const auto& [type, name, kind] :
       {std::tuple{"simpleList", "simple", "SimpleList"}, {"tabbedList", "counts", "TabbedList"}}) {
    EXPECT_THAT(ViewModel(app_, table_, Route(To(type, name, "UMNone", "job-9")), "").Failure,
                ::testing::StartsWith(Sprintf("unable to create view model %v. ", kind)));
  }
  vm::PBDestinationDetails stand;
  stand.set_viewmodelname("inventoryWithdrawStandProto");
  // Requests earlier in this test have made the fixture's job current. viewModelProto takes its
  // job from there, so without clearing it the stand screen would not report that the order is
  // missing.
  app_.env().currentJob.Clear();
  EXPECT_EQ(viewModelProto(app_, table_, stand).Failure, "current order not set");
  stand.set_viewmodelname("other");
  EXPECT_EQ(viewModelProto(app_, table_, stand).Failure, "unknown view model other");
}

TEST_F(ScreensTest, TheCountTabShowsEveryStandThatNeedsCounts) {
  // 15 decares need 3 counts; a long title is cut after a whole character.
  app_.Put(kStands, "stand-2",
           {{"_parentGlobalId", kJobId}, {"_type", "Planting"}, {"_title", "Bakkelsøn"}},
           fixture::Rectangle({0, 0}, 150, 100));
  app_.Put(kStands, kStandId,
           {{"_parentGlobalId", kJobId}, {"_type", "Planting"}, {"_title", "Bestand 7"}},
           fixture::Rectangle(fixture::kStandCorner, 100, 100));
  // The stand is found through _geomGlobalId, and its own title heads the section. The text old in
  // the record does not show up as a heading.
  app_.Put(kCounts, "count-1",
           {{"_parentGlobalId", kJobId},
            {"_geomGlobalId", kStandId},
            {"bestand_str", "old"},
            {"count", 7}});
  // This count names no stand, so it ends up in the section for unknown stands, although its
  // bestand_str has a text.
  app_.Put(kCounts, "count-2", {{"_parentGlobalId", kJobId}, {"bestand_str", "x"}, {"count", 3}});
  app_.Put(kCounts, "count-3",
           {{"_parentGlobalId", kJobId}, {"_geomGlobalId", kStandId}, {"count", 10}});
  const Value screen = Screen(To("tabbedList", "counts"));
  const Value& tab = screen.Get("tabbedList").Get("tabs").AsList()[0];
  EXPECT_EQ(tab.Get("tabName").AsText(), "Tellinger (3)");
  const auto& sections = tab.Get("sections").AsList();
  ASSERT_EQ(sections.size(), 3u);
  // The limit is 8 bytes, as the ten digits below show. The letter ø takes bytes 8 and 9 of
  // Bakkelsøn, so a cut at 8 would split it, and the title ends after 7. The section is there
  // although the stand has no counts, so that the user sees what remains to be done.
  EXPECT_EQ(sections[0].Get("title").AsText(), "Bakkels, 0/3 tellinger");
  EXPECT_TRUE(sections[0].Get("items").AsList().empty());
  EXPECT_EQ(sections[1].Get("title").AsText(), "Bestand 7, 2/2 tellinger OK");
  // Sorted by the text of the count, descending.
  EXPECT_EQ(sections[1].Get("items").AsList()[0].Get("title").AsText().substr(0, 2), "7 ");
  EXPECT_EQ(sections[2].Get("title").AsText(), "Ukjent tiltak/bestand");

  EXPECT_EQ(formatSectionTitle("1234567890", std::nullopt, true), "12345678");
  // A title such as Bestand nord 12 is longer than 8 bytes and still kept whole. The function
  // leaves some words wrapped in TR(...), while the section title that came through ViewModel
  // above reads plainly tellinger OK.
  EXPECT_EQ(formatSectionTitle("Bestand nord 12", {{.NumCountsRequired = 0}}, true),
            "Bestand nord 12, TR(ingen tellinger kreves)");
  EXPECT_EQ(formatSectionTitle("ab", {{.NumCountsRequired = 3, .NumCountsPerformed = 4}}, true),
            "ab, 4/3 TR(tellinger OK)");
  // With the last argument false the title stands alone, even when counts are given.
  EXPECT_EQ(formatSectionTitle("zzz_x", {{.NumCountsRequired = 3, .NumCountsPerformed = 1}}, false),
            "zzz_x");

  const Value simple = Screen(To("simpleList", "simple"));
  std::vector<std::string> order;
  for (const Value& item : simple.Get("simpleList").Get("items").AsList()) {
    order.push_back(item.Get("title").AsText());
  }
  // A configured item is filled for the job, and sorts with the rest.
  EXPECT_EQ(order, (std::vector<std::string>{"7", "3", "10", "UM"}));
}

// The screen is filled for its job after the records have filled its items, and braces that a
// record's text holds are that text, not placeholders of the job's.
TEST_F(ScreensTest, BracesInTheTextsOfTheRecordsAreShownAsTyped) {
  // An unclosed tag is the harder case: a second pass over the finished screen would take it as
  // the start of a placeholder. The count below holds complete tags, which such a pass would
  // replace with the job's values.
  app_.Put(kStands, kStandId,
           {{"_parentGlobalId", kJobId}, {"_type", "Planting"}, {"_title", "Lia {{"}},
           fixture::Rectangle(fixture::kStandCorner, 100, 100));
  app_.Put(kCounts, "count-1",
           {{"_parentGlobalId", kJobId},
            {"_geomGlobalId", kStandId},
            {"count", 7},
            {"height_cleared_trees_Decimal2", "{{forestCompany}} {{_job_nr}}"}});
  const Value simple = Screen(To("simpleList", "simple"));
  std::vector<std::string> subtitles;
  for (const Value& item : simple.Get("simpleList").Get("items").AsList()) {
    subtitles.push_back(item.Get("subTitle").AsText());
  }
  EXPECT_THAT(subtitles, ::testing::Contains("{{forestCompany}} {{_job_nr}}"));

  const Value screen = Screen(To("tabbedList", "counts"));
  const auto& sections = screen.Get("tabbedList").Get("tabs").AsList().at(0).Get("sections");
  ASSERT_EQ(sections.AsList().size(), 1u);
  EXPECT_EQ(sections.AsList()[0].Get("title").AsText(), "Lia {{, 1/2 tellinger");
  EXPECT_THAT(sections.AsList()[0].Get("items").AsList().at(0).Get("title").AsText(),
              HasSubstr("{{forestCompany}} {{_job_nr}}"));
}

// A section of a stand is keyed by its title and its id; a "|" in the title is part of the title.
TEST_F(ScreensTest, AStandWhoseTitleHoldsTheKeysSeparatorKeepsItsTitleAndCounts) {
  app_.Put(kStands, kStandId,
           {{"_parentGlobalId", kJobId}, {"_type", "Planting"}, {"_title", "Lia | 2"}},
           fixture::Rectangle(fixture::kStandCorner, 100, 100));
  app_.Put(kStands, "stand-2",
           {{"_parentGlobalId", kJobId}, {"_type", "Planting"}, {"_title", "Ås|3"}},
           fixture::Rectangle({0, 0}, 150, 100));
  app_.Put(kCounts, "count-1",
           {{"_parentGlobalId", kJobId}, {"_geomGlobalId", kStandId}, {"count", 7}});
  const Value screen = Screen(To("tabbedList", "counts"));
  std::vector<std::string> titles;
  for (const Value& section :
       screen.Get("tabbedList").Get("tabs").AsList().at(0).Get("sections").AsList()) {
    titles.push_back(section.Get("title").AsText());
  }
  // Splitting the key at the first separator would give Lia and Ås as titles and lose the stand's
  // id, and with it the counts. Both titles are within 8 bytes, so none of this comes from
  // shortening.
  EXPECT_THAT(titles, ::testing::ElementsAre("Lia | 2, 1/2 tellinger", "Ås|3, 0/3 tellinger"));
}

// An item whose configuration does not give a document is named by its size, as it holds what the
// records hold.
TEST_F(ScreensTest, AnItemThatCannotBeRoutedKeepsTheRecordsTextsOutOfTheErrorAndTheLog) {
  app_.Put(kCounts, "count-1",
           {{"_parentGlobalId", kJobId},
            {"count", 7},
            {"height_cleared_trees_Decimal2", "Kari Nordmann"}});
  const fixture::LogCapture log;
  const std::string failure =
      ViewModel(app_, table_, Route(To("simpleList", "broken")), "").Failure;
  EXPECT_THAT(failure, HasSubstr("unable to routify <"));
  EXPECT_THAT(failure, Not(HasSubstr("Kari")));
  EXPECT_THAT(ViewModel(app_, table_, Route(To("tabbedList", "brokenTabs")), "").Failure,
              Not(HasSubstr("Kari")));
  // The log must be shown to mention the broken item first. The check that the record's text is
  // absent would also pass on an empty log.
  EXPECT_THAT(log.Text(), HasSubstr("Skipping item due to error: unable to routify <"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("Kari")));
}

TEST_F(ScreensTest, TheUsersNameInTheDefaultsOfARouteStaysOutOfTheLogAndTheFailure) {
  const fixture::LogCapture log;
  // The pairs mix view models that fit their type with some that do not, such as a simple list
  // asked for as tabs, so that both the normal path and the error texts are covered.
  for (const auto& [type, name] : {std::pair{"simpleList", "simple"},
                                   {"tabbedList", "counts"},
                                   {"tabbedList", "simple"},
                                   {"jobMenu", "simple"},
                                   {"document", "report"}}) {
    appdoc::Destination list = To(type, name);
    list.NewFeatureDefaults = {{{"_modifiedByName", "Ingeborgsdatter"}}};
    EXPECT_THAT(ViewModel(app_, table_, Route(list), "").Failure,
                Not(HasSubstr("Ingeborgsdatter")));
  }
  EXPECT_THAT(log.Text(), HasSubstr("DEBUG tabbedListViewModel"));
  EXPECT_THAT(log.Text(), HasSubstr("DEBUG IN  DocumentViewModelJSON"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("Ingeborgsdatter")));
}

TEST_F(ScreensTest, ReportProtoGivesANewRecordItsDefaults) {
  app_.SetPosition(fixture::kInsideStand);
  appdoc::Destination count = To("report", "report", kCounts, "count-9");
  count.Flags = {{"gpslocation", "attachments"}};
  count.ParentGlobalID = kJobId;
  count.NewFeatureDefaults = {{{"bestand_str", "forhånd"}}};
  // ReportProto is called directly here and no screen has been opened first, so the test sets the
  // current job itself.
  app_.env().currentJob.Set({.Collection = kJobs, .SubCollection = kStands, .GlobalID = kJobId});
  const results::PBByteResult made = ReportProto(app_, Route(count));
  ASSERT_EQ(made.Failure, "");
  ASSERT_OK_AND_ASSIGN(const pb::PBFeature feature, wire::Decode<pb::PBFeature>(made.Bytes));
  const std::string values = DebugStruct(feature.values());
  // The value given in the destination is kept, and the job and the stand are added beside it. The
  // stand comes from the position set at the start, as the destination does not name one.
  EXPECT_THAT(values, HasSubstr("forhånd"));
  EXPECT_THAT(values, HasSubstr(kJobId));
  EXPECT_THAT(values, HasSubstr(kStandId));  // The stand the user stands in.
  EXPECT_FALSE(feature.geometry().geom().empty());
  EXPECT_TRUE(feature.has_attachments());
  EXPECT_TRUE(feature.attachments().cancreate());

  app_.Put(kReports, kReportId, {{"workStatus", "Started"}});
  ASSERT_OK(appattachments::CreateAttachment_PBAttachmentSlim(app_, kReports, kReportId, "bilde",
                                                              "jpg", "jpeg"));
  appdoc::Destination stored = To("report", "report", kReports, kReportId);
  stored.Flags = {{"attachments"}};
  ASSERT_OK_AND_ASSIGN(const pb::PBFeature report,
                       wire::Decode<pb::PBFeature>(ReportProto(app_, Route(stored)).Bytes));
  ASSERT_EQ(report.attachments().slimattachments_size(), 1);
  EXPECT_EQ(report.attachments().slimattachments(0).filename(), "bilde.jpg");
  EXPECT_EQ(report.attachments().parentfeatureid(), kReportId);

  // An id that is not stored is no error: the answer is a blank record marked as not yet saved.
  // This must come before the job is completed below, after which a new record is refused.
  appdoc::Destination blank = To("report", "report", kReports, "none");
  blank.Flags = {{"readonly"}};
  ASSERT_OK_AND_ASSIGN(const pb::PBFeature unsaved,
                       wire::Decode<pb::PBFeature>(ReportProto(app_, Route(blank)).Bytes));
  EXPECT_TRUE(unsaved.editconfig().objectnotyetpersisted());
  EXPECT_FALSE(unsaved.editconfig().caneditattributes());

  app_.Put(kReports, kReportId, {{"workStatus", "Completed"}});
  // As in the instruction test, the cached status must go, since Put has changed the record
  // directly.
  app_.env().jobWorkStatusCache.clear();
  EXPECT_EQ(ReportProto(app_, Route(To("report", "report", kCounts, "count-10"))).Failure,
            "Kan ikke opprette ny registrering på fullført oppdrag");
}

TEST_F(ScreensTest, TheUsersNameInANewRecordsDefaultsStaysOutOfTheLog) {
  const fixture::LogCapture log;
  // As the plant store's add button names who registers.
  appdoc::Destination count = To("report", "report", kReports, "");
  count.NewFeatureDefaults = {{{"_modifiedByName", "Ingeborgsdatter"}}};
  const Value screen = Screen(count);
  // The name has to reach the host's form, as it is part of the new record. It is kept out of the
  // log, not out of the answer. Being plain letters, it is found without unescaping the arguments.
  EXPECT_THAT(screen.Get("report").Get("protoArguments").AsText(), HasSubstr("Ingeborgsdatter"));
  count.GlobalID = "report-9";
  EXPECT_EQ(ReportProto(app_, Route(count)).Failure, "");
  // The same route now fails for lack of a login, so the log is checked for the failing path as
  // well as for the successful one above.
  app_.env().clearLoggedInRuntimeState();
  EXPECT_NE(ReportProto(app_, Route(count)).Failure, "");
  EXPECT_THAT(log.Text(), HasSubstr("IN ReportProto"));
  EXPECT_THAT(log.Text(), HasSubstr("IN  ReportViewModelJSON"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("Ingeborgsdatter")));
}

// A jobs list built ahead of time answers the next request for it, unless that request is not the
// one it was built for: one that sends the list's fetch text, or one that comes after the jobs
// have changed.
TEST_F(ScreensTest, AJobsListBuiltAheadOfTimeAnswersOnlyTheRequestItWasBuiltFor) {
  rendering::ScreenTable table;
  std::vector<std::string> built;
  // Stands in for the real builder and numbers its calls, so a title tells which build answered.
  // The argument is recorded to show what the list was built with.
  table.jobsListViewModel = [&](const appstate::Snapshot&, const appdoc::Route&,
                                std::string_view argument) -> Result<appdoc::ViewModel> {
    built.emplace_back(argument);
    return appdoc::ViewModel{.Name = "jobs", .Title = Sprint("built ", built.size())};
  };
  const auto prime = [&] {
    ASSERT_OK(appactions::primeJobsListRefreshState(
        app_, table, {{.TargetType = "jobsList", .ViewModelName = "jobs"}}));
  };
  const std::string route = Route(To("jobsList", "jobs"));
  const auto title = [&](std::string_view argument) {
    const results::PBByteResult result = ViewModel(app_, table, route, argument);
    EXPECT_EQ(result.Failure, "");
    return ParseJson(result.Bytes).value_or(Value()).Get("title").AsText();
  };

  prime();
  // Build 1 was made by prime, and an argument of just a blank counts as no search, so it is used.
  // It is used once: the next request makes build 2.
  EXPECT_EQ(title(" "), "built 1");
  EXPECT_EQ(title(""), "built 2");

  // The list primed without a search is spent on the request that sends one.
  prime();
  // The third build was made by prime without a search and does not fit. It is dropped rather than
  // kept, so the request without a search that follows needs build 5 and does not get build 3.
  EXPECT_EQ(title("1002"), "built 4");
  EXPECT_EQ(title(""), "built 5");

  // Sync or an action that changes the jobs empties the candidate lists.
  prime();
  app_.env().jobsListCaches.clearJobsListCandidateCache();
  EXPECT_EQ(title(""), "built 7");
  EXPECT_THAT(built, ::testing::ElementsAre("", "", "", "1002", "", "", ""));
}

TEST_F(ScreensTest, AnyRouteGivesAFailureOrAScreenAndWritesNothing) {
  for (const bool logged_in : {true, false}) {
    // The logged-out round has to be the second, as the login is not restored.
    if (!logged_in) app_.env().clearLoggedInRuntimeState();
    // The fixed seed, set anew in each round, gives both rounds the same 60 strings of 0 to 49
    // arbitrary bytes, so a failure can be repeated.
    std::mt19937 random(11);
    std::vector<std::string> routes = {"",
                                       "%",
                                       "proto/",
                                       "x/proto",
                                       "{}",
                                       "null",
                                       "%7B%7D",
                                       Route(To("tabbedList", "counts", "", "")),
                                       Route(To("report", "report", "", ""))};
    for (int i = 0; i < 60; ++i) {
      std::string bytes(random() % 50, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      routes.push_back(bytes);
    }
    for (const std::string& route : routes) {
      // The last two of the listed routes are well formed and name a real view model, but they
      // have no job, and none is current. They must fail like the garbage does.
      EXPECT_NE(ViewModel(app_, table_, route, route).Failure, "") << route;
      EXPECT_NE(ReportProto(app_, route).Failure, "") << route;
    }
  }
  // Checked after both rounds: no request may have left a local change waiting to be sent.
  EXPECT_TRUE(app_.dbs().PendingLocalChangeCollections().value().empty());
}

}  // namespace
}  // namespace ovra::screens

namespace ovra::screens {
namespace {

TEST(ReportDefaults, ATypedEndReportIsItsOwnParentAndNothingEmptyIsAdded) {
  using Defaults = std::map<std::string, std::string>;
  struct Case {
    const char* collection;
    appdoc::Destination destination;
    Defaults expected;
  };
  const appdoc::Destination measure{.SubCollection = kStands, .GlobalID = "g"};
  // A typed end report without a given parent gets its own id, g, as parent. The plain end report
  // and the counts, whose name ends in Telling, do not. A given parent p goes before the own id,
  // and a parent already among the defaults is left alone. In the last case there is nothing to
  // add, and no empty entries appear.
  const Case cases[] = {
      {"UMSluttrapportPlanting", measure, {{"_parentGlobalId", "g"}, {"_subCollection", kStands}}},
      {"UMSluttrapport", measure, {{"_subCollection", kStands}}},
      {"UMSluttrapportPlantingTelling", measure, {{"_subCollection", kStands}}},
      {"UMSluttrapportPlanting",
       {.GlobalID = "g", .ParentGlobalID = "p"},
       {{"_parentGlobalId", "p"}}},
      {"UMSluttrapportPlanting",
       {.SubCollection = kStands,
        .GlobalID = "g",
        .NewFeatureDefaults = Defaults{{"_parentGlobalId", "kept"}}},
       {{"_parentGlobalId", "kept"}, {"_subCollection", kStands}}},
      {"UMSluttrapport", {.GlobalID = "g"}, {}},
  };
  for (const Case& c : cases) {
    // The function writes through the pointer, so it gets a copy and the table of cases stays
    // constant.
    appdoc::Destination destination = c.destination;
    ensureReportNewFeatureParentDefaults(&destination, c.collection);
    EXPECT_EQ(destination.NewFeatureDefaults, c.expected) << c.collection;
  }
  ensureReportNewFeatureParentDefaults(nullptr, "UMSluttrapport");
}

}  // namespace
}  // namespace ovra::screens
