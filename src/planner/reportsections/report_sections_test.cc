/*
 * Checks the reports against forms that each test publishes itself through ContractFormsTest. Some
 * tests build values and call createReportSection directly, to pin down which rows appear and with
 * what answers. Others store features under an order and go through the functions that look them
 * up by head id. The last one covers the field controls and the pre-notice, which share the same
 * fixture.
 */
#include "planner/reportsections/report_sections.h"

#include <gmock/gmock.h>

#include "planner/reportsections/field_control.h"
#include "planner/reportsections/reportsections_test.h"

namespace ovra::planner {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Answers by question, in the order of the rows.
std::vector<std::pair<std::string, std::string>> Answers(const ReportSection& section) {
  std::vector<std::pair<std::string, std::string>> answers;
  for (const ReportRow& row : section.Rows) answers.emplace_back(row.Question, row.Answer);
  return answers;
}

// A piece of JSON without outer braces, because FormLayer joins it to the field's other properties
// with a comma. It shows a field only while "show" equals 1.
constexpr char kShowIfOne[] =
    R"("logic": {"visibleIf": {"field": {"otherFieldName": "show", "operator": "==",
       "otherFieldIntValue": 1}}})";

class ReportSectionTest : public ContractFormsTest {
 protected:
  // Each field stands for one branch of the row code: a yes/no number, a count, a text with notes,
  // a multiple choice, a name on the KV list and a field with a visibility rule. "show" has
  // section 0, so it steers "hidden" without ever giving a row.
  std::vector<FormField> Fields() {
    return {{"ok_Boolean", "Integer", "Godkjent", 1},
            {"count", "Integer", "Antall", 1},
            {"answer", "String", "Svar", 1, R"("notes": "Se vedlegg")"},
            {"choices", "String", "Valg", 2, R"("domain": {"multipleChoiceSeparator": "|"})"},
            {"kantsone", "String", "Kantsone", 2},
            {"hidden", "String", "Skjult", 2, kShowIfOne},
            {"show", "Integer", "Vis"}};
  }
  // No field belongs to section 3, which lets the tests see that an empty section is kept.
  featurelayer::FieldSections Sections() {
    return {{.Id = 1, .Title = "Drift"}, {.Id = 2, .Title = "Miljø"}, {.Id = 3, .Title = "Tom"}};
  }
  // The collection's form must have been published first, since the attributes are turned into
  // values by that collection's own fields.
  FeatureReport Report(std::string_view collection, const ValueMap& attributes) {
    const auto col = app_.app().dbs().GetSyncDb(collection).value()->db().GetTheCollection();
    return createReportSection(env(), state(), fixture::ValuesOf(**col, attributes), **col);
  }
};

// The first case fills every field and the second gives each a value that must not show.
// "Kantsone" appears in the first because the collection's name does not begin with "KV", so the
// list of hidden fields does not apply.
TEST_F(ReportSectionTest, RowsFollowTheFormAndLeaveOutWhatIsNotShown) {
  Form(kHarvest, Fields(), Sections());
  struct Case {
    ValueMap attributes;
    std::vector<std::pair<std::string, std::string>> first, second;
  };
  for (const Case& c : std::vector<Case>{
           {{{"ok_Boolean", int64_t{1}},
             {"count", int64_t{7}},
             {"answer", "Godt"},
             {"choices", "Gran|Furu"},
             {"kantsone", "Ja"},
             {"hidden", "Sett"},
             {"show", int64_t{1}}},
            {{"Godkjent", "Ja"}, {"Antall", "7"}, {"Svar", "Godt"}},
            {{"Valg", "Gran, Furu"}, {"Kantsone", "Ja"}, {"Skjult", "Sett"}}},
           // "Nei", a zero count, "NEI", an empty text and a field that its rule hides: no rows.
           {{{"ok_Boolean", int64_t{0}},
             {"count", int64_t{0}},
             {"answer", "NEI"},
             {"choices", ""},
             {"hidden", "Sett"},
             {"show", int64_t{0}}},
            {},
            {}},
       }) {
    const FeatureReport report = Report(kHarvest, c.attributes);
    ASSERT_EQ(report.Sections.size(), 3u);
    EXPECT_EQ(Answers(report.Sections[0]), c.first);
    EXPECT_EQ(Answers(report.Sections[1]), c.second);
    EXPECT_EQ(report.Sections[2].Title, "Tom");  // A section without fields stays.
    EXPECT_THAT(report.Sections[2].Rows, IsEmpty());
  }
  // With only "answer" given, the two number fields before it have nothing to show, so its row is
  // the first and only one in the section.
  const FeatureReport report = Report(kHarvest, {{"answer", "Godt"}});
  ASSERT_EQ(report.Sections[0].Rows.size(), 1u);
  const ReportRow& row = report.Sections[0].Rows[0];
  EXPECT_TRUE(row.ShowDetails);
  EXPECT_EQ(row.Details, "Se vedlegg");
  EXPECT_EQ(report.Values.at("answer_lower"), Value("godt"));  // Readied for templates.
}

// Only the prefix of the collection's name switches the rules. "Kantsone" is answered "Ja" and
// still left out, while "Godkjent" stays with "Nei". "Antall" and "Valg" are never given, yet they
// have rows with empty answers.
TEST_F(ReportSectionTest, TheKvCompanyKeepsEmptyAndNoAnswersButHidesItsOwnFields) {
  Form("KVPTommerdrift", Fields(), Sections());
  const FeatureReport report =
      Report("KVPTommerdrift", {{"ok_Boolean", int64_t{0}}, {"answer", ""}, {"kantsone", "Ja"}});
  ASSERT_EQ(report.Sections.size(), 3u);
  EXPECT_THAT(Answers(report.Sections[0]),
              ElementsAre(std::pair<std::string, std::string>{"Godkjent", "Nei"},
                          std::pair<std::string, std::string>{"Antall", ""},
                          std::pair<std::string, std::string>{"Svar", ""}));
  // "Skjult" is hidden by its rule.
  EXPECT_THAT(Answers(report.Sections[1]),
              ElementsAre(std::pair<std::string, std::string>{"Valg", ""}));
}

// A row from the server may hold a field twice. The form shows and edits the first entry, so the
// report answers with that one, and with none when it is left out, never with a later one.
TEST_F(ReportSectionTest, OnlyTheFirstEntryOfAFieldIsReported) {
  Form(kHarvest, Fields(), Sections());
  const auto col = app_.app().dbs().GetSyncDb(kHarvest).value()->db().GetTheCollection();
  struct Case {
    ValueMap first;  // The feature's own entries; each is then repeated with another value.
    std::vector<std::pair<std::string, std::string>> rows;
  };
  for (const Case& c : std::vector<Case>{
           {{{"ok_Boolean", int64_t{0}}, {"count", int64_t{0}}, {"answer", "nei"}}, {}},
           {{{"ok_Boolean", int64_t{1}}, {"count", int64_t{7}}, {"answer", "Godt"}},
            {{"Godkjent", "Ja"}, {"Antall", "7"}, {"Svar", "Godt"}}},
       }) {
    pb::PBValues values = fixture::ValuesOf(**col, c.first);
    // These entries repeat the same fields and are appended after the first ones. In the first
    // case all the first entries are skipped, so a search that went on to the next entry would
    // wrongly report "Ja", "3" and "Dårlig".
    const pb::PBValues later = fixture::ValuesOf(
        **col, {{"ok_Boolean", int64_t{1}}, {"count", int64_t{3}}, {"answer", "Dårlig"}});
    for (const pb::PBValue& value : later.values()) *values.add_values() = value;
    const FeatureReport report = createReportSection(env(), state(), values, **col);
    ASSERT_EQ(report.Sections.size(), 3u);
    EXPECT_EQ(Answers(report.Sections[0]), c.rows);
  }
}

// A form without field ids has the collection number its fields, and the values are kept by those
// numbers, while in the form every field says 0.
TEST_F(ReportSectionTest, AFormWithoutFieldIdsAnswersEachFieldWithItsOwnValue) {
  featurelayer::FeatureLayerInfo layer = FormLayer(kHarvest, Fields(), Sections());
  // The ids are cleared before publishing, so that the collection has to number the fields while
  // the form it hands out still says 0.
  for (featurelayer::Field& field : layer.Fields) field.FieldId = 0;
  Publish(kHarvest, layer);
  const auto col = app_.app().dbs().GetSyncDb(kHarvest).value()->db().GetTheCollection();
  // Guards the test itself: if both fields had the same number, the answers below would prove
  // nothing about reading each by its own id.
  ASSERT_NE((*col)->FieldForName("answer")->fieldid(), (*col)->FieldForName("count")->fieldid());
  const FeatureReport report =
      Report(kHarvest, {{"ok_Boolean", int64_t{1}}, {"count", int64_t{7}}, {"answer", "Godt"}});
  ASSERT_EQ(report.Sections.size(), 3u);
  EXPECT_THAT(Answers(report.Sections[0]),
              ElementsAre(std::pair<std::string, std::string>{"Godkjent", "Ja"},
                          std::pair<std::string, std::string>{"Antall", "7"},
                          std::pair<std::string, std::string>{"Svar", "Godt"}));
  ASSERT_EQ(report.Sections[0].Rows.size(), 3u);
  // The row carries the number that the collection gave, not the 0 from the form.
  EXPECT_EQ(report.Sections[0].Rows[2].FieldID, (*col)->FieldForName("answer")->fieldid());
  // Details are left out for the field whose resolved id is 2, so this also relies on "answer"
  // getting another number.
  EXPECT_TRUE(report.Sections[0].Rows[2].ShowDetails);
}

// Order h-1 has two harvest areas and two environment features, and h-2 has one area that must not
// leak into the first order's report. Order h-404 has nothing stored and must give empty results.
TEST_F(ReportSectionTest, OrdersReportTheirHarvestAreasAndFirstEnvironmentFeature) {
  Form(kHarvest, Fields(), Sections());
  Form(kEnvironment, Fields(), Sections());
  Put(kHarvest, "a-1", {{"_headId", "h-1"}, {"answer", "Første"}});
  Put(kHarvest, "a-2", {{"_headId", "h-1"}, {"answer", "Andre"}});
  Put(kHarvest, "a-3", {{"_headId", "h-2"}, {"answer", "Annen ordre"}});
  Put(kEnvironment, "m-1", {{"_headId", "h-1"}, {"answer", "Miljø 1"}});
  Put(kEnvironment, "m-2", {{"_headId", "h-1"}, {"answer", "Miljø 2"}});

  const ValueList harvest = createTommerdriftSections(env(), state(), "h-1");
  ASSERT_EQ(harvest.size(), 2u);
  std::vector<std::string> answers;
  for (const Value& action : harvest) {
    // All three sections come along, those without rows too.
    EXPECT_EQ(action.Get("sections").AsList().size(), 3u);
    // "answer" is the first row of the first section here, because the yes/no field and the count
    // before it are not filled in.
    answers.push_back(
        action.Get("sections").AsList()[0].Get("rows").AsList()[0].Get("answer").AsText());
  }
  // The order of the areas is left open, as the harvest report does not sort them.
  EXPECT_THAT(answers, ::testing::UnorderedElementsAre("Første", "Andre"));
  EXPECT_THAT(createTommerdriftSections(env(), state(), "h-404"), IsEmpty());

  const FeatureReportMaps environment = createMiljoSectionsMaps(env(), state(), "h-1");
  ASSERT_EQ(environment.Sections.size(), 3u);
  // Compares the value with its own text wrapped again, which holds only when it is stored as
  // plain text.
  EXPECT_EQ(environment.Values.at("answer"), Value(environment.Values.at("answer").AsText()));
  EXPECT_EQ(environment.Values.at("answer"), Value("Miljø 1"));  // The first feature only.
  EXPECT_EQ(environment.Sections[0].Get("rows").AsList()[0].Get("answer"),
            environment.Values.at("answer"));
  EXPECT_THAT(createMiljoSectionsMaps(env(), state(), "h-404").Sections, IsEmpty());
}

// The fields still name sections 1 and 2, but the form lists none. The report then has no
// sections, and the area is dropped although its feature exists.
TEST_F(ReportSectionTest, AFormWithoutSectionsReportsNoHarvestArea) {
  Form(kHarvest, Fields());
  Put(kHarvest, "a-1", {{"_headId", "h-1"}, {"answer", "Godt"}});
  EXPECT_THAT(createTommerdriftSections(env(), state(), "h-1"), IsEmpty());
}

TEST_F(ReportSectionTest, FieldControlsAndPreNotice) {
  Form(kControlDuring, {{"status", "String", "Status", 1}}, {{.Id = 1, .Title = "Kontroll"}});
  Form(kControlAfter, {{"status", "String", "Status", 1}}, {{.Id = 1, .Title = "Kontroll"}});
  Form(kPreNotice, {{"varslet_Boolean", "Integer", "Varslet"}});
  // Controls and pre-notices are stored under the order's id itself, unlike the harvest areas,
  // which have ids of their own and point to the order through "_headId".
  Put(kControlDuring, "h-1", {{"status", "Under drift"}});
  Put(kControlAfter, "h-1", {{"status", "Avsluttet"}});
  Put(kPreNotice, "h-1", {{"varslet_Boolean", int64_t{1}}});

  EXPECT_EQ(fieldControlCollection(state(), "Drift"), kControlDuring);
  EXPECT_EQ(fieldControlCollection(state(), "drift"), kControlAfter);  // Exact, else after.
  EXPECT_TRUE(isFieldControlCollection(state(), kControlAfter));
  EXPECT_FALSE(isFieldControlCollection(state(), kHarvest));

  // The report is a list of rows with "name" and "value". When no row is called "status" the
  // helper gives "none", so the comparison fails with a readable text.
  const auto status = [](const std::vector<ValueMap>& rows) {
    for (const ValueMap& row : rows) {
      if (row.at("name") == Value("status")) return row.at("value").AsText();
    }
    return std::string("none");
  };
  const auto during = fieldControlReportMap(env(), state(), "h-1", "Drift");
  ASSERT_TRUE(during);
  EXPECT_EQ(status(*during), "Under drift");
  EXPECT_EQ(status(*fieldControlReportMap(env(), state(), "h-1", "drift")), "Avsluttet");
  // Nothing is stored for h-2, so the result is empty.
  EXPECT_FALSE(fieldControlReportMap(env(), state(), "h-2", "Drift"));

  // Two things are checked in turn: that the call did not fail, and then that there is a notice.
  // The stored 1 comes out as "Ja".
  ASSERT_OK_AND_ASSIGN(const auto notice, foreVarReportMap(env(), state(), "h-1"));
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->at("varslet_Boolean"), Value("Ja"));
  // An order without a pre-notice is not an error; the call succeeds and holds nothing.
  ASSERT_OK_AND_ASSIGN(const auto none, foreVarReportMap(env(), state(), "h-2"));
  EXPECT_FALSE(none);
}

}  // namespace
}  // namespace ovra::planner
