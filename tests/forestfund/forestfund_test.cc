// The forest-fund page of a finished planting job through the C entry points: the page and its
// sums, the invoice uploaded and read, the file shown, the application sent to the relay and
// mailed, the relay's refusals, and a page of another job than the one opened last.
#include <gmock/gmock.h>

#include <random>

#include "base/pdf/pdf.h"
#include "base/text/strings.h"
#include "devadav/jobs/company.h"
#include "testing/check/check.h"
#include "testing/jobs_app/jobs_app.h"
#include "testing/mail/mail_service.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"
#include "testing/pdf_to_text/pdf_to_text.h"
#include "tests/jobs/jobs_host.h"

namespace ovra::fixture {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

constexpr char kOrder[] = "job-2";
constexpr char kArea[] = "stand-3";
// The name the app gives the joined file, which ends in the measure collection that Page asks for.
constexpr char kInvoiceFile[] = "faktura_og_grunnlag_UMPPlantingGeom.pdf";

// Built once, before the tests start, and reused by them, so an upload can be repeated with
// identical bytes.
const std::string kInvoice = standin::InvoicePdf();

// Takes the first list by value in order to extend the copy. T is deduced from that first argument
// alone, which lets callers write the second list in plain braces.
template <class T>
std::vector<T> Joined(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Åse's job 2 is a finished planting of one new-planting area, with its done work; the admin app
// syncs the fund's collections of Ulvmark.
class ForestFundHostTest : public JobsHostTest {
 protected:
  ForestFundHostTest() {
    // Publishes the job layer with the usual fields plus the ones this page needs: the two
    // addresses for the mail and the numbers of the property.
    servers_.PublishLayer(kJobs, Joined(JobFields(), {{"forestOwnerEmail"},
                                                      {"plannerEmail"},
                                                      {"gridNum", "Integer"},
                                                      {"holdingNum", "Integer"},
                                                      {"muniNum", "Integer"}}));
    servers_.PublishLayer(
        kStands,
        Joined(MeasureFields(),
               {{"job_type"}, {"hoydelag"}, {"bonitet"}, {"markslag"}, {"work_price_Decimal2"}}));
    servers_.PublishLayer("UMDoneWork",
                          {{"_subCollection"}, {"num_planted", "Integer"}, {"tree_kind"}});
    // The fund's collections are published without fields or data, taking their names from the
    // app's own list, so a collection added there is published here too.
    for (const std::string_view name : jobs::kForestFundCollections) {
      servers_.PublishLayer("UM" + std::string(name));
    }
    // The status marks the planting as finished. The owner's name holds an ampersand and Norwegian
    // letters, so the page has to carry both through unchanged.
    servers_.sync().Put(kJobs, kOrder,
                        {{"_UMPPlantingGeom_status", "Oppdrag ferdig"},
                         {"_job_nrs", "1003 (Planting)"},
                         {"forestOwnerName", "Åse Li & sønn"},
                         {"forestOwnerEmail", "ase@skogeier.test"},
                         {"plannerEmail", "planlegger@ulvmark.test"},
                         {"plannerOrgNum", kOwnerOrgNum},
                         {"muniNum", 301},
                         {"gridNum", 12},
                         {"holdingNum", 3}},
                        kInsideStand);
    // The stand and its done work share this one rectangle, so the work lies exactly on the
    // planned area.
    const geometry::Geometry area = Rectangle(kStandCorner, 100, 100);
    servers_.sync().Put(kStands, kArea,
                        {{"_parentGlobalId", kOrder},
                         {"_type", "Planting"},
                         {"job_type", "Nyplanting"},
                         {"tree_kind", "Gran"},
                         {"hoydelag", "3"},
                         {"bonitet", "14"},
                         {"markslag", "Skogmark"},
                         {"work_price_Decimal2", "5"}},
                        area);
    // The done work has the same id as its stand but lives in another collection, and
    // _subCollection says which one the stand is in. Its 1000 plants match the text of the billing
    // report below.
    servers_.sync().Put("UMDoneWork", kArea,
                        {{"_parentGlobalId", kOrder},
                         {"_subCollection", kStands},
                         {"num_planted", 1000},
                         {"tree_kind", "Gran"}},
                        area);

    // Answer ties a name to an action, and a run triggers it with host.Ask and gets the returned
    // text back. The report is stored on request and not at set-up, because the first test must
    // see an upload fail while it is absent.
    Answer("store the billing report", [this] {
      servers_.storage().Put("umraravadaded-test", "job-2/faktureringsgrunnlag-UMPPlantingGeom.pdf",
                             standin::LinesToPdf("Faktureringsgrunnlag\nPlanting 1000 planter"));
      return std::string("stored");
    });
    // The run's process shares the stand-ins' listening sockets, so a refused connection would
    // wait for its limit there: the service fails with a status instead.
    Answer("text service down", [this] {
      pdf_to_text_.Inject(standin::PdfToTextFailure::kServerError);
      return std::string("down");
    });
    // Undoes the fault above, so that later uploads in the same run have their number read by the
    // service again.
    Answer("text service up", [this] {
      pdf_to_text_.ClearFaults();
      return std::string("up");
    });
    // Queues a single failing answer for the relay, to be met by the next submission.
    Answer("relay fails", [this] {
      servers_.sync().skogfond().QueueAnswer(standin::SkogfondRelay::ServerError());
      return std::string("queued");
    });
    // Sums up the applications the relay has received as one line of text, since a run can only be
    // handed a string. Each entry ends in a semicolon, so counting semicolons counts applications.
    Answer("applications", [this] {
      std::string told;
      for (const auto& application : servers_.sync().skogfond().Applications()) {
        // A missing or empty list of owners or measures gives an empty code instead of a crash,
        // and an application without an invoice gives pages=0. The expectation in the test then
        // fails with a readable text.
        const ValueList* owners = application.request.Get("skogeier").IfList();
        const ValueList* measures =
            owners && !owners->empty() ? owners->front().Get("tiltak").IfList() : nullptr;
        told += Sprintf(
            "%v %v vat=%v pages=%v;", application.orgnr,
            application.request.Get("leveranse_ID").AsText(),
            measures && !measures->empty() ? measures->back().Get("hovedkode").AsText() : "",
            application.invoices.empty()
                ? 0
                : pdf::PageCount(application.invoices.front()).value_or(0));
      }
      return told;
    });
    // Same form as the applications: one entry per mail, closed by a semicolon, and an empty
    // string when nothing was sent.
    Answer("mails", [this] {
      std::string told;
      for (const standin::SentMail& mail : mail_.Sent()) {
        told += Sprintf("%v to=%v bcc=%v files=%v;", mail.subject, text::Join(mail.to, ","),
                        text::Join(mail.bcc, ","), mail.attachments.size());
      }
      return told;
    });
  }

  // Made here: a run is a forked process, which leaves qpdf alone.
  const std::string compressed_ = pdf::Merge(kInvoice, {}).value();
  standin::MailService mail_;
  standin::PdfToTextService pdf_to_text_;
  // Must stay below the two services, because members are initialised in the order they are
  // declared and this one calls Configure on both. They are destroyed in reverse, so the settings
  // go before the services they point at.
  const ScopedSettings settings_{[this](Settings& s) {
    mail_.Configure(s, kOwnerOrgNum);
    s.Mail.DefaultSenderOrgNum = kOwnerOrgNum;
    pdf_to_text_.Configure(s);
  }};
};

// The identity of a fund page: its table type, job and measure. Changes carry it too, and the app
// compares it with the job opened last.
svc::DetailsPageRequest Page(const std::string& order = kOrder) {
  svc::DetailsPageRequest request;
  request.set_tabletype(svc::SilviCultureSkogfond);
  request.mutable_jobid()->set_globalid(order);
  request.mutable_jobid()->set_collection(kJobs);
  request.mutable_jobid()->set_subcollection(kStands);
  return request;
}

// Opens the page afresh through DetailsPage, which also makes its job the last opened one. Uploads
// and button presses depend on that having happened.
Result<svc::EditModelPage> Open(Host& host, const std::string& order = kOrder) {
  return host.Call<svc::EditModelPage>("DetailsPage", Page(order));
}

// Reads the page as it stands after changes, for example with the invoice number that an upload
// has just filled in.
Result<svc::EditModelPage> Ongoing(Host& host) {
  return host.Call<svc::EditModelPage>("DetailsPageOngoing", Page());
}

// Sends the file as a changed value of the page. A refusal comes in two forms: the call itself
// fails, as for data that is not a PDF, or it succeeds with an alert for the user, as for an empty
// or too large file. Callers have to check the right one.
Result<svc::EmptyResponse> Upload(Host& host, std::string data) {
  svc::DetailsValueChangeRequest change;
  *change.mutable_pagerequest() = Page();
  change.mutable_uploadfilebutton()->set_type(svc::INVOICE);
  change.mutable_uploadfilebutton()->set_data(std::move(data));
  return host.Call<svc::EmptyResponse>("DetailsValueChanged", change);
}

// Presses a button of the fund page by its id. The request names job-2 whatever page was opened
// last, which the test of another job relies on.
Result<svc::EmptyResponse> Press(Host& host, const std::string& id) {
  svc::DetailsValueChangeRequest change;
  *change.mutable_pagerequest() = Page();
  change.mutable_button()->set_id(id);
  return host.Call<svc::EmptyResponse>("DetailsValueChanged", change);
}

// The request names a kind of file but no job, so a fund page must have been opened first to
// settle whose invoice is meant.
Result<svc::DetailsGetFileResponse> File(Host& host) {
  svc::DetailsGetFileRequest request;
  request.set_type(svc::INVOICE);
  return host.Call<svc::DetailsGetFileResponse>("GetDetailsFile", request);
}

// The value a row of the invoice card shows.
std::string Shown(const svc::EditModelPage& page, std::string_view title) {
  // Section 1 is the invoice card. The first row with this title and a short text, long text or
  // integer decides. A row of another kind is passed over, and "(none)" tells a missing row from
  // an empty value.
  for (const auto& row : page.sections(1).fields()) {
    if (row.title() != title) continue;
    if (row.has_shorttext()) return row.shorttext().value();
    if (row.has_longtext()) return row.longtext().value();
    if (row.has_integer()) return std::to_string(row.integer().value());
  }
  return "(none)";
}

std::string LastRow(const svc::EditModelPage& page) {
  // Takes the last row of the invoice card, where the page reports how far the submission has
  // come. The card must have at least one row.
  const svc::EditModelField& row = page.sections(1).fields().rbegin()[0];
  if (row.has_label()) return row.label().labeltext();
  if (row.has_longtext()) return row.longtext().value();
  return row.has_button() ? row.button().title() : "";
}

// The steps form one story and build on each other: the page before an invoice, uploads,
// submission, then repeats. Moving a step changes what the later ones find.
TEST_F(ForestFundHostTest, AnInvoiceIsUploadedReadShownSentAndMailed) {
  EXPECT_TRUE(Run([this](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, Open(host));
    ASSERT_EQ(page.failure(), "");
    EXPECT_EQ(page.title(), "Skogfond");
    ASSERT_THAT(page.sections(), SizeIs(3));
    EXPECT_EQ(Shown(page, "komnr"), "301");
    EXPECT_EQ(Shown(page, "skogeiernavn"), "Åse Li & sønn");
    const auto& summary = page.sections(0).fields();
    // std::stod reads the leading number and stops at the first character that does not fit, so an
    // ending such as ",-" does no harm.
    const double cost = std::stod(summary[0].namevalueinfo().value());
    EXPECT_GT(cost, 0);
    // The other two rows are 25 % of the cost and the sum of both. A cost of 1000 would give
    // "250.00,-" and "1250.00,-". The test leaves the cost itself open and checks the relation.
    EXPECT_EQ(summary[1].namevalueinfo().value(), Sprintf("%.2f,-", cost * 0.25));
    EXPECT_EQ(summary[2].namevalueinfo().value(), Sprintf("%.2f,-", cost * 1.25));
    EXPECT_EQ(LastRow(page), "Fakturagrunnlaget er ikke klart");

    // Without a billing report there is nothing to join the invoice with.
    EXPECT_FALSE(Upload(host, kInvoice));
    ASSERT_EQ(host.Ask("store the billing report"), "stored");
    ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse uploaded, Upload(host, kInvoice));
    EXPECT_TRUE(uploaded.success());
    EXPECT_EQ(uploaded.alert().message(), "Faktura lastet opp");
    // The number was not typed by anyone: it was read out of the uploaded PDF and now fills the
    // row of the card.
    ASSERT_OK_AND_ASSIGN(const svc::EditModelPage numbered, Ongoing(host));
    EXPECT_EQ(Shown(numbered, "invoice"), "104711");

    // One PDF: the invoice, then the billing report.
    ASSERT_OK_AND_ASSIGN(const svc::DetailsGetFileResponse file, File(host));
    EXPECT_EQ(file.filename(), kInvoiceFile);
    // Checks the joined file as a PDF before its text is searched, so a broken merge is told apart
    // from a missing part.
    EXPECT_OK(standin::QpdfCheck(file.data()));
    ASSERT_OK_AND_ASSIGN(const std::string text, standin::PdfToText(file.data()));
    EXPECT_THAT(text, HasSubstr("Faktnr.:"));
    EXPECT_THAT(text, HasSubstr("Faktureringsgrunnlag"));

    // With the text service down, the number comes from the file's own text; a compressed
    // invoice cannot be read so, and the user is asked to type it.
    ASSERT_EQ(host.Ask("text service down"), "down");
    ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse raw, Upload(host, kInvoice));
    EXPECT_EQ(raw.alert().message(), "Faktura lastet opp");
    // The upload counts as a success although no number could be read. The caution is what tells
    // the user that something is left to do.
    ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse compressed, Upload(host, compressed_));
    EXPECT_TRUE(compressed.success());
    EXPECT_EQ(compressed.alert().type(), svc::PBAlertMessage::Caution);
    ASSERT_EQ(host.Ask("text service up"), "up");
    // Puts the readable invoice back in place of the compressed one. The bytes kept next are the
    // measure for the rejected uploads that follow.
    ASSERT_OK(Upload(host, kInvoice));
    const std::string stored = File(host).value().data();

    // Uploads that are no invoice are answered; the stored one stays.
    ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse empty, Upload(host, ""));
    EXPECT_EQ(empty.alert().message(), "Fila er tom");
    // 20 << 20 is 20,971,520 bytes, so this file is one byte over the limit.
    ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse large,
                         Upload(host, std::string((20 << 20) + 1, '%')));
    EXPECT_FALSE(large.success());
    EXPECT_EQ(large.alert().message(), "Fila er for stor (over 20 MB)");
    // Here the call fails as a whole, unlike the empty and the oversized file, which are answered
    // with an alert.
    EXPECT_FALSE(Upload(host, "Dette er ingen PDF"));
    EXPECT_EQ(File(host).value().data(), stored);

    ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse sent,
                         Press(host, "send_to_skogfond_and_forest_owner"));
    EXPECT_EQ(sent.alert().message(), "Innsending OK og e-post sendt til skogeier og planlegger");
    const std::string applications = host.Ask("applications");
    // The delivery id starts with the invoice number read from the PDF, followed by an underscore
    // and a bracket. The rest of it is left unchecked.
    EXPECT_THAT(applications, HasSubstr(Sprintf("%v 104711_(", kOwnerOrgNum)));
    // Two pages show that the fund received the joined file, one page of invoice and one of
    // billing report.
    EXPECT_THAT(applications, HasSubstr("vat=730 pages=2;"));
    EXPECT_EQ(std::count(applications.begin(), applications.end(), ';'), 1);
    // Ulvmark's own mail settings give the subject; a test build adds the blind copies.
    EXPECT_THAT(
        host.Ask("mails"),
        HasSubstr("TEST: Faktura fra Ulvmark to=ase@skogeier.test bcc=kari@ulvmark.invalid"));
    EXPECT_THAT(host.Ask("mails"), HasSubstr("files=1;"));
    ASSERT_OK_AND_ASSIGN(const svc::EditModelPage accepted, Ongoing(host));
    EXPECT_EQ(LastRow(accepted), "✅ Sendt til Skogfond");
    // Once the fund has accepted, the first field of the last section is locked.
    EXPECT_FALSE(accepted.sections(2).fields(0).editable());

    // Sent again, the relay knows it; then the relay fails, and what the fund accepted stays so.
    ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse again, Press(host, "send_to_skogfond_only"));
    EXPECT_EQ(again.alert().message(), "Skogfond allerede sendt inn");
    ASSERT_EQ(host.Ask("relay fails"), "queued");
    // The submission meets the error queued just before. The row checked after it must still show
    // the earlier acceptance.
    ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse failed, Press(host, "send_to_skogfond_only"));
    EXPECT_THAT(failed.alert().message(), HasSubstr("Innsending feilet"));
    ASSERT_OK_AND_ASSIGN(const svc::EditModelPage refused, Ongoing(host));
    EXPECT_EQ(LastRow(refused), "✅ Sendt til Skogfond");
    // Neither the repeated nor the refused submission is mailed.
    const std::string mails = host.Ask("mails");
    EXPECT_EQ(std::count(mails.begin(), mails.end(), ';'), 1);
  }));
}

// The app holds one open page at a time. A change meant for job-2 must be refused once job-1 has
// been opened, or the invoice could end up with the wrong job.
TEST_F(ForestFundHostTest, APageOfAnotherJobThanTheLastOpenedChangesNothing) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_EQ(host.Ask("store the billing report"), "stored");
    ASSERT_OK(Open(host));
    ASSERT_OK(Upload(host, kInvoice));
    const std::string stored = File(host).value().data();

    // The job page of job 1 is opened in between.
    svc::DetailsPageRequest job_page = Page("job-1");
    job_page.mutable_jobid()->set_subcollection(kClearings);
    // A different table type as well as a different job, so any page opened through DetailsPage is
    // enough to displace the fund page.
    job_page.set_tabletype(svc::SilviCultureJobs);
    ASSERT_OK(host.Call<svc::EditModelPage>("DetailsPage", job_page));
    const std::string refusal =
        "Skogfondsiden hører ikke til jobben som sist ble åpnet. Åpne "
        "den på nytt.";
    // This invoice has another number and other bytes than the stored one, so the comparison at
    // the end would reveal it if the upload had got through.
    EXPECT_EQ(ErrorOf(Upload(host, standin::LinesToPdf("Faktnr.: 999999"))), refusal);
    EXPECT_EQ(ErrorOf(Press(host, "send_to_skogfond_and_forest_owner")), refusal);
    EXPECT_EQ(ErrorOf(Press(host, "send_to_skogfond_only")), refusal);
    EXPECT_EQ(host.Ask("applications"), "");
    EXPECT_EQ(host.Ask("mails"), "");

    // Opened again, it acts.
    ASSERT_OK(Open(host));
    EXPECT_EQ(File(host).value().data(), stored);
  }));
}

TEST_F(ForestFundHostTest, RandomBytesAreAnswered) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK(Open(host));
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(19);
    for (int round = 0; round < 40; ++round) {
      // Lengths run from 0 to 399 bytes, so an empty request can occur too. The same bytes go to
      // five methods and then, behind a PDF header, to an upload. The answers are ignored, as the
      // point is that the app survives.
      std::string bytes(random() % 400, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      for (const char* method : {"DetailsPage", "DetailsPageOngoing", "DetailsValueChanged",
                                 "DetailsValueDone", "GetDetailsFile"}) {
        (void)host.CallBytes(method, bytes);
      }
      (void)Upload(host, "%PDF-1.4\n" + bytes);
    }
    // The page still answers.
    ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, Open(host));
    EXPECT_EQ(page.title(), "Skogfond");
  }));
}

}  // namespace
}  // namespace ovra::fixture
