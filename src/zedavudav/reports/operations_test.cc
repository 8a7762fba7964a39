/*
 * Runs the report operations against a test app with its own config, storage, PDF and mail
 * servers, and checks both the answers and what is left behind in the job's attachments and
 * fields. The fixture prepares one job with one stand that is not yet ready for billing; each test
 * stores or changes what it needs and then calls an operation with a freshly built environment.
 * Failures are matched by their Norwegian or English text, so a changed message shows up here. The
 * requests seen by the PDF server and the mails kept by the mail server tell whether a step really
 * ran.
 */
#include "zedavudav/reports/operations.h"

#include <gmock/gmock.h>

#include <limits>

#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/pdf/pdf.h"
#include "base/settings/settings.h"
#include "devadav/setup/admin_org.h"
#include "sync/attachments/local.h"
#include "sync/features/set_values.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/mail/mail_service.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"

namespace ovra::reports {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

constexpr char kOrg[] = "100000010";
constexpr char kReceiver[] = "faktura@ulvmark.invalid";
// The three names follow one pattern, the document's kind, a dash and the measure collection. The
// tests store and look up under them, so they pin the names that the operations produce.
constexpr char kEndReportFile[] = "sluttrapport-UMPPlantingGeom.pdf";
constexpr char kBillingFile[] = "faktureringsgrunnlag-UMPPlantingGeom.pdf";
constexpr char kWorkOrderFile[] = "arbeidsinstruks-UMPPlantingGeom.pdf";

// Prints no more than the report's title and the titles of its table sections, which is enough to
// recognise a report in HTML or in the text of a PDF.
constexpr char kTemplate[] =
    "<html><body><h1>{{header.title}}</h1>"
    "{{#sections}}{{#table}}<h2>{{title}}</h2>{{/table}}{{/sections}}</body></html>";

// Kari's planting job 1 of Ulvmark, whose stand must have a tree kind before it is billed.
class ReportOperationsTest : public ::testing::Test {
 protected:
  // The layers get only the fields that the tests or the reports touch. Fields left out on purpose
  // make some of the writes after a mail fail.
  ReportOperationsTest() : app_({.app_name = "Zedavudav"}) {
    // The path must match the URL put into the config further down, or the reports find no
    // template.
    app_.servers().config().Put("rapporter/UM/report.html", kTemplate);
    app_.servers().storage();
    // Soil preparation has a status and no sent date; young-stand care has neither.
    app_.Open(fixture::kJobs,
              {{"_UMPPlantingGeom_billingSent_Date", "Double"}, {"_UMPMarkberedningGeom_status"}});
    // "nullable": false makes the tree kind a required field, which is what the billing check
    // finds missing until Finish() sets it.
    app_.Open(fixture::kStands, {{"tree_kind", "String", R"("nullable": false)"}});
    app_.Open("UMDoneWork", {{"contractor_done_Boolean", "Integer"}, {"_subCollection"}});
    app_.Open("UMPlantingMottakskontroll", {{"refNr"}});
    app_.Open("UMFakturalinje", {{"_parentGlobalId"}, {"_subCollection"}, {"sum"}});
    for (const char* collection : {"UMSluttrapportPlanting", "UMSluttrapport"}) {
      app_.Open(collection);
    }
    app_.AddJob();
    // GoogleTest's fatal assertions cannot be used in a constructor, so a failure here is recorded
    // and the setup goes on.
    EXPECT_OK(appsetup::SetCurrentZedaVudavOrgNum(app_.snapshot().store(), kOrg));
    const std::string url = app_.servers().config().url() + "/rapporter/UM/report.html";
    // Both reports share one template, so the tests tell them apart by title and file name.
    config_.EndReport[kOrg] = url;
    config_.BillingReport[kOrg] = url;
    config_.BillingReportReceiverEmail[kOrg] = kReceiver;
  }

  // No planner is set, so work orders and contracts cannot be made in these tests. The config is
  // held by reference, so a test may change config_ and the next call sees it.
  ReportEnv Env() {
    return {.app = app_, .config = config_, .mailer = mailer_, .language = "nb_NO"};
  }

  // With both flags left false the request is the plain one, which a stored report may answer.
  // Setting `upload` forces a new report.
  static svc::CreateReportRequest Create(svc::DocumentType type, bool upload = false,
                                         bool html = false) {
    svc::CreateReportRequest request;
    request.mutable_jobid()->set_collection(fixture::kJobs);
    request.mutable_jobid()->set_subcollection(fixture::kStands);
    request.mutable_jobid()->set_globalid(fixture::kJobId);
    request.set_documenttype(type);
    request.set_uploadpdf(upload);
    request.set_returnhtml(html);
    return request;
  }

  static svc::ReportRequest Named(svc::DocumentType type) {
    svc::ReportRequest request;
    *request.mutable_jobid() = Create(type).jobid();
    request.set_documenttype(type);
    return request;
  }

  // A test may store the same name several times and expects the last content to count. A failed
  // assertion leaves only this helper, not the test that called it.
  void Store(const std::string& name, std::string data) {
    ASSERT_OK(syncattachments::CreateAttachment(app_.dbs(), fixture::kJobs, fixture::kJobId, name,
                                                std::move(data)));
  }

  // A missing file gives an empty string, so comparing with "" checks that nothing was stored.
  std::string Stored(const std::string& name) {
    const Result<pb::PBAttachment> file =
        syncattachments::GetAttachment(app_.dbs(), fixture::kJobs, fixture::kJobId, name);
    return file ? file->data() : "";
  }

  // Finishes the stand as the user does: a tree kind, and done by the contractor.
  void Finish() {
    ASSERT_OK(syncfeatures::SetValue(app_.dbs(), fixture::kStands, fixture::kStandId, "tree_kind",
                                     Value(std::string("Gran"))));
    // The done work is recorded under the stand's own id. This clears the billing check's demand
    // that the measure be marked done, and the tree kind above clears the missing field.
    ASSERT_OK(syncfeatures::SetValue(app_.dbs(), "UMDoneWork", fixture::kStandId,
                                     "contractor_done_Boolean", Value(int64_t{1})));
  }

  // The order of these members matters, as they are initialised from top to bottom: the settings
  // are filled in by the PDF and mail servers, and the mailer takes the clock of the app.
  fixture::App app_;
  standin::PdfGenerator pdf_;
  standin::MailService mail_;
  const ScopedSettings settings_{[this](Settings& s) {
    pdf_.Configure(s);
    mail_.Configure(s, kOrg);
    s.Mail.DefaultSenderOrgNum = kOrg;
  }};
  oqemail::Mailer mailer_{app_.clock()};
  adminconfig::ZedaVudavConfig config_;
};

// Walks the end report through its states in turn: preview, no work order, three kinds of work
// order content, stored, and reused.
TEST_F(ReportOperationsTest, AnEndReportCarriesItsWorkOrderAndIsReusedOnceStored) {
  // HTML is a preview under the document's name, and needs no work order.
  ASSERT_OK_AND_ASSIGN(const svc::GetAttachmentResponse html,
                       CreateReport(Env(), Create(svc::EndReport, false, true)));
  EXPECT_THAT(html.data(), HasSubstr("<h1>Sluttrapport Planting</h1>"));
  EXPECT_EQ(html.filename(), kEndReportFile);

  EXPECT_THAT(CreateReport(Env(), Create(svc::EndReport)),
              FailsWith("arbeidsinstruks mangler for denne rapporten. Arbeidsinstruksen må "
                        "genereres først"));
  // Seven bytes, below the minimum of nine, so the length check answers before any merge is tried.
  Store(kWorkOrderFile, "%PDF-1.");
  EXPECT_THAT(CreateReport(Env(), Create(svc::EndReport)),
              FailsWith("arbeidsinstruks er ugyldig (PDF data mangler)"));
  // Long enough to pass the length check but not a readable PDF, so this failure comes from the
  // merge. Only the start of the message is given, as what follows the colon is the merge's own
  // error.
  Store(kWorkOrderFile, "%PDF-1.4 no more than a header");
  EXPECT_THAT(CreateReport(Env(), Create(svc::EndReport)),
              FailsWith("kunne ikke slå sammen sluttrapport og arbeidsinstruks: "));

  const std::string work_order = standin::LinesToPdf("Arbeidsordre\nPlant gran");
  Store(kWorkOrderFile, work_order);
  // Asks for an upload, so the report is rendered and stored with the work order already in it.
  ASSERT_OK_AND_ASSIGN(const svc::GetAttachmentResponse made,
                       CreateReport(Env(), Create(svc::EndReport, true)));
  EXPECT_EQ(made.filename(), kEndReportFile);
  ASSERT_OK(standin::QpdfCheck(made.data()));
  // One page of the end report and one of the work order.
  EXPECT_EQ(pdf::PageCount(made.data()).value(), 2);
  ASSERT_OK_AND_ASSIGN(const std::string text, standin::PdfToText(made.data()));
  EXPECT_THAT(text, HasSubstr("Sluttrapport Planting"));
  EXPECT_THAT(text, HasSubstr("Arbeidsordre"));
  // What is stored is the merged document, byte for byte the one returned, and not the end report
  // alone.
  EXPECT_EQ(Stored(kEndReportFile), made.data());

  // Neither flag: the stored one, without asking the generator.
  const size_t rendered = pdf_.server().Requests().size();
  ASSERT_OK_AND_ASSIGN(const auto again, CreateReport(Env(), Create(svc::EndReport)));
  EXPECT_EQ(again.data(), made.data());
  EXPECT_EQ(pdf_.server().Requests().size(), rendered);
  ASSERT_OK_AND_ASSIGN(const auto fetched, GetReport(Env(), Named(svc::EndReport)));
  EXPECT_EQ(fetched.data(), made.data());
  EXPECT_EQ(fetched.filename(), kEndReportFile);
}

// A record of the end-report collection stands for its job's end report, which an older version
// stored without the measure collection in its name.
TEST_F(ReportOperationsTest, AnEndReportRecordFindsItsJobsReportUnderTheOlderName) {
  Store("sluttrapport.pdf", "%PDF eldre");
  svc::ReportRequest record;
  record.mutable_jobid()->set_collection("UMSluttrapportPlanting");
  record.mutable_jobid()->set_globalid(fixture::kJobId);
  // The type says billing report, yet an end report is found: for a record of the end-report
  // collection, the collection decides and not the requested type.
  record.set_documenttype(svc::BillingReport);
  ASSERT_OK_AND_ASSIGN(const svc::GetAttachmentResponse found, GetReport(Env(), record));
  EXPECT_EQ(found.data(), "%PDF eldre");
  EXPECT_EQ(found.filename(), "sluttrapport.pdf");

  // With both names stored, the one that carries the measure collection is preferred over the
  // older one.
  Store(kEndReportFile, "%PDF ny");
  ASSERT_OK_AND_ASSIGN(const svc::GetAttachmentResponse newer, GetReport(Env(), record));
  EXPECT_EQ(newer.filename(), kEndReportFile);
}

// The end report of a measure is recorded under its job's id, "_" and the measure collection,
// in the company's one end-report collection. Such a record stands for that measure's end report
// of the job, also when the record's measure collection is given.
TEST_F(ReportOperationsTest, AnEndReportRecordOfAMeasureFindsItsJobsReport) {
  Store(kEndReportFile, "%PDF ny");
  svc::ReportRequest record;
  record.mutable_jobid()->set_collection("UMSluttrapport");
  // Gives the job's id, "_" and the stand collection, so both the job and the measure can be read
  // from the record's id.
  record.mutable_jobid()->set_globalid(std::string(fixture::kJobId) + "_" + fixture::kStands);
  record.set_documenttype(svc::EndReport);
  // With an empty measure collection the measure has to come from the id; with the collection
  // given as well, the answer must stay the same.
  for (const std::string sub : {"", fixture::kStands}) {
    record.mutable_jobid()->set_subcollection(sub);
    ASSERT_OK_AND_ASSIGN(const svc::GetAttachmentResponse found, GetReport(Env(), record));
    EXPECT_EQ(found.filename(), kEndReportFile) << sub;
    EXPECT_EQ(found.data(), "%PDF ny") << sub;
  }
}

// A document stored under the older name, without its measure collection, is the job's one
// measure's. Once the job has another, nothing tells whose it is: no measure takes it, and a new
// report is made.
TEST_F(ReportOperationsTest, AnOlderNameAnswersOnlyForTheJobsOneMeasure) {
  Store("sluttrapport.pdf", "%PDF eldre");
  ASSERT_OK_AND_ASSIGN(const svc::GetAttachmentResponse planting,
                       GetReport(Env(), Named(svc::EndReport)));
  EXPECT_EQ(planting.filename(), "sluttrapport.pdf");
  // The same job and type, but a measure that the job does not have at this point.
  svc::ReportRequest other = Named(svc::EndReport);
  other.mutable_jobid()->set_subcollection("UMPMarkberedningGeom");
  ASSERT_OK_AND_ASSIGN(const svc::GetAttachmentResponse not_its, GetReport(Env(), other));
  EXPECT_TRUE(not_its.emptyresult());

  // The second entry in this field is all that changes between the lookups, and it is enough to
  // stop the older name from answering, even for the planting that had it before.
  ASSERT_OK(
      syncfeatures::SetValue(app_.dbs(), fixture::kJobs, fixture::kJobId, "_job_nrs",
                             Value(std::string("1001 (Planting), 1002 (UMPMarkberedningGeom)"))));
  for (const svc::ReportRequest& asked : {Named(svc::EndReport), other}) {
    ASSERT_OK_AND_ASSIGN(const svc::GetAttachmentResponse found, GetReport(Env(), asked));
    EXPECT_TRUE(found.emptyresult()) << asked.jobid().subcollection();
  }
  // The soil preparation's is made anew, and it wants its own work order.
  app_.Open("UMSluttrapportMarkberedning");
  // Neither flag is set, so CreateReport looks for a stored report first. Getting as far as the
  // missing work order shows that it did not take the older document.
  svc::CreateReportRequest soil = Create(svc::EndReport);
  soil.mutable_jobid()->set_subcollection("UMPMarkberedningGeom");
  EXPECT_THAT(CreateReport(Env(), soil), FailsWith("arbeidsinstruks mangler"));
}

// Goes through the refusals one by one. Where a later step could also fail, the data for it is put
// in place first, so that the failure has a single cause.
TEST_F(ReportOperationsTest, RequestsThatCannotBeMadeFail) {
  EXPECT_THAT(CreateReport(Env(), Create(svc::EndReport, true, true)),
              FailsWith("cannot upload PDF while asking for HTML"));
  // No document type has this value; the cast gets it past the compiler as a request from outside
  // could bring it.
  EXPECT_THAT(CreateReport(Env(), Create(static_cast<svc::DocumentType>(9))),
              FailsWith("unknown report type"));
  EXPECT_THAT(GetReport(Env(), Named(static_cast<svc::DocumentType>(9))),
              FailsWith("unknown report type"));
  EXPECT_THAT(EmailReport(Env(), Named(static_cast<svc::DocumentType>(9))),
              FailsWith("unknown report type"));
  // The type is valid and the failure comes from the environment, which has no planner.
  EXPECT_THAT(CreateReport(Env(), Create(svc::ForestWorkOrder)),
              FailsWith("configClient is required"));
  EXPECT_THAT(CreateReport(Env(), svc::CreateReportRequest()), FailsWith("missing jobId"));
  EXPECT_THAT(EmailReport(Env(), svc::ReportRequest()), FailsWith("missing jobId"));

  // A document that was never stored is an answer with only `emptyResult` set, not an error, so
  // callers have to look at that flag.
  ASSERT_OK_AND_ASSIGN(const auto none, GetReport(Env(), Named(svc::BillingReport)));
  EXPECT_TRUE(none.emptyresult());
  EXPECT_EQ(none.data(), "");

  pdf_.Inject(standin::PdfFailure::kServerError);
  // With a usable work order in place, the generator's error is the only thing left that can fail
  // this report.
  Store(kWorkOrderFile, standin::LinesToPdf("Arbeidsordre"));
  EXPECT_FALSE(CreateReport(Env(), Create(svc::EndReport, true)));
  // The failure comes before the upload, so no half-made report is left in storage.
  EXPECT_EQ(Stored(kEndReportFile), "");

  // An empty choice must count the same as none; both making and mailing depend on it.
  ASSERT_OK(appsetup::SetCurrentZedaVudavOrgNum(app_.snapshot().store(), ""));
  EXPECT_THAT(CreateReport(Env(), Create(svc::EndReport)),
              FailsWith("no current admin organisation chosen"));
  EXPECT_THAT(EmailReport(Env(), Named(svc::EndReport)),
              FailsWith("no current admin organisation chosen"));
}

TEST_F(ReportOperationsTest, ABillingReportIsMadeOnlyWhenItsMeasuresAreComplete) {
  // Asks for an upload, so a report that gets through would be rendered and stored rather than
  // looked up.
  const svc::CreateReportRequest billing = Create(svc::BillingReport, true);
  const Result<svc::GetAttachmentResponse> refused = CreateReport(Env(), billing);
  ASSERT_FALSE(refused);
  // The stand's title is its collection's name, as the stand layer has no title of its own.
  EXPECT_EQ(refused.error().text(),
            "UMPPlantingGeom mangler påkrevd felt:\n«tree_kind» (tree_kind)\n\n\n"
            "UMPPlantingGeom må markéres som ferdig \n\n");
  // The refusal comes before rendering, so nothing has been stored.
  EXPECT_EQ(Stored(kBillingFile), "");

  // The other documents are not checked.
  EXPECT_OK(ValidateReport(Env(), Create(svc::EndReport)));
  EXPECT_OK(ValidateReport(Env(), Create(svc::ForestOwnerContract)));

  Finish();
  ASSERT_OK_AND_ASSIGN(const svc::GetAttachmentResponse made, CreateReport(Env(), billing));
  EXPECT_EQ(made.filename(), kBillingFile);
  ASSERT_OK_AND_ASSIGN(const std::string text, standin::PdfToText(made.data()));
  EXPECT_THAT(text, HasSubstr("Faktureringsgrunnlag Planting"));
  EXPECT_EQ(Stored(kBillingFile), made.data());

  // Only the job's id differs from the request that just succeeded. A job that is not found must
  // fail, and not pass as one without incomplete measures.
  svc::CreateReportRequest missing_job = billing;
  missing_job.mutable_jobid()->set_globalid("job-9");
  EXPECT_THAT(CreateReport(Env(), missing_job), FailsWith("failed to find feature for job detail"));
}

// A measure's title is the name the user gave it, which may name a person. The user reads it in
// the error; the validation's log line leaves it out.
TEST_F(ReportOperationsTest, TheValidationsLogLineLeavesOutWhatTheUserNamedTheMeasure) {
  // The layer is the fixture's own with one change: its display field now points at `_title`, so
  // the stand's title comes from that field and no longer from the collection's name.
  featurelayer::FeatureLayerInfo layer =
      fixture::AppLayer(fixture::kStands, {{"tree_kind", "String", R"("nullable": false)"}});
  layer.DisplayField = "_title";
  app_.servers().sync().SetLayer(fixture::kStands, layer);
  ASSERT_OK(syncfeatures::SetValue(app_.dbs(), fixture::kStands, fixture::kStandId, "_title",
                                   Value(std::string("Ola Nordmanns teig"))));
  // SetLayer changed the layer on the server only; the sync is there to bring the change to the
  // app before the report is asked for.
  ASSERT_OK(app_.Open(fixture::kStands)->TriggerSync({}));

  // The capture starts after the setup, so that the lines examined are those of the call below.
  const fixture::LogCapture log;
  const Result<svc::GetAttachmentResponse> refused =
      CreateReport(Env(), Create(svc::BillingReport, true));
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().text(), HasSubstr("Ola Nordmanns teig mangler påkrevd felt:"));
  // Shows that the line was written at all. Without this, the check that the name is absent would
  // also hold for an empty log.
  EXPECT_TRUE(log.Holds("report validation errors for user: "));
  EXPECT_FALSE(log.Holds("Ola Nordmann")) << log.Text();
}

// Follows one billing report from mail to marks to the stored report's status, then mails an end
// report of the same job to see the effect of the marks.
TEST_F(ReportOperationsTest, AMailedBillingReportIsArchivedAndTheNextAsksForACredit) {
  Store(kBillingFile, standin::LinesToPdf("Faktureringsgrunnlag"));
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse sent,
                       EmailReport(Env(), Named(svc::BillingReport)));
  // `success` stays false even for a mail that went out; the alert's type and text carry the
  // outcome.
  EXPECT_FALSE(sent.success());
  EXPECT_EQ(sent.alert().type(), svc::PBAlertMessage::Info);
  EXPECT_EQ(sent.alert().message(), std::string("Fakturagrunnlag sendt til ") + kReceiver);

  ASSERT_THAT(mail_.Sent(), SizeIs(1));
  const standin::SentMail mail = mail_.Sent()[0];
  // The billing report goes to the organisation's configured receiver, with the user only in copy.
  EXPECT_THAT(mail.to, ElementsAre(kReceiver));
  EXPECT_THAT(mail.cc, ElementsAre("kari@ulvmark.invalid"));
  EXPECT_THAT(mail.bcc, IsEmpty());
  EXPECT_EQ(mail.subject, "Se vedlegg for skogkulturoppdrag hos Per Skogeier");
  // There is no request for a credit, as the body is put together before the sent date is written.
  EXPECT_EQ(mail.html,
            "Avsender: Kari Nordmann, epost: kari@ulvmark.invalid, tlf: +4790000001<br><br>"
            "Se vedlegg<br>");
  ASSERT_THAT(mail.attachments, SizeIs(1));
  EXPECT_EQ(mail.attachments[0].name, kBillingFile);
  EXPECT_EQ(mail.attachments[0].type, "application/pdf");
  // The mail carries the content as Base64; once decoded it has to be the stored file unchanged.
  EXPECT_EQ(mail.attachments[0].bytes, Stored(kBillingFile));

  EXPECT_EQ(app_.Stored(fixture::kJobs, fixture::kJobId, "_UMPPlantingGeom_status"),
            Value("Arkivert"));
  // A missing date becomes 0, which is far from the current time and fails the comparison below.
  const double when =
      app_.Stored(fixture::kJobs, fixture::kJobId, "_UMPPlantingGeom_billingSent_Date")
          .Number()
          .value_or(0);
  // The tolerance leaves room for the clock to move between the write and this check.
  EXPECT_NEAR(when, oqtime::ToEpochD(app_.clock().Now()), 1);
  // The status of the stored report is built from the configured receiver and the date just
  // written.
  ASSERT_OK_AND_ASSIGN(const auto status, GetReport(Env(), Named(svc::BillingReport)));
  EXPECT_EQ(status.status(), std::string("Sendt til ") + kReceiver + " " +
                                 oqtime::Format(app_.clock().Now(), oqtime::kNorwegianDate,
                                                oqtime::DeviceLocation()));

  // Any later mail of the job asks for the billed one to be credited; an end report goes to the
  // user.
  Store(kEndReportFile, standin::LinesToPdf("Sluttrapport"));
  // The user is now the receiver, where before the user was only in copy.
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse end, EmailReport(Env(), Named(svc::EndReport)));
  EXPECT_EQ(end.alert().message(), "Fakturagrunnlag sendt til kari@ulvmark.invalid");
  ASSERT_THAT(mail_.Sent(), SizeIs(2));
  EXPECT_THAT(mail_.Sent()[1].to, ElementsAre("kari@ulvmark.invalid"));
  // The sent date belongs to the billing report, yet the notice appears in a mail with the end
  // report, as it is asked for whatever the document.
  EXPECT_THAT(mail_.Sent()[1].html,
              HasSubstr("Se vedlegg<br><br>OBS! Forrige fakturagrunnlag skal krediteres.<br>"));
}

// A sent date that is not a finite number was never a time of sending: no status, and no credit
// asked for in the next mail.
TEST_F(ReportOperationsTest, ASentDateThatIsNotFiniteCountsAsNotSent) {
  Store(kBillingFile, standin::LinesToPdf("Faktureringsgrunnlag"));
  // Infinity is a valid double that the field accepts, so the value does reach the code that reads
  // the date.
  ASSERT_OK(syncfeatures::SetValue(app_.dbs(), fixture::kJobs, fixture::kJobId,
                                   "_UMPPlantingGeom_billingSent_Date",
                                   Value(std::numeric_limits<double>::infinity())));
  ASSERT_OK_AND_ASSIGN(const auto stored, GetReport(Env(), Named(svc::BillingReport)));
  EXPECT_EQ(stored.status(), "");
  ASSERT_OK(EmailReport(Env(), Named(svc::BillingReport)));
  ASSERT_THAT(mail_.Sent(), SizeIs(1));
  EXPECT_THAT(mail_.Sent()[0].html, Not(HasSubstr("krediteres")));
}

// The marks come after the mail: a status that cannot be written is the answer, though the mail
// has gone; a sent date that cannot be written is only logged.
TEST_F(ReportOperationsTest, AMarkThatCannotBeWrittenComesAfterTheMail) {
  // Soil preparation has the status field but not the date field in this job layer, so the first
  // mark succeeds and the second cannot.
  svc::ReportRequest soil = Named(svc::BillingReport);
  soil.mutable_jobid()->set_subcollection("UMPMarkberedningGeom");
  Store("faktureringsgrunnlag-UMPMarkberedningGeom.pdf", standin::LinesToPdf("Markberedning"));
  // The operation still answers with the ordinary message, as the failed date is not passed on.
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse sent, EmailReport(Env(), soil));
  EXPECT_EQ(sent.alert().message(), std::string("Fakturagrunnlag sendt til ") + kReceiver);
  EXPECT_EQ(app_.Stored(fixture::kJobs, fixture::kJobId, "_UMPMarkberedningGeom_status"),
            Value("Arkivert"));
  EXPECT_THAT(mail_.Sent(), SizeIs(1));

  // Young-stand care lacks the status field too, so the first mark fails and its error becomes the
  // answer.
  svc::ReportRequest care = Named(svc::BillingReport);
  care.mutable_jobid()->set_subcollection("UMPUngskogpleieGeom");
  Store("faktureringsgrunnlag-UMPUngskogpleieGeom.pdf", standin::LinesToPdf("Ungskogpleie"));
  EXPECT_THAT(EmailReport(Env(), care),
              FailsWith("unknown attribute '_UMPUngskogpleieGeom_status'"));
  // Counts the mail from the soil preparation and the one from the call that has just failed,
  // which shows that sending came first.
  EXPECT_THAT(mail_.Sent(), SizeIs(2));
}

// Each of the three attempts stops before the marks: twice for want of a document and once for
// want of a receiver.
TEST_F(ReportOperationsTest, WithoutReceiverOrDocumentNothingIsSentOrMarked) {
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse missing,
                       EmailReport(Env(), Named(svc::BillingReport)));
  EXPECT_EQ(missing.alert().type(), svc::PBAlertMessage::Error);
  EXPECT_EQ(missing.alert().message(), "Vedlegget finnes ikke");

  // A name that only begins like the stored one is another document.
  Store("faktureringsgrunnlag-UMPPlantingGeom.pdf.old", "%PDF old");
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse only_like,
                       EmailReport(Env(), Named(svc::BillingReport)));
  EXPECT_EQ(only_like.alert().message(), "Vedlegget finnes ikke");

  Store(kBillingFile, standin::LinesToPdf("Faktureringsgrunnlag"));
  // The document is now in place, and the lookup of the receiver gives an empty address, so it is
  // the sending that fails.
  config_.BillingReportReceiverEmail.clear();
  EXPECT_THAT(EmailReport(Env(), Named(svc::BillingReport)), FailsWith("missing receiver e-mail"));
  EXPECT_THAT(mail_.Sent(), IsEmpty());
  // An unset field reads as an empty Value, so the stand's status has not been touched by any of
  // the attempts.
  EXPECT_EQ(app_.Stored(fixture::kJobs, fixture::kJobId, "_UMPPlantingGeom_status"), Value());
}

}  // namespace
}  // namespace ovra::reports
