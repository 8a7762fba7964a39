#include "zedavudav/reports/billing_report.h"

#include <gmock/gmock.h>

#include <cmath>

#include "schema/wire/wire.h"
#include "sync/attachments/local.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"

namespace ovra::reports {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Marks the parts so that a test can tell them apart: table titles begin with "T:", cells end with
// "|" and photos begin with "IMG". An untitled table therefore shows as "T:" alone.
constexpr char kTemplate[] =
    "<html><body><h1>{{header.title}}</h1>"
    "{{#header.rows}}<p>{{title}} {{value}}</p>{{/header.rows}}"
    "{{#sections}}"
    "{{#fields}}<h2>{{title}}</h2>{{#rows}}<p>{{rowHeader}}{{title}}={{value}}</p>{{/rows}}{{/"
    "fields}}"
    "{{#table}}<h2>T:{{title}}</h2>{{#rows}}<p>{{#cells}}{{.}}|{{/cells}}</p>{{/rows}}{{/table}}"
    "{{#image}}<p>IMG {{comment}}</p>{{/image}}"
    "{{/sections}}</body></html>";

constexpr char kLines[] = "UMFakturalinje";
constexpr char kStands[] = "UMPPlantingGeom";

class BillingReportTest : public ::testing::Test {
 protected:
  explicit BillingReportTest(std::vector<std::string> prefixes = {"UM"})
      : app_({.app_name = "Zedavudav", .prefixes = std::move(prefixes)}) {
    // Must be the same path as in the `templateURL` that Report makes.
    app_.servers().config().Put("rapporter/UM/billing.html", kTemplate);
    app_.servers().storage();
    // The comment field has to be among the job's fields, since Generate looks for it there before
    // it adds the "Kommentar" row.
    app_.Open(fixture::kJobs, {{"plannerEmail"}, {"_UMPPlantingGeom_invoice_comment"}});
    // The third slot is opened so that a test can fill it and show that it is not counted.
    app_.Open("UMDoneWork", {{"num_planted", "Integer"},
                             {"tree_kind_2"},
                             {"num_planted_2", "Integer"},
                             {"tree_kind_3"},
                             {"num_planted_3", "Integer"}});
    // "sum" is given no number type here, unlike "count" and "price", and the tests store both
    // text and a number in it.
    app_.Open(kLines, {{"_parentGlobalId"},
                       {"_subCollection"},
                       {"description"},
                       {"unit"},
                       {"count", "Double"},
                       {"price", "Double"},
                       {"sum"}});
    app_.AddJob();
    // The order number is the part before the parenthesis: "1001 (Planting)" is shown as 1001.
    app_.Put(fixture::kJobs, fixture::kJobId,
             {{"_job_nrs", "1001 (Planting)"},
              {"forestOwnerName", "Per Skogeier"},
              {"plannerEmail", "planner@example.no"},
              {"_modifiedBy", "Kari"},
              {"_modified_Date", 1'700'000'000'000},
              {"_UMPPlantingGeom_invoice_comment", "Ekstra bæring"}},
             fixture::kInsideStand);
  }

  BillingReport Report(std::string sub_collection = kStands) {
    return {.app = app_,
            .jobId = {.Collection = fixture::kJobs,
                      .SubCollection = std::move(sub_collection),
                      .GlobalID = fixture::kJobId},
            .templateURL = app_.servers().config().url() + "/rapporter/UM/billing.html",
            .pdfURL = pdf_.url()};
  }

  // Sets the two values by which AddInvoiceLines picks its lines. They are set last and so replace
  // any of the same name in `more`.
  void Line(std::string_view id, std::string_view sub_collection, ValueMap more) {
    more["_parentGlobalId"] = fixture::kJobId;
    more["_subCollection"] = std::string(sub_collection);
    app_.Put(kLines, id, std::move(more));
  }

  // Stores a photo under the id that Generate asks for, the job's id plus "-billing". The tag
  // names the measure the photo belongs to.
  void Photo(std::string_view name, std::string_view comment, std::string tag) {
    pb::PBGeoJpg image;
    image.set_bytes("\xff\xd8jpeg");
    image.set_comment(std::string(comment));
    image.add_tags(std::move(tag));
    ASSERT_OK(syncattachments::CreateAttachment(app_.dbs(), fixture::kJobs, "job-1-billing", name,
                                                wire::Encode(image).value()));
  }

  fixture::App app_;
  standin::PdfGenerator pdf_;
};

// Three of the five lines below add nothing to the total: one has no sum, one belongs to another
// measure and one is infinite. That leaves 100 + 12.5 = 112.50. The other measure's line would
// show as 1112.50 if it were counted.
TEST_F(BillingReportTest, APlantingReportHasItsOrderTotalsSummaryAdditionsAndPhotos) {
  app_.Put("UMDoneWork", fixture::kStandId,
           {{"_parentGlobalId", fixture::kJobId},
            {"_subCollection", kStands},
            {"tree_kind", "Gran"},
            {"num_planted", 100},
            {"tree_kind_2", "Furu"},
            {"num_planted_2", 40},
            {"tree_kind_3", "Gran"},
            {"num_planted_3", 7}});
  Line("line-1", kStands, {{"description", "Bæring"}, {"sum", "100"}});
  Line("line-2", kStands, {{"description", "Ekstra"}, {"sum", "12,5"}});
  Line("line-3", kStands, {{"description", "Uten sum"}});
  Line("line-4", "UMPUngskogpleieGeom", {{"description", "Annet tiltak"}, {"sum", "1000"}});
  // A stored sum that is no finite number counts 0.
  Line("line-5", kStands, {{"description", "Uendelig"}, {"sum", HUGE_VAL}});
  Photo("a.jpg", "Ferdig felt", kStands);
  Photo("b.jpg", "Annen jobb", "UMPUngskogpleieGeom");

  ASSERT_OK_AND_ASSIGN(const std::string html, Report().Generate(true));
  EXPECT_THAT(html, HasSubstr("<h1>Faktureringsgrunnlag Planting</h1>"));
  EXPECT_THAT(html, HasSubstr("<p>Endret av: Kari</p>"));
  EXPECT_THAT(html, HasSubstr("<p>Endret 1700000000000</p>"));
  EXPECT_THAT(html, HasSubstr("<p>Ordrenummer: 1001</p>"));
  EXPECT_THAT(html, HasSubstr("<h2>Oppdragsinformasjon</h2>"));
  EXPECT_THAT(html, HasSubstr("Kommentar=Ekstra bæring"));
  EXPECT_THAT(html, HasSubstr("<p>Oppsummering"));
  // Slots 3 and 4 of the done work add nothing.
  EXPECT_THAT(html, HasSubstr("Totalt antall Furu=40"));
  // The closing "<" marks the end of the number, so that a longer one such as 1000 does not pass.
  // Counting the third slot as well would give 107.
  EXPECT_THAT(html, HasSubstr("Totalt antall Gran=100<"));
  // The fixture does store this address on the job, so its absence shows that the planner fields
  // are left out.
  EXPECT_THAT(html, Not(HasSubstr("planner@example.no")));
  EXPECT_THAT(html, HasSubstr("<h2>T:</h2>"));  // The summary table has no title.
  EXPECT_THAT(html, HasSubstr("<h2>T:Fakturatillegg</h2>"));
  EXPECT_THAT(html, HasSubstr("Bæring|"));
  EXPECT_THAT(html, Not(HasSubstr("Annet tiltak")));
  // Four empty cells come before the total, which places it in the fifth column, "sum".
  EXPECT_THAT(html, HasSubstr("<p>||||112.50|</p>"));
  EXPECT_THAT(html, HasSubstr("IMG Ferdig felt"));
  EXPECT_THAT(html, Not(HasSubstr("Annen jobb")));
  // Checked before the PDF is asked for below: making HTML must not call the generator at all.
  EXPECT_EQ(pdf_.server().Requests().size(), 0u);

  ASSERT_OK_AND_ASSIGN(const std::string pdf, Report().Generate(false));
  ASSERT_OK(standin::QpdfCheck(pdf));
  ASSERT_OK_AND_ASSIGN(const std::string text, standin::PdfToText(pdf));
  EXPECT_THAT(text, HasSubstr("Faktureringsgrunnlag Planting"));
  EXPECT_THAT(text, HasSubstr("112.50"));
}

// The collection is opened and holds a record of the job, so it is the type that is unknown here,
// not the data that is missing. The type's name is then empty, which is why the title ends in a
// space.
TEST_F(BillingReportTest, AnUnknownMeasureHasNoSummaryAndNoAdditionsWithoutLines) {
  app_.Open("UMPUkjentGeom");
  app_.Put("UMPUkjentGeom", "stand-9", {{"_parentGlobalId", fixture::kJobId}});
  ASSERT_OK_AND_ASSIGN(const std::string html, Report("UMPUkjentGeom").Generate(true));
  EXPECT_THAT(html, HasSubstr("<h1>Faktureringsgrunnlag </h1>"));
  EXPECT_THAT(html, Not(HasSubstr("<h2>T:")));
  EXPECT_THAT(html, Not(HasSubstr("Totalt antall")));
}

// Sums that are each a number may add up to more than a number holds: the total is then no
// number, and counts 0 as such a sum does.
TEST_F(BillingReportTest, InvoiceSumsThatAddUpBeyondANumberGiveNoInfiniteTotal) {
  // Each sum is finite and passes LineSum, but 2e308 is above the largest double, about 1.8e308,
  // so the addition gives infinity. The lines must still be listed, with 0.00 as their total.
  Line("line-1", kStands, {{"description", "Stor"}, {"sum", "1e308"}});
  Line("line-2", kStands, {{"description", "Like stor"}, {"sum", "1e308"}});
  ASSERT_OK_AND_ASSIGN(const std::string html, Report().Generate(true));
  EXPECT_THAT(html, HasSubstr("<h2>T:Fakturatillegg</h2>"));
  EXPECT_THAT(html, Not(HasSubstr("Inf")));
  EXPECT_THAT(html, HasSubstr("<p>||||0.00|</p>"));
}

// Each case breaks one thing and leaves the rest as in a working report: the job's id, the
// template's address, then the PDF generator.
TEST_F(BillingReportTest, FailuresOfJobTemplateAndGenerator) {
  BillingReport missing = Report();
  missing.jobId.GlobalID = "job-9";
  EXPECT_FALSE(missing.Generate(true));

  BillingReport no_template = Report();
  no_template.templateURL = app_.servers().config().url() + "/rapporter/UM/none.html";
  EXPECT_FALSE(no_template.Generate(true));

  // The PDF has to be asked for here, since the HTML is made without the generator and would not
  // meet the injected error.
  pdf_.Inject(standin::PdfFailure::kServerError);
  EXPECT_FALSE(Report().Generate(false));
}

// With two prefixes the app's configuration has two collections for the invoice-line feature,
// where AddInvoiceLines accepts one.
class TwoCompaniesTest : public BillingReportTest {
 protected:
  TwoCompaniesTest() : BillingReportTest({"UM", "SK"}) {}
};

TEST_F(TwoCompaniesTest, TwoInvoiceLineCollectionsAreABadConfiguration) {
  // The message comes from AddInvoiceLines, so this also shows that Generate passes its error on
  // and does not make a report without the additions.
  EXPECT_THAT(Report().Generate(true), FailsWith("bad config for app feature Fakturalinje"));
}

}  // namespace
}  // namespace ovra::reports
