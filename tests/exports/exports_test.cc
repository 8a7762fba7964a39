// The export-reports page through the C entry points: tables of the sync server's reports and of
// the synced end reports, files, and periods.
#include <gmock/gmock.h>

#include "base/oqtime/time.h"
#include "testing/check/check.h"
#include "testing/jobs_app/jobs_app.h"
#include "tests/jobs/jobs_host.h"

namespace ovra::fixture {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using Query = svc::ExportReportsQuery;

// Noon on 1 and 31 March 2024 in UTC: the same days in any European zone.
constexpr int64_t kStart = 1'709'294'400;
constexpr int64_t kEnd = 1'711'886'400;

// Builds a query over 1 to 31 March 2024. The period text serves the planting season report, while
// the dated reports go by the two dates. The id job-2 is part of the query, yet it does not narrow
// the end report table: a test below expects rows of job-1 there as well. It is looked for in the
// HTML file, as globalids=job-2.
Query Period(Query::ExportReportsReportType type, std::string period = "") {
  Query query;
  query.set_type(type);
  query.set_startdateasepochseconds(kStart);
  query.set_enddateasepochseconds(kEnd);
  query.set_periodvalue(std::move(period));
  query.add_includeglobalids("job-2");
  return query;
}

// Hands back the Result unopened, so a test can either take the table out of it or read the
// message of a refusal with ErrorOf.
Result<svc::TableResponse> Table(Host& host, Query query) {
  svc::ExportReportsTableRequest request;
  *request.mutable_query() = std::move(query);
  return host.Call<svc::TableResponse>("GetExportReportsTable", request);
}

// The file type is set on the request beside the query, so the same query can be asked for as
// Excel or as HTML.
Result<svc::ExportReportsFileResponse> File(Host& host, Query query, svc::ReportFileType type) {
  svc::ExportReportsFileRequest request;
  *request.mutable_query() = std::move(query);
  request.set_type(type);
  return host.Call<svc::ExportReportsFileResponse>("GetExportReportsFile", request);
}

// Collects the shown texts of one column from top to bottom, so a single ElementsAre checks the
// values and the row order together. The index counts from 0, and each row must have that cell,
// since the protobuf accessor has no way to report a missing one.
std::vector<std::string> Column(const svc::TableResponse& table, int index) {
  std::vector<std::string> texts;
  for (const svc::TableRow& row : table.rows()) texts.push_back(row.cells(index).pretty());
  return texts;
}

class ExportsTest : public JobsHostTest {
 protected:
  // The data is put in place before a test calls Run, so the app finds it when it starts. A test
  // that needs other data replaces it ahead of its own Run.
  ExportsTest() {
    auto& reports = servers_.sync().reports();
    // The dates are spread over the sections so that sorting has to mix them: L2 (20 March), E1
    // (10 March), H1 (2 March), then L1, whose date cannot be read. E1 alone carries a GlobalID.
    reports.SetTable("egenkontroll-allfields", R"({
        "hogst": {"title": "Hogst", "rows": [
          {"Ordrenummer": "H1", "DbCreated": "2024-03-02T08:00:00Z", "TotalAreal": 12.5}]},
        "lass": {"title": "Lass", "rows": [
          {"Ordrenummer": "L1", "DbCreated": "not a date"},
          {"Ordrenummer": "L2", "DbCreated": "2024-03-20T08:00:00Z"}]},
        "egenkontroll": {"title": "Egenkontroll", "rows": [
          {"Ordrenummer": "E1", "DbCreated": "2024-03-10T08:00:00Z", "GlobalID": "g-1"}]}})");
    // Severity 2 and case type 4 have texts under codedValues, severity 3 has none, and incident 8
    // lacks a case type. One table thereby covers a translated code, an untranslated one and an
    // absent one.
    reports.SetTable("incidents", R"({
        "incidents": {"rows": [
          {"ordernum": "7", "createddate": "2024-03-03T08:00:00Z", "severity": 2,
           "casetypecode": 4},
          {"ordernum": "8", "createddate": "2024-03-04T08:00:00Z", "severity": 3}]},
        "codedValues": {"SeverityCode": {"2": "Alvorlig"}, "CaseTypeCode": {"4": "Søl"}}})");
    reports.SetTable("planting-season-periods", R"({"periods": ["2024 / vår", "2023 / høst"]})");
    // The area comes as text and the plant count as a number, so the table has to cope with both
    // forms.
    reports.SetTable("planting-season", R"({"plantingSeason": {"rows": [
        {"forestOwnerName": "Åse Lien", "area": "3.456", "estimatedPlants": 1200}]}})");
    reports.SetDocument("egenkontroll-allfields", "PK excel");

    // job-1's end report was signed before the period and changed in it: it counts by its
    // signature. job-2's was signed in the period.
    servers_.PublishLayer("UMSluttrapport", {{"_firstSigned_Date", "Double"}, {"_parentGlobalId"}});
    // The signature is from 3 February 2024 and the change from 9 March. Were the change to
    // decide, job-1 would show up in the March table. This report has no _parentGlobalId: its job
    // and measure stand in its id.
    servers_.sync().Put(
        "UMSluttrapport", "job-1_UMPPlantingGeom",
        {{"_firstSigned_Date", 1'707'000'000.0}, {"_modified_Date", 1'710'000'000.0}});
    // Signed on 15 March 2024. The id sr-2 says nothing about the job, so the link has to come
    // from _parentGlobalId.
    servers_.sync().Put("UMSluttrapport", "sr-2",
                        {{"_parentGlobalId", "job-2"}, {"_firstSigned_Date", 1'710'500'000.0}});
  }
};

TEST_F(ExportsTest, TablesOfTheServersReports) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));

    ASSERT_OK_AND_ASSIGN(const svc::TableResponse control,
                         Table(host, Period(Query::Egenkontroll)));
    EXPECT_EQ(control.headers(0).label(), "Ordrenummer");
    // All three sections, newest first; the row without a date last.
    EXPECT_THAT(Column(control, 0), ElementsAre("L2", "E1", "H1", "L1"));
    // The last row is L1: its unreadable date becomes an empty cell instead of the text "not a
    // date", and the row itself is kept.
    EXPECT_EQ(control.rows(3).cells(1).pretty(), "");
    // Row 1 is E1, whose GlobalID from the report becomes the job id of the row.
    EXPECT_EQ(control.rows(1).jobid().globalid(), "g-1");

    ASSERT_OK_AND_ASSIGN(const svc::TableResponse incidents, Table(host, Period(Query::Incident)));
    EXPECT_THAT(Column(incidents, 0), ElementsAre("8", "7"));
    // Both columns follow the row order 8, 7. Incident 8 has no case type and gives an empty text,
    // and its severity 3, having no coded text, is shown as the bare number.
    EXPECT_THAT(Column(incidents, 6), ElementsAre("", "Søl"));
    EXPECT_THAT(Column(incidents, 7), ElementsAre("3", "Alvorlig"));

    ASSERT_OK_AND_ASSIGN(const svc::TableResponse season,
                         Table(host, Period(Query::PlantingSeason, "2024 / vår")));
    ASSERT_EQ(season.rows_size(), 1);
    EXPECT_EQ(season.rows(0).cells(0).pretty(), "Åse Lien");
    EXPECT_EQ(season.rows(0).cells(4).intcontent(), 1200);
    // The text "3.456" is read as a number and shown with two decimals.
    EXPECT_EQ(season.rows(0).cells(7).pretty(), "3.46");

    // The lambda is called on the spot, so the request can be filled in within the macro's
    // argument.
    ASSERT_OK_AND_ASSIGN(const auto periods, host.Call<svc::ExportReportsPeriodOptionsResponse>(
                                                 "GetExportReportsPeriodOptions", [] {
                                                   svc::ExportReportsPeriodOptionsRequest request;
                                                   request.set_type(Query::PlantingSeason);
                                                   return request;
                                                 }()));
    EXPECT_THAT(periods.periods(), ElementsAre("2024 / vår", "2023 / høst"));
    // Without a request the type keeps its default value. The answer is an empty list, not an
    // error, and the count below shows that the server was not asked.
    ASSERT_OK_AND_ASSIGN(const auto none, host.Call<svc::ExportReportsPeriodOptionsResponse>(
                                              "GetExportReportsPeriodOptions"));
    EXPECT_THAT(none.periods(), IsEmpty());
  }));
  // Each request named the organisation.
  for (const auto& request : servers_.sync().server().Requests("GET /reports/{report}")) {
    EXPECT_EQ(request.headers.Get("X-OrgNum"), kOwnerOrgNum) << request.url;
  }
  // Three tables and one list of periods make four requests.
  EXPECT_EQ(servers_.sync().server().RequestCount("GET /reports/{report}"), 4u);
}

// Job-2 counts by its signature of 15 March. Job-1 was signed on 3 February, so it stays out
// although its report was changed on 9 March.
TEST_F(ExportsTest, TheEndReportTableCountsEachJobByItsEndReportsDates) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK_AND_ASSIGN(const svc::TableResponse table, Table(host, Period(Query::Sluttrapport)));
    EXPECT_THAT(RowIds(table), ElementsAre("job-2/UMPPlantingGeom"));
    EXPECT_EQ(table.headers(0).label(), "Rapport sist redigert");
  }));
}

TEST_F(ExportsTest, AJobWithUndatedEndReportsCountsByItsCreation) {
  // Replaces the report from the constructor under the same id, now without dates, which leaves
  // the creation date of the job to decide.
  servers_.sync().Put("UMSluttrapport", "job-1_UMPPlantingGeom", {});
  ServerFeature job = TwoJobs().front();
  job.attributes["_created_Date"] = 1'710'000'000.0;  // 9 March 2024
  servers_.sync().Put(job.collection, job.global_id, job.attributes, job.geom);
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK_AND_ASSIGN(const svc::TableResponse table, Table(host, Period(Query::Sluttrapport)));
    // The creation date belongs to the job, so both measures of job-1 appear, including the
    // clearing, which has no end report here.
    EXPECT_THAT(RowIds(table),
                UnorderedElementsAre("job-1/UMPPlantingGeom", "job-1/UMPUngskogpleieGeom",
                                     "job-2/UMPPlantingGeom"));

    // Created after the period: left out.
    Query later = Period(Query::Sluttrapport);
    // The window runs from 1 to 31 January 2024, 60 and 30 days before 1 March. Job-1 was created
    // on 9 March and job-2 signed on 15 March, so neither falls inside.
    later.set_startdateasepochseconds(kStart - 86'400 * 60);
    later.set_enddateasepochseconds(kStart - 86'400 * 30);
    ASSERT_OK_AND_ASSIGN(const svc::TableResponse before, Table(host, later));
    EXPECT_THAT(RowIds(before), IsEmpty());
  }));
}

TEST_F(ExportsTest, FilesAreNamedByTheirPeriod) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK_AND_ASSIGN(const auto excel, File(host, Period(Query::Egenkontroll), svc::Excel));
    // The name joins the report's title with the first and last day of the query, written day
    // first.
    EXPECT_EQ(excel.filename(), "Egenkontroll_01.03.2024_31.03.2024.xlsx");
    EXPECT_EQ(excel.type(), svc::Excel);
    EXPECT_EQ(excel.file(), "PK excel");

    ASSERT_OK_AND_ASSIGN(const auto html, File(host, Period(Query::Incident), svc::Html));
    EXPECT_EQ(html.filename(), "Hendelser_01.03.2024_31.03.2024.html");
    EXPECT_THAT(html.file(), HasSubstr("f=html"));
    EXPECT_THAT(html.file(), HasSubstr("globalids=job-2"));

    ASSERT_OK_AND_ASSIGN(const auto season,
                         File(host, Period(Query::PlantingSeason, " 2024 / vår "), svc::Excel));
    // The period is trimmed first, then the space, the slash and the space each turn into an
    // underscore, which gives three in a row. The letter å is kept.
    EXPECT_EQ(season.filename(), "Planterapport_2024___vår.xlsx");

    // These queries are refused for their type or format. The number 9 matches no report type, and
    // both the file and the table call give it back in their message.
    EXPECT_EQ(ErrorOf(File(host, Period(Query::PlantingSeason, "2024"), svc::Html)),
              "planterapport only supports Excel export");
    EXPECT_EQ(ErrorOf(File(host, Period(Query::Sluttrapport), svc::Excel)),
              "sluttrapport does not support HTML or Excel export");
    EXPECT_EQ(
        ErrorOf(File(host, Period(static_cast<Query::ExportReportsReportType>(9)), svc::Html)),
        "unknown report type: 9");
    EXPECT_EQ(ErrorOf(Table(host, Period(static_cast<Query::ExportReportsReportType>(9)))),
              "unknown report type: 9");
  }));
}

TEST_F(ExportsTest, FailuresOfTheServerAreTheOperationsErrors) {
  // The fault sits on the route shared by tables and files, so one injection covers both calls
  // below.
  servers_.sync().server().Inject(
      standin::Fault::WithStatus(500, "down").On("GET /reports/{report}"));
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    EXPECT_THAT(ErrorOf(Table(host, Period(Query::Incident))), HasSubstr("500"));
    EXPECT_THAT(host.TakeLog(), HasSubstr("Error fetching incidents report: "));
    EXPECT_THAT(ErrorOf(File(host, Period(Query::Egenkontroll), svc::Html)), HasSubstr("500"));
  }));
}

TEST_F(ExportsTest, WithoutAnOrganisationNothingIsAsked) {
  EXPECT_TRUE(Run([](Host& host) {
    // The host is started and logged in by hand here because StartWithTheJobs would go further,
    // and this test needs a user with no organisation chosen.
    ASSERT_OK(host.Start());
    ASSERT_NO_FATAL_FAILURE(LogIn(host));
    EXPECT_EQ(ErrorOf(Table(host, Period(Query::Egenkontroll))),
              "no current admin organisation chosen");
  }));
  // The count of zero shows that the refusal comes before a request is sent, not from the server's
  // answer.
  EXPECT_EQ(servers_.sync().server().RequestCount("GET /reports/{report}"), 0u);
}

}  // namespace
}  // namespace ovra::fixture
