/*
 * Renders end reports for a job in a fixture app and compares the text with values worked out from
 * the stored records. The fixture adds the job and opens the collections that the report reads;
 * each test then adds the counts, done work or stands it needs. Besides the contents, the tests
 * pin down which gaps in the data still give a report, which failures do not, and which names must
 * stay out of the log.
 */
#include "zedavudav/reports/end_report.h"

#include <gmock/gmock.h>

#include "base/settings/settings.h"
#include "sync/features/set_values.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/elevation/elevation_service.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"

namespace ovra::reports {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Table titles get a "T:" in front and cells a "|" behind, so that a test can tell a table from a
// section of fields with the same title.
constexpr char kTemplate[] =
    "<html><body><h1>{{header.title}}</h1>"
    "{{#header.rows}}<p>{{title}} {{value}}</p>{{/header.rows}}"
    "{{#sections}}"
    "{{#fields}}<h2>{{title}}</h2>{{#rows}}<p>{{title}}={{value}}</p>{{/rows}}{{/fields}}"
    "{{#table}}<h2>T:{{title}}</h2>{{#rows}}<p>{{#cells}}{{.}}|{{/cells}}</p>{{/rows}}{{/table}}"
    "{{/sections}}</body></html>";

class EndReportTest : public ::testing::Test {
 protected:
  EndReportTest() : app_({.app_name = "Zedavudav"}) {
    // The path must match the `templateURL` made in Report.
    app_.servers().config().Put("rapporter/UM/end.html", kTemplate);
    app_.servers().storage();
    app_.AddJob();
    app_.Open("UMPlantingMottakskontroll", {{"refNr"}});
    for (const char* collection : {"UMSluttrapportPlanting", "UMSluttrapport", "UMDoneWork"}) {
      app_.Open(collection);
    }
  }

  // Makes a report of the fixture's job, for its planting measure unless the test names another.
  EndReport Report(std::string sub_collection = fixture::kStands) {
    return {.app = app_,
            .jobId = {.Collection = fixture::kJobs,
                      .SubCollection = std::move(sub_collection),
                      .GlobalID = fixture::kJobId},
            .templateURL = app_.servers().config().url() + "/rapporter/UM/end.html",
            .pdfURL = pdf_.url()};
  }

  fixture::App app_;
  standin::PdfGenerator pdf_;
};

// Follows one stand through the report: it has one receiving control, one count and one done-work
// record, so each expected number can be traced to a single stored value.
TEST_F(EndReportTest, APlantingReportHasItsOrderControlsAndAverages) {
  app_.Put("UMPlantingMottakskontroll", "m1",
           {{"_parentGlobalId", fixture::kJobId}, {"refNr", "R7"}});
  app_.Open("UMPlantingTelling");
  app_.Put("UMPlantingTelling", "c1",
           {{"_parentGlobalId", fixture::kJobId}, {"bestand_str", "A1"}, {"count", 12}});
  // The done work of the stand lies at 212 metres.
  const standin::ElevationService heights(212);
  // The setting holds while this object lives, so it must stay in scope for both reports made
  // below.
  const ScopedSettings at_heights([&](Settings& s) { s.Maps.Elevation = heights.url(); });
  // The rectangle is 50 by 100 metres, or 5000 square metres, which the report shows as 5.0 daa.
  app_.Put("UMDoneWork", fixture::kStandId,
           {{"_parentGlobalId", fixture::kJobId}, {"_subCollection", fixture::kStands}},
           fixture::Rectangle(fixture::kStandCorner, 50, 100));

  ASSERT_OK_AND_ASSIGN(const std::string html, Report().Generate(true));
  EXPECT_THAT(html, HasSubstr("<h1>Sluttrapport Planting</h1>"));
  EXPECT_THAT(html, HasSubstr("<p>Ordrenummer: 1001</p>"));
  EXPECT_THAT(html, HasSubstr("<p>Entreprenør="));
  EXPECT_THAT(html, HasSubstr("<p>Areal planlagte tiltak=10.0 daa</p>"));
  EXPECT_THAT(html, HasSubstr("<p>Areal utførte tiltak=5.0 daa</p>"));
  EXPECT_THAT(html, HasSubstr("<p>Høyde over havet=212 moh</p>"));
  EXPECT_THAT(html, HasSubstr("<h2>T:Mottakskontroll</h2>"));
  EXPECT_THAT(html, HasSubstr("<h2>T:Telling Bestand A1</h2>"));
  EXPECT_THAT(html, HasSubstr("<h2>T:Gjennomsnitt av tellinger per bestand</h2>"));
  // The stand has a single count, so its average and its total are the same 120.0 and its share is
  // 100%.
  EXPECT_THAT(html, HasSubstr("<p>A1|120.0 (100%)|120.0|</p>"));

  ASSERT_OK_AND_ASSIGN(const std::string pdf, Report().Generate(false));
  ASSERT_OK(standin::QpdfCheck(pdf));
  ASSERT_OK_AND_ASSIGN(const std::string text, standin::PdfToText(pdf));
  EXPECT_THAT(text, HasSubstr("Sluttrapport Planting"));
  EXPECT_THAT(text, HasSubstr("Mottakskontroll"));
}

// An unknown type has an empty name, so the title ends in a space, and no control or average
// tables are added. The order section does not depend on the type and is still made.
TEST_F(EndReportTest, AnUnknownJobTypeHasOnlyItsOrderAndAMissingJobFails) {
  ASSERT_OK_AND_ASSIGN(const std::string html, Report("UMPUkjentGeom").Generate(true));
  EXPECT_THAT(html, HasSubstr("<h1>Sluttrapport </h1>"));
  EXPECT_THAT(html, Not(HasSubstr("<h2>T:")));

  EndReport missing = Report();
  missing.jobId.GlobalID = "job-9";
  EXPECT_FALSE(missing.Generate(true));
  // The last report is of a job that exists and asks for a PDF, so the injected error is what
  // makes it fail.
  pdf_.Inject(standin::PdfFailure::kServerError);
  EXPECT_FALSE(Report().Generate(false));
}

// The organisation keeps no end-report records of forest damage: the report is made without the
// contractor's own control.
TEST_F(EndReportTest, AMeasureTypeWithoutEndReportRecordsHasAReportAllTheSame) {
  app_.Put("UMDoneWork", "damage-1",
           {{"_parentGlobalId", fixture::kJobId}, {"_subCollection", "UMPSkogskadeGeom"}});
  ASSERT_OK_AND_ASSIGN(const std::string html, Report("UMPSkogskadeGeom").Generate(true));
  EXPECT_THAT(html, HasSubstr("<h2>Oppdragsinformasjon</h2>"));
  // The title is followed by a space and nothing more because the stored record has no "_title" to
  // put there.
  EXPECT_THAT(html, HasSubstr("<h2>Utført arbeid </h2>"));
  EXPECT_THAT(html, Not(HasSubstr("Egenkontroll")));
}

// A stand's name and a done-work record's title are typed in the field and may name a person: the
// report shows them in its section titles, the log of its model does not.
TEST_F(EndReportTest, TheLoggedModelNamesNoStandOrDoneWorkTitle) {
  app_.Open("UMPlantingTelling");
  app_.Put("UMPlantingTelling", "c1",
           {{"_parentGlobalId", fixture::kJobId},
            {"bestand_str", "Myr ved Ola Nordmanns hytte"},
            {"count", 12}});
  app_.Put("UMDoneWork", fixture::kStandId,
           {{"_parentGlobalId", fixture::kJobId},
            {"_subCollection", fixture::kStands},
            {"_title", "Teigen til Kari Nordmann"}});
  // Has to exist before the report is made, as it is the log written by Generate that the test
  // looks at.
  const fixture::LogCapture log;
  ASSERT_OK_AND_ASSIGN(const std::string html, Report().Generate(true));
  // The names must be in the report itself; otherwise their absence from the log would prove
  // nothing.
  EXPECT_THAT(html, HasSubstr("<h2>T:Telling Bestand Myr ved Ola Nordmanns hytte</h2>"));
  EXPECT_THAT(html, HasSubstr("<h2>Utført arbeid Teigen til Kari Nordmann</h2>"));
  // Shows that the model was logged at all. Without this check an empty log would pass the next
  // one.
  EXPECT_THAT(log.Text(), HasSubstr(":Section:Table:"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("Nordmann")));
}

// The planned area is shown to a tenth of a decare, not rounded to a whole one first.
TEST_F(EndReportTest, ThePlannedAreaKeepsItsDecimal) {
  // Adds 499 square metres to the fixture's 10.0 daa, which makes 10.499 and is shown as 10.5.
  // Rounding to whole decares first would show 10.0.
  app_.Put(fixture::kStands, "stand-2", {{"_parentGlobalId", fixture::kJobId}},
           fixture::Rectangle(fixture::kStandCorner, 499, 1));
  ASSERT_OK_AND_ASSIGN(const std::string html, Report().Generate(true));
  EXPECT_THAT(html, HasSubstr("<p>Areal planlagte tiltak=10.5 daa</p>"));
}

// A measure given to no work team has no contractor to name: an organisation without a number
// is not it.
TEST_F(EndReportTest, AMeasureWithoutWorkTeamNamesNoContractor) {
  // An organisation with an empty number could be found by a search for an empty number.
  // ContractorText returns before it searches, so this name must not turn up.
  app_.servers().auth().AddOrganisation("", "Uten nummer");
  ASSERT_OK(syncfeatures::SetValue(app_.dbs(), fixture::kJobs, fixture::kJobId, "_workTeamOrgNumPL",
                                   Value(std::string())));
  ASSERT_OK_AND_ASSIGN(const std::string html, Report().Generate(true));
  // Shows that the rest of the order section is still filled in when there is no contractor.
  EXPECT_THAT(html, HasSubstr("<p>Areal planlagte tiltak=10.0 daa</p>"));
  EXPECT_THAT(html, Not(HasSubstr("Entreprenør")));
  EXPECT_THAT(html, Not(HasSubstr("Uten nummer")));
}

}  // namespace
}  // namespace ovra::reports
