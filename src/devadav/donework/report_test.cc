/*
 * Tests the done-work report against a fixture app whose configuration and template come from test
 * servers. The fixture stores two stands' done work under one job and a third under another, so
 * that totals and job separation can both be checked. One group of tests calls buildTables
 * directly and compares cells, the other goes through CreateReport and looks at the HTML or at
 * text taken out of the PDF.
 */
#include "devadav/donework/report.h"

#include <gmock/gmock.h>

#include "base/language/language.h"
#include "base/settings/settings.h"
#include "devadav/jobs/company.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"

namespace ovra::donework {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using fixture::kStands;
using fixture::Rectangle;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kDoneWork[] = "UMDoneWork";

// Each test gets a new fixture and so its own app, with the template, configuration and done work
// below already in place.
class ReportTest : public testing::Test {
 protected:
  ReportTest() {
    // The template writes out each header and cell in plain tags, so the tests can look for exact
    // pieces of HTML. It carries the script tag that CreateReport has to remove.
    app_.servers().config().Put("donework.html",
                                R"(<html><script id="template" type="text/template">
<h1>{{title}}</h1>{{#tables}}<table><tr>{{#headers}}<th>{{name}}</th>{{/headers}}</tr>
{{#rows}}<tr>{{#.}}<td>{{.}}</td>{{/.}}</tr>{{/rows}}</table>{{/tables}}</script></html>)");
    // "plants" asks for both a sum and a mean, to show that one value reaches two totals.
    // "nothing" is totalled but not listed among the fields, so it never gets a value; the ratio
    // "z" divides by it and must disappear. The only %s is the address of the server that holds
    // the template.
    app_.servers().PutOrgConfig("UM", Sprintf(R"({"doneWorkReport": {
        "reportTitleNo": "Utført arbeid", "reportTitleEn": "Work done",
        "sectionTitleKeyNO": "Bestand", "sectionTitleKeyEN": "Stand",
        "sectionTitleField": "bestand_str",
        "fields": [{"fieldName": "plants"}],
        "sectionSums": [{"TitleNO": "Planter x 2", "TitleEN": "Plants x 2",
                         "factorField1": "plants", "factorField2": "two",
                         "sumInTotalTable": true}],
        "reportSumFields": [
            {"fieldName": "plants", "aggregate": true, "average": true},
            {"fieldName": "nothing", "average": true},
            {"fieldName": "r", "aliasNo": "Forhold", "aliasEn": "Ratio",
             "numeratorNo": "Planter x 2", "numeratorEn": "Plants x 2",
             "denominatorNo": "plants", "denominatorEn": "plants"},
            {"fieldName": "z", "aliasNo": "Null", "aliasEn": "Zero",
             "numeratorNo": "plants", "numeratorEn": "plants",
             "denominatorNo": "nothing", "denominatorEn": "nothing"}],
        "templateURL": "%s/donework.html"}})",
                                              app_.servers().config().url()));
    // Only "plants" has an alias, so its rows are labelled "Planter" while "nothing" appears under
    // its own name.
    app_.Open(kDoneWork, {{"plants", "Integer", R"("alias": "Planter")"},
                          {"two", "Integer"},
                          {"nothing", "Integer"},
                          {"bestand_str"}});
    app_.AddJob();
    // The first job ends up with 300 plants here and 100 from the done work put last; job-2 has
    // 50, which must not show up in the first job's totals.
    AddStand(kJobId, "stand-2", "13", 300);
    app_.Put(kJobs, "job-2", {{"_job_nrs", "1002 (Planting)"}}, fixture::kInsideStand);
    AddStand("job-2", "stand-3", "44", 50);
    ValueMap done = OfJob(kJobId, 100);
    done.emplace("bestand_str", "12");
    app_.Put(kDoneWork, fixture::kStandId, std::move(done));
  }

  // Stores a stand and its done work under the same global id and with the same title. An empty
  // job gives done work that belongs to no job.
  void AddStand(const char* job, const char* stand, const char* title, int plants) {
    app_.Put(kStands, stand, {{"_parentGlobalId", job}, {"bestand_str", title}},
             Rectangle({0, 0}, 10, 10));
    ValueMap done = OfJob(job, plants);
    done.emplace("bestand_str", title);
    app_.Put(kDoneWork, stand, std::move(done));
  }

  // "two" is 2 throughout, so each section sum is twice the plants.
  static ValueMap OfJob(const char* job, int plants) {
    return {{"_parentGlobalId", job}, {"_subCollection", kStands}, {"plants", plants}, {"two", 2}};
  }

  DoneWorkReportRequest Request(std::string job = kJobId) const {
    return {.GlobalID = std::move(job), .Collection = kJobs, .SubCollection = kStands};
  }

  // Looks up the configuration by the stands' collection, as CreateReport does, so that
  // buildTables can be called without a template.
  Result<pb::ConfigDoneWorkReportConfig> jobs_config() const {
    ASSIGN_OR_RETURN(const auto config, jobs::orgConfig(app_, kStands));
    return config->doneworkreport();
  }

  fixture::App app_;
};

// Two stands give two tables and the totals a third. The sum is 300 + 100 = 400 and the mean 400 /
// 2 = 200; the products 600 and 200 add up to 800, and the ratio is 800 / 400 = 2.
TEST_F(ReportTest, OneTablePerStandThenTheTotals) {
  ASSERT_OK_AND_ASSIGN(const auto config, jobs_config());
  ASSERT_OK_AND_ASSIGN(const DoneWorkReportTables tables, buildTables(app_, Request(), config));
  ASSERT_EQ(tables.Tables.size(), 3u);
  EXPECT_EQ(tables.Title, "Utført arbeid");
  EXPECT_EQ(tables.Tables[0].Headers[0].Name, "Bestand");
  EXPECT_EQ(tables.Tables[0].Headers[0].Width, 80);
  const DoneWorkReportSection& totals = tables.Tables[2];
  EXPECT_EQ(totals.Headers[0].Name, "Totalt");
  // Both totals of "plants" get every value; the ratio reads the first; an empty mean shows
  // nothing, and a ratio over nothing is left out.
  const std::vector<std::vector<std::string>> expected = {{"Planter (sum)", "400"},
                                                          {"Planter (snitt)", "200"},
                                                          {"nothing (snitt)", ""},
                                                          {"Planter x 2 (sum)", "800"},
                                                          {"Forhold", "2"}};
  EXPECT_EQ(totals.Rows, expected);
  EXPECT_EQ(tables.Tables[0].Headers[1].Name, "13");
  EXPECT_EQ(tables.Tables[0].Rows[0], (std::vector<std::string>{"Planter", "300"}));
  EXPECT_EQ(tables.Tables[0].Rows[1], (std::vector<std::string>{"Planter x 2", "600"}));

  // The same configuration object serves both languages, as the choice is made while the tables
  // are built. The language is switched after the Norwegian checks, which would fail under "en".
  language::SetCurrent("en");
  ASSERT_OK_AND_ASSIGN(const DoneWorkReportTables english, buildTables(app_, Request(), config));
  EXPECT_EQ(english.Title, "Work done");
  EXPECT_EQ(english.Tables[2].Headers[0].Name, "Totals");
  EXPECT_EQ(english.Tables[2].Rows.back()[0], "Ratio");
}

TEST_F(ReportTest, ARequestWithoutAJobHasNoTables) {
  // A stand and its done work that no job has taken yet.
  AddStand("", "stand-4", "55", 70);
  ASSERT_OK_AND_ASSIGN(const auto config, jobs_config());
  // The done work just added has an empty parent id, the same as this request's. Without the early
  // return in buildTables it would be reported as this job's work.
  ASSERT_OK_AND_ASSIGN(const DoneWorkReportTables tables, buildTables(app_, Request(""), config));
  EXPECT_TRUE(tables.Tables.empty());
}

TEST_F(ReportTest, HtmlWithoutTheTemplateTag) {
  ASSERT_OK_AND_ASSIGN(const std::string html, CreateReport(app_, Request(), false));
  // Only the opening tag is checked for; the headings below show that the text inside it was
  // rendered.
  EXPECT_THAT(html, Not(HasSubstr("<script id=\"template\"")));
  EXPECT_THAT(html, HasSubstr("<h1>Utført arbeid</h1>"));
  EXPECT_THAT(html, HasSubstr("<th>Totalt</th>"));
  EXPECT_THAT(html, HasSubstr("<th>Bestand</th><th>13</th>"));

  // An app with no organisation configuration fails before any template is fetched, and the
  // message names the stands' collection.
  fixture::App unconfigured;
  EXPECT_THAT(CreateReport(unconfigured, Request(), false),
              FailsWith("done-work report not configured for UMPPlantingGeom"));
}

// Two jobs are printed one after the other, so a PDF reused from the first request would show up
// in the second.
TEST_F(ReportTest, EachJobGetsItsOwnPdf) {
  standin::PdfGenerator generator;
  // Points the settings at the test generator for as long as this object lives, so it has to stay
  // in scope for all the CreateReport calls.
  const ScopedSettings settings([&](Settings& s) { generator.Configure(s); });
  ASSERT_OK_AND_ASSIGN(const std::string first, CreateReport(app_, Request(), true));
  ASSERT_OK_AND_ASSIGN(const std::string second, CreateReport(app_, Request("job-2"), true));
  ASSERT_OK(standin::QpdfCheck(first));
  ASSERT_OK(standin::QpdfCheck(second));
  ASSERT_OK_AND_ASSIGN(const std::string first_text, standin::PdfToText(first));
  ASSERT_OK_AND_ASSIGN(const std::string second_text, standin::PdfToText(second));
  // "12" and "44" are stand titles, one from each job, and tell whose report the PDF holds.
  EXPECT_THAT(first_text, HasSubstr("12"));
  EXPECT_THAT(first_text, Not(HasSubstr("44")));
  EXPECT_THAT(second_text, HasSubstr("44"));
  // Both reports must have reached the generator; an answer served from a cache would leave the
  // number at 1.
  EXPECT_EQ(generator.server().Requests().size(), 2u);

  // Injected after the request count is checked. The failing status must come back as an error and
  // not as the bytes of a PDF.
  generator.Inject(standin::PdfFailure::kServerError);
  EXPECT_THAT(CreateReport(app_, Request(), true), FailsWith("got 500, expected 200"));
}

}  // namespace
}  // namespace ovra::donework
