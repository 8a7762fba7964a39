/*
 * Runs the work order against the test servers for configuration, storage and PDF generation. The
 * fixture serves a report template and two instruction texts, and points the organisation's
 * configuration at them. The tests then add a planting job, call CreateSkWorkOrderPdf and look for
 * plain lines in the HTML, or in the text and page count of the PDF. What was stored is read back
 * through OpenSkPdfForFeature, so a test can tell a document that was only returned from one that
 * was also kept on the job.
 */
#include "planner/skdocuments/work_order.h"

#include <gmock/gmock.h>

#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/pdf/pdf.h"
#include "base/settings/settings.h"
#include "org/companies/registry.h"
#include "planner/skdocuments/documents.h"
#include "planner/skdocuments/skdocuments_test.h"
#include "planner/skdocuments/stored_documents.h"
#include "testing/pdf_generator/pdf_tools.h"

namespace ovra::planner {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The report as plain lines, so that the tests read what a reader of the PDF would.
constexpr char kGenericTemplate[] = R"(<h1>{{header.title}}</h1>
{{#header.rows}}<p>{{title}} {{value}}</p>
{{/header.rows}}{{#sections}}{{#fields}}<h2>{{title}}</h2>
{{#rows}}{{#rowHeader}}<h3>{{rowHeader}}</h3>
{{/rowHeader}}{{^rowHeader}}<p>{{title}}: {{value}}</p>
{{/rowHeader}}{{/rows}}{{^rows}}<p>{{emptyMessage}}</p>
{{/rows}}{{/fields}}{{#image}}<p>Bilde [{{comment}}] {{b64}}</p>
{{#links}}<p>Lenke {{title}} {{href}}</p>
{{/links}}{{/image}}{{#staticHtml}}{{placeholderKey}}
{{/staticHtml}}{{/sections}})";

class WorkOrderTest : public SkDocumentsTest {
 protected:
  // Everything is set before a test body runs, so a test that needs another template, organisation
  // or appendix replaces only that part.
  WorkOrderTest() {
    app_.app().servers().config().Put("rapporter/generisk.html", kGenericTemplate);
    app_.app().servers().config().Put("rapporter/planting.html", "<p>Plant i rette rader.</p>");
    app_.app().servers().config().Put("rapporter/planting-en.html", "<p>Plant in rows.</p>");
    Update([&](PlannerState& s) {
      // The state holds its configuration as a shared pointer to const, so it is copied, changed
      // and swapped in whole. Writing through the pointer is not possible.
      pb::Config config = *s.orgConfig;
      config.mutable_genericreports()->set_template_(config_url() + "/rapporter/generisk.html");
      auto& statics = *config.mutable_genericreports()->mutable_statichtmltemplates();
      // The key is the type's instruction name, and the English text has the same key with "-en"
      // after it. EnglishOnlyForEnglish relies on the two texts being different.
      statics["arbeidsinstruks-planting"] = config_url() + "/rapporter/planting.html";
      statics["arbeidsinstruks-planting-en"] = config_url() + "/rapporter/planting-en.html";
      s.orgConfig = std::make_shared<const pb::Config>(std::move(config));
    });
  }

  // Asks for HTML without an upload, so a test can call it repeatedly with other languages or
  // organisations and each answer is rendered anew, not read from the job.
  ByteResult Html(std::string_view language = "norsk", std::string_view geom = kStands) {
    return CreateSkWorkOrderPdf(env(), state(), kJobId, geom, "", language, true, false);
  }
  void SetOrgNum(std::string org_num) {
    Update([&](PlannerState& s) { s.orgNum = org_num; });
  }
  // The address is a folder, not a file. The appendix is looked up in it by collection name, so
  // "/vedlegg" leads to "/vedlegg/UMPPlantingGeom.pdf" for plantings.
  void SetAppendixAt(std::string url) {
    Update([&](PlannerState& s) {
      appconfig::Config config = *s.appConfig;
      config.ReportAppendixURL = url;
      s.appConfig = std::make_shared<const appconfig::Config>(std::move(config));
    });
  }
};

TEST_F(WorkOrderTest, APlantingWorkOrderInNorwegian) {
  AddPlantingJob();
  const ByteResult html = Html();
  ASSERT_EQ(html.Failure, "");
  const std::string& page = html.Bytes;
  // The layout gives day, slash, month, dash and year, so 9 March 2026 reads "09/03-2026". It uses
  // the app's clock and the device's zone, so the expected day follows the test clock.
  const std::string today =
      oqtime::Format(app_.app().clock().Now(), "02/01-2006", oqtime::DeviceLocation());
  EXPECT_THAT(page, HasSubstr("<h1>Arbeidsordre Planting</h1>"));
  EXPECT_THAT(page, HasSubstr("<p>Dato: " + today + "</p>"));
  EXPECT_THAT(page, HasSubstr("<p>Oppdragsnummer: 20260002</p>"));
  EXPECT_THAT(page, HasSubstr("<h2>Oppdragsinformasjon</h2>"));
  EXPECT_THAT(page, HasSubstr("<h3>Oppsummering</h3>"));
  EXPECT_THAT(page, HasSubstr("<p>Estimert antall Gran P60: 2000</p>"));
  // The total is 200 more than the Gran P60 line above, so it has to count more than that one
  // plant type.
  EXPECT_THAT(page, HasSubstr("<p>Estimert totalt antall planter: 2200</p>"));
  EXPECT_THAT(page, HasSubstr("<h2>Tiltak: Planting Øst</h2>"));
  EXPECT_THAT(page, HasSubstr("<h2>Tiltak: Planting Vest</h2>"));
  EXPECT_THAT(page, HasSubstr("<p>Oppdragsnummer: 20260001</p>"));
  EXPECT_THAT(page, HasSubstr("<p>area: 10.00 daa</p>"));
  EXPECT_THAT(page, HasSubstr("<p>markslag: Blåbær</p>"));  // Ulvmark owns no forest.
  // Prices stay out, and the trail comment is in the note alone.
  EXPECT_THAT(page, Not(HasSubstr("Hemmelig pris")));
  EXPECT_THAT(page, Not(HasSubstr("price_model")));
  EXPECT_THAT(page, HasSubstr("<p>trailsComment: Hold 2,5 m avstand til stier og/eller "
                              "skiløype. Løypa i nord</p>"));
  // Exactly one space may stand between the fixed note and the measure's own comment.
  EXPECT_THAT(page, Not(HasSubstr("  Løypa")));
  // The untagged cut-out with the planting's two parking places, and the third one alone.
  const std::string map = GetSettings().Planner.WebMapUrl.value();
  // The expected text stops after "60." because the decimals of the parking place do not matter
  // here. The image and its first link are matched as one string, which also proves that the link
  // belongs to this cut-out.
  EXPECT_THAT(page,
              HasSubstr("<p>Bilde [Nord] /9hqcGVn</p>\n<p>Lenke Ved bommen " + map + "/?q=60."));
  EXPECT_THAT(page, HasSubstr("<p>Lenke På kanten " + map + "/?q=60."));
  EXPECT_THAT(page, Not(HasSubstr("Markberedning")));
  EXPECT_THAT(page, Not(HasSubstr("Sør")));
  // A cut-out without a comment shows empty brackets, and its link is named after its place among
  // the cut-outs, here the third.
  EXPECT_THAT(page, HasSubstr("<p>Bilde [] /9hqcGVn</p>\n<p>Lenke Utsnitt 3 " + map +
                              "/?q=61.000000,11.000000</p>"));
  EXPECT_THAT(page, HasSubstr("<p>Plant i rette rader.</p>"));
  EXPECT_THAT(page, Not(HasSubstr("Miljø")));
}

// Checks headings, labels, instruction text and trail note together, since a language that reached
// only some of them would give a mixed page.
TEST_F(WorkOrderTest, EnglishOnlyForEnglish) {
  AddPlantingJob();
  for (const char* language : {"engelsk", "en"}) {
    const std::string page = Html(language).Bytes;
    EXPECT_THAT(page, HasSubstr("<h1>Work Order "));
    EXPECT_THAT(page, HasSubstr("<h2>Assignment Information</h2>"));
    EXPECT_THAT(page, HasSubstr("<h3>Summary</h3>"));
    EXPECT_THAT(page, HasSubstr("<p>Total number of Gran P60: 2000</p>"));
    EXPECT_THAT(page, HasSubstr("<p>Assignment number: 20260002</p>"));
    EXPECT_THAT(page, HasSubstr("<p>Plant in rows.</p>"));
    EXPECT_THAT(page, HasSubstr("Keep a 2.5 m distance from trails and/or ski tracks."));
  }
  // The match is exact: "EN" in capitals gives Norwegian, just as an empty or unknown language
  // does.
  for (const char* language : {"norsk", "", "EN", "deutsch"}) {
    EXPECT_THAT(Html(language).Bytes, HasSubstr("<h1>Arbeidsordre Planting</h1>")) << language;
  }
}

// The same job is rendered for two organisations, so the differences come from the organisation
// number alone.
TEST_F(WorkOrderTest, KvistraAndForestOwnersSeeOtherThings) {
  AddPlantingJob();
  SetOrgNum(companies::Kvistra().orgnum());
  const std::string kvistra = Html().Bytes;
  EXPECT_THAT(kvistra, Not(HasSubstr("Oppsummering")));
  EXPECT_THAT(kvistra, Not(HasSubstr("Estimert antall")));
  EXPECT_THAT(kvistra, HasSubstr("<h2>Miljø</h2>\n<p>Driftsvegar skal plantes med mindre anna "
                                 "blir kommunisert."));
  // find() answers the largest value when the text is absent, so a missing measure would fail this
  // too. That "Miljø" is there was checked just above.
  EXPECT_LT(kvistra.find("Tiltak: Planting Vest"), kvistra.find("<h2>Miljø</h2>"));

  SetOrgNum(companies::Grevholt().orgnum());
  // Guards the premise: if this organisation were no forest owner, the checks below would say
  // nothing about forest owners.
  ASSERT_TRUE(companies::IsForestOwner(state()->orgNum));
  const std::string owner = Html().Bytes;
  EXPECT_THAT(owner, Not(HasSubstr("markslag")));
  EXPECT_THAT(owner, Not(HasSubstr("Eidskog")));
  EXPECT_THAT(owner, HasSubstr("Oppsummering"));
  // The field is hidden from forest owners on plantings only. On a soil measure the same owner
  // still sees it.
  Put(kSoil, "soil-1", {{"_parentGlobalId", kJobId}, {"markslag", "Lyng"}, {"area", 12.5}});
  EXPECT_THAT(Html("norsk", kSoil).Bytes, HasSubstr("<p>markslag: Lyng</p>"));
}

TEST_F(WorkOrderTest, ThePdfIsStoredWithItsAppendixAndThenReturnedAsStored) {
  AddPlantingJob();
  const std::string appendix = standin::LinesToPdf("Vedlegg: vilkår for planting");
  app_.app().servers().config().Put("vedlegg/UMPPlantingGeom.pdf", appendix);
  SetAppendixAt(config_url() + "/vedlegg");

  // The flags ask for a PDF that is also stored, and the empty language means Norwegian.
  const ByteResult made =
      CreateSkWorkOrderPdf(env(), state(), kJobId, kStands, "", "", false, true);
  ASSERT_EQ(made.Failure, "");
  ASSERT_OK(standin::QpdfCheck(made.Bytes));
  const std::string text = standin::PdfToText(made.Bytes).value();
  EXPECT_THAT(text, HasSubstr("Arbeidsordre Planting"));
  EXPECT_THAT(text, HasSubstr("Oppdragsinformasjon"));
  EXPECT_THAT(text, HasSubstr("Vedlegg: vilkår for planting"));
  ASSERT_OK_AND_ASSIGN(const int pages, pdf::PageCount(made.Bytes));
  // One page is the work order and one the appendix. Without an appendix the same job gives a
  // single page, as the next test shows.
  EXPECT_EQ(pages, 2);
  // Equal bytes prove that the appendix was added before the upload, not only to the answer.
  EXPECT_EQ(OpenSkPdfForFeature(state(), kJobId, kStands).Bytes, made.Bytes);

  // Changed since, the stored one still comes back while neither flag is set.
  Put(kStands, "stand-3", {{"_parentGlobalId", kJobId}, {"_title", "Ny"}, {"area", 1.0}});
  // The count of generator requests is taken here, so that an unchanged count after the call shows
  // that the stored PDF was returned without rendering.
  const size_t rendered = pdf_.server().Requests().size();
  EXPECT_EQ(CreateSkWorkOrderPdf(env(), state(), kJobId, kStands, "", "", false, false).Bytes,
            made.Bytes);
  EXPECT_EQ(pdf_.server().Requests().size(), rendered);

  // Both flags give HTML and store nothing.
  const ByteResult html = CreateSkWorkOrderPdf(env(), state(), kJobId, kStands, "", "", true, true);
  // The measure added above appears, so the HTML was rendered from the present job and not taken
  // from the stored document.
  EXPECT_THAT(html.Bytes, HasSubstr("Tiltak: Planting Ny"));
  EXPECT_EQ(OpenSkPdfForFeature(state(), kJobId, kStands).Bytes, made.Bytes);
}

TEST_F(WorkOrderTest, AnAppendixThatIsNotThereOrFailsLeavesTheWorkOrder) {
  AddPlantingJob();
  SetAppendixAt(config_url() + "/vedlegg");
  // Nothing is served at the appendix address yet. A type without an appendix is an ordinary case,
  // so no failure may come back.
  const ByteResult missing =
      CreateSkWorkOrderPdf(env(), state(), kJobId, kStands, "", "", false, true);
  ASSERT_EQ(missing.Failure, "");
  EXPECT_EQ(pdf::PageCount(missing.Bytes).value(), 1);
  app_.app().servers().config().Put("vedlegg/UMPPlantingGeom.pdf", "\x01\x02 no pdf at all");
  // The upload flag matters here: with neither flag set, the work order stored by the first call
  // would be returned and the broken appendix never read.
  const ByteResult broken =
      CreateSkWorkOrderPdf(env(), state(), kJobId, kStands, "", "", false, true);
  ASSERT_EQ(broken.Failure, "");
  ASSERT_OK(standin::QpdfCheck(broken.Bytes));
  EXPECT_EQ(pdf::PageCount(broken.Bytes).value(), 1);

  const std::string pdf = standin::LinesToPdf("Arbeidsordre");
  // Without a collection there is no appendix to look for, and the PDF must come back byte for
  // byte.
  ASSERT_OK_AND_ASSIGN(const std::string unchanged, appendReportAppendix(env(), state(), "", pdf));
  EXPECT_EQ(unchanged, pdf);
  app_.app().servers().config().http().Inject(standin::Fault::WithStatus(500));
  // A server error is reported by this function, unlike a page that is not there. Tested directly,
  // because the work order hides the difference.
  EXPECT_THAT(appendReportAppendix(env(), state(), kStands, pdf),
              FailsWith("failed to fetch appendix PDF: status 500"));
}

TEST_F(WorkOrderTest, FailuresSayWhatIsMissing) {
  struct Case {
    std::string global_id, geom;
    std::string failure;
  };
  AddPlantingJob();
  // Each case passes the checks that the earlier ones fail: a collection must be named, its type
  // known, the job found, and the job must have a measure of that type.
  const Case cases[] = {
      {kJobId, "", "CreateSkWorkOrderPdf now requires geomCol"},
      {kJobId, "UMPUkjentGeom", "Ukjent tiltakstype for UMPUkjentGeom"},
      {kJobId, "UMPPlanting", "Ukjent tiltakstype for UMPPlanting"},
      {"job-404", kStands, "Could not find Skogkultur"},
      {kJobId, "UMPSaaingGeom", "Could not find Skogkultur child of type UMPSaaingGeom"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        CreateSkWorkOrderPdf(env(), state(), c.global_id, c.geom, "", "", false, false).Failure,
        c.failure)
        << c.geom;
  }
  pdf_.Inject(standin::PdfFailure::kServerError);
  const ByteResult failed =
      CreateSkWorkOrderPdf(env(), state(), kJobId, kStands, "", "", false, true);
  EXPECT_THAT(failed.Failure, HasSubstr("unable to create PDF, server returned status code 500"));
  // The upload was asked for, but the failure came before it, so the job must still be without a
  // work order.
  EXPECT_EQ(OpenSkPdfForFeature(state(), kJobId, kStands).Bytes, "");

  // Even HTML, which needs no PDF generator, cannot be made without the organisation's
  // configuration.
  Update([](PlannerState& s) { s.orgConfig = std::make_shared<const pb::Config>(); });
  EXPECT_EQ(CreateSkWorkOrderPdf(env(), state(), kJobId, kStands, "", "", true, false).Failure,
            "App feature skogkultur not set");
}

// The job collection names the forest-owner contract, which is no work order.
TEST_F(WorkOrderTest, TheJobCollectionHasNoWorkOrder) {
  AddPlantingJob();
  // With neither flag set a stored document would normally be returned, so the contract is
  // attached to show that it is not handed out as a work order.
  Attach("skogeierkontrakt.pdf", "%PDF-1.4 kontrakt");
  const ByteResult answer =
      CreateSkWorkOrderPdf(env(), state(), kJobId, kJobs, "", "", false, false);
  EXPECT_EQ(answer.Bytes, "");
  EXPECT_EQ(answer.Failure, Sprintf("Ukjent tiltakstype for %s", kJobs));
}

TEST_F(WorkOrderTest, RandomBytesAsTemplateOrCutoutAreAnswered) {
  AddPlantingJob();
  const std::string noise = Noise(11);
  Attach("kart0", noise);
  // Left out, it still counts among the names: the untitled cut-out is now the fourth.
  EXPECT_THAT(Html().Bytes, HasSubstr("Lenke Utsnitt 4 "));
  app_.app().servers().config().Put("rapporter/generisk.html", noise);
  const ByteResult answer =
      CreateSkWorkOrderPdf(env(), state(), kJobId, kStands, "", "", false, true);
  // Random bytes may or may not pass as a template, so both outcomes are accepted. A PDF must then
  // be well formed, and a failure must have stored nothing.
  if (answer.Failure.empty()) {
    EXPECT_OK(standin::QpdfCheck(answer.Bytes));
  } else {
    EXPECT_EQ(OpenSkPdfForFeature(state(), kJobId, kStands).Bytes, "");
  }
}

TEST_F(WorkOrderTest, AFailedStoreStillAnswersThePdf) {
  AddPlantingJob();
  app_.app().servers().storage().server().Inject(standin::Fault::WithStatus(500));
  const ByteResult answer =
      CreateSkWorkOrderPdf(env(), state(), kJobId, kStands, "", "", false, true);
  // Both parts of the answer are filled: the caller learns that the store failed and can still
  // show or save the PDF.
  EXPECT_NE(answer.Failure, "");
  ASSERT_OK(standin::QpdfCheck(answer.Bytes));
}

}  // namespace
}  // namespace ovra::planner
