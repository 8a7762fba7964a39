// A job's report documents through the C entry points: the work order, the contract and the end
// report made and stored, the end report with the work order after its pages, fetched and reused;
// the billing report checked, made and mailed, marked as archived on the server, and credited on
// the next mail.
#include <gmock/gmock.h>

#include "base/pdf/pdf.h"
#include "base/text/strings.h"
#include "org/companies/registry.h"
#include "org/orgconfig/sync_collections.h"
#include "org/syncconfig/built_in.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/jobs_app/jobs_app.h"
#include "testing/mail/mail_service.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"
#include "tests/jobs/jobs_host.h"

namespace ovra::fixture {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The default receiver of the fixture. It goes into Mail.BillingReportTestReceiver, and the tests
// expect it both in the mail's "to" and in the status a billing report gets once it is mailed.
constexpr char kReceiver[] = "fakturagrunnlag@ulvmark.invalid";
// Compared whole with the filename of the answer, and found again as the attachment's name in the
// mail.
constexpr char kEndReportFile[] = "sluttrapport-UMPPlantingGeom.pdf";
constexpr char kBillingFile[] = "faktureringsgrunnlag-UMPPlantingGeom.pdf";

// The customer's report template, and the planner's, as a reader of the PDF sees them.
constexpr char kTemplate[] =
    "<html><body><h1>{{header.title}}</h1>"
    "{{#header.rows}}<p>{{title}}: {{value}}</p>{{/header.rows}}"
    "{{#sections}}{{#fields}}<h2>{{title}}</h2>{{#rows}}<p>{{title}}: {{value}}</p>{{/rows}}"
    "{{/fields}}{{#table}}<h2>{{title}}</h2>{{#rows}}<p>{{#cells}}{{.}} {{/cells}}</p>{{/rows}}"
    "{{/table}}{{#image}}<p>Bilde {{comment}}</p>{{/image}}{{/sections}}</body></html>";

// Job 1's planting is controlled, counted, done and photographed; job 2's planting has no tree
// kind, which a billed planting must have, and is not done.
class ReportsHostTest : public JobsHostTest {
 protected:
  // The receiver is a parameter so that a derived fixture can start with another one. The settings
  // are already in force when this body runs, because settings_ is a member; the body then fills
  // the servers, which must be done before a test starts its host.
  explicit ReportsHostTest(std::string receiver = kReceiver) : receiver_(std::move(receiver)) {
    // Report templates are fetched by their address, not through the configuration client.
    servers_.config().ServeOnlyTheClient(false);
    // The same template under two addresses: this one, and the planner's, which
    // planner-ulvmark-beta.json below refers to.
    servers_.config().Put("rapporter/ulvmark/generic-test.html", kTemplate);
    servers_.config().Put("rapporter/ulvmark/planner.html", kTemplate);
    // The JSON is pieced together around servers_.config().url(), since the template addresses
    // must be full ones and the server's address is known only at run time. It gives a template
    // for generic reports and a separate one for a single collection.
    servers_.config().Put(
        "planner-ulvmark-beta.json",
        R"({"name": "Planlegging", "sync": {"orgPrefix": "UM"}, "genericReports": {"template": ")" +
            servers_.config().url() + R"(/rapporter/ulvmark/planner.html"}, "reports": [)" +
            R"({"collection": "UMRAravadaded", "template": ")" + servers_.config().url() +
            R"(/rapporter/ulvmark/kontrakt.html"}]})");
    servers_.config().Put("rapporter/ulvmark/kontrakt.html",
                          "<html><body><h1>Skogeierkontrakt</h1></body></html>");
    // Points at the generator in pdf_, which is why the address is put in here and not written out
    // as a constant.
    servers_.config().Put("planner-beta.json",
                          R"({"name": "Planlegger", "pdfgenerator": ")" + pdf_.url() + R"("})");
    // The collections as the built-in sync configuration has them for this organisation. The
    // layers for jobs and stands are published from these.
    const orgconfig::ConfigSyncCollections collections =
        syncconfig::HardCodedSyncConfig(syncconfig::kAdminAppName, true,
                                        std::vector<std::string>{kOwnerOrgNum})
            ->Build(std::vector{companies::PrefixForOrgNum(kOwnerOrgNum)})
            .collections;
    // The usual job fields and one more, so that the published job layer has a place for the date
    // of billing.
    std::vector<FieldSpec> jobs = JobFields();
    jobs.push_back({"_UMPPlantingGeom_billingSent_Date", "Double"});
    servers_.PublishLayer(*orgconfig::GetCollection(collections, kJobs), jobs);
    // tree_kind is declared as not nullable. Job 2 has no tree kind, and the billing test expects
    // it to be refused with this field named in the message.
    std::vector<FieldSpec> stands = MeasureFields();
    stands.push_back({"tree_kind", "String", R"("nullable": false)"});
    servers_.PublishLayer(*orgconfig::GetCollection(collections, kStands), stands);
    servers_.PublishLayer(
        "UMDoneWork",
        {{"_subCollection"}, {"contractor_done_Boolean", "Integer"}, {"num_planted", "Integer"}});
    servers_.PublishLayer("UMPlantingMottakskontroll", {{"refNr"}});
    servers_.PublishLayer("UMPlantingTelling", {{"bestand_str"}, {"count", "Integer"}});
    // The server keeps values by field number: the jobs again, in the layers as they are now.
    for (ServerFeature& feature : TwoJobs()) {
      // The attributes are moved out of the feature, so they cannot be read again after this call.
      servers_.sync().Put(feature.collection, feature.global_id, std::move(feature.attributes),
                          feature.geom);
    }

    // Tied to job 1 through _parentGlobalId. With its tree kind it gives job 1 what a billing
    // report requires, while job 2 is left without.
    servers_.sync().Put(kStands, "stand-1",
                        {{"_parentGlobalId", "job-1"},
                         {"_type", "Planting"},
                         {"_job_nr", "1001"},
                         {"tree_kind", "Gran"}},
                        Rectangle(kStandCorner, 100, 100));
    // Has the same global id as the stand, and _subCollection names the stand's collection: the
    // two together tell which stand the work was done on. The done flag of 1 is what sets job 1
    // apart from job 2, whose billing report is refused as not finished.
    servers_.sync().Put("UMDoneWork", "stand-1",
                        {{"_parentGlobalId", "job-1"},
                         {"_subCollection", kStands},
                         {"contractor_done_Boolean", 1},
                         {"num_planted", 1000}},
                        Rectangle(kStandCorner, 100, 100));
    // The reference number is looked for in the text of the finished end report, so a change here
    // must be made there too.
    servers_.sync().Put("UMPlantingMottakskontroll", "control-1",
                        {{"_parentGlobalId", "job-1"}, {"refNr", "R-17"}});
    servers_.sync().Put("UMPlantingTelling", "count-1",
                        {{"_parentGlobalId", "job-1"}, {"bestand_str", "A1"}, {"count", 12}});
    std::ignore = servers_.storage();

    // The test bodies are lambdas without captures and cannot reach the fixture's members. They
    // ask for them by name with host.Ask, and get the text made here. This one counts the requests
    // the generator has had, so two equal answers mean that it was not used in between.
    Answer("generated", [this] { return std::to_string(pdf_.server().Requests().size()); });
    // Each mail: its receivers, whether it asks for a credit, and the text of its PDF.
    Answer("mails", [this] {
      // One entry for each mail, in the order of Sent(), such as "to=a cc=b credit=false files=1
      // x.pdf opens=true text=...;". Without mails the answer is empty.
      std::string told;
      for (const standin::SentMail& mail : mail_.Sent()) {
        // A credit is recognised only by this sentence in the mail's HTML, so the wording here has
        // to follow the wording of the mail.
        told += Sprintf("to=%v cc=%v credit=%v files=%v", text::Join(mail.to, ","),
                        text::Join(mail.cc, ","),
                        mail.html.contains("OBS! Forrige fakturagrunnlag skal krediteres."),
                        mail.attachments.size());
        for (const auto& file : mail.attachments) {
          const bool opens = standin::QpdfCheck(file.bytes).has_value();
          // A PDF whose text cannot be read gives an empty text here, so the answer is still made
          // and the comparison in the test fails instead.
          told += Sprintf(" %v opens=%v text=%q", file.name, opens,
                          standin::PdfToText(file.bytes).value_or(""));
        }
        // Ends each mail, which lets a test look for ";to=" and so match a mail that is not the
        // first.
        told += ";";
      }
      return told;
    });
    // Calling back() on an empty vector is undefined, so no mail gives an empty answer.
    Answer("last mail", [this] {
      const std::vector<standin::SentMail> sent = mail_.Sent();
      return sent.empty() ? std::string() : sent.back().html;
    });
    // Read from the sync server and not from the host, so it shows a new status only when the
    // change has arrived there.
    Answer("server status", [this] {
      return servers_.sync().Attribute(kJobs, "job-1", "_UMPPlantingGeom_status").AsText();
    });
  }

  // Must stay declared before settings_, as must pdf_ and mail_: members are initialised in order
  // of declaration, and the function given to settings_ uses all three.
  const std::string receiver_;
  standin::PdfGenerator pdf_;
  standin::MailService mail_;
  const ScopedSettings settings_{[this](Settings& s) {
    pdf_.Configure(s);
    mail_.Configure(s, kOwnerOrgNum);
    s.Mail.DefaultSenderOrgNum = kOwnerOrgNum;
    s.Mail.BillingReportTestReceiver = receiver_;
  }};
};

// The default is job 1, the one with everything a report needs; the tests pass "job-2" to be
// refused.
svc::JobId Job(std::string global_id = "job-1") {
  svc::JobId job;
  job.set_globalid(std::move(global_id));
  job.set_collection(kJobs);
  job.set_subcollection(kStands);
  return job;
}

// The two flags are easily swapped: upload comes first, then html. Asking for both is an error.
// The result is handed back unchecked, so a test can expect either a document or an error text.
Result<svc::GetAttachmentResponse> Create(Host& host, svc::DocumentType type, bool upload,
                                          bool html = false, svc::JobId job = Job()) {
  svc::CreateReportRequest request;
  *request.mutable_jobid() = std::move(job);
  request.set_documenttype(type);
  request.set_uploadpdf(upload);
  request.set_returnhtml(html);
  return host.Call<svc::GetAttachmentResponse>("CreateReport", request);
}

// The request of GetReport and EmailReport. GetWorkOrder and GetContract take the job id alone.
svc::ReportRequest Named(svc::DocumentType type, svc::JobId job = Job()) {
  svc::ReportRequest request;
  *request.mutable_jobid() = std::move(job);
  request.set_documenttype(type);
  return request;
}

// StartWithTheJobs, waiting also for the collections that the reports read.
void StartWithTheReports(Host& host, const std::string& phone = kOwner) {
  ASSERT_OK(host.Start());
  // An ASSERT in a helper ends only the helper. Each call is therefore wrapped here, and callers
  // wrap this function in the same way, or the test would go on after a failed start.
  ASSERT_NO_FATAL_FAILURE(LogIn(host, phone));
  const svc::EmptyResponse chosen = Choose(host, kOwnerOrgNum);
  ASSERT_TRUE(chosen.success()) << chosen.alert().message();
  // Creating a report before these have arrived could miss the done work, the control or the
  // count.
  ASSERT_TRUE(AwaitUpdates(
      host, {kJobs, kStands, "UMDoneWork", "UMPlantingMottakskontroll", "UMPlantingTelling"}));
}

// Only the comment is checked afterwards: the template prints it as "Bilde Plantefelt". The photo
// is saved with the end report as its target, so it has to be in place before that report is made.
void SavePhoto(Host& host) {
  svc::SaveImageRequest request;
  request.mutable_image()->set_bytes("\xff\xd8\xff\xe0 jpeg");
  request.mutable_image()->set_comment("Plantefelt");
  *request.mutable_jobid() = Job();
  request.set_filename("foto1");
  request.set_target(svc::EndReport_);
  ASSERT_OK(host.Call<svc::EmptyResponse>("SaveImage", request));
}

TEST_F(ReportsHostTest, AnEndReportCarriesTheWorkOrderIsStoredFetchedAndMailed) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheReports(host));
    ASSERT_NO_FATAL_FAILURE(SavePhoto(host));

    // Without a work order there is nothing to put after the end report.
    EXPECT_EQ(ErrorOf(Create(host, svc::EndReport, true)),
              "arbeidsinstruks mangler for denne rapporten. Arbeidsinstruksen må genereres først");
    // From here on the end report can be made, since its work order is stored.
    ASSERT_OK_AND_ASSIGN(const auto order, Create(host, svc::ForestWorkOrder, true));
    EXPECT_EQ(order.filename(), "arbeidsinstruks-UMPPlantingGeom.pdf");
    ASSERT_OK(standin::QpdfCheck(order.data()));
    ASSERT_OK_AND_ASSIGN(const auto stored_order,
                         host.Call<svc::GetAttachmentResponse>("GetWorkOrder", Job()));
    EXPECT_EQ(stored_order.data(), order.data());

    // The contract is the planner's too.
    ASSERT_OK_AND_ASSIGN(const auto contract, Create(host, svc::ForestOwnerContract, true));
    EXPECT_EQ(contract.filename(), "skogeierkontrakt.pdf");
    EXPECT_THAT(standin::PdfToText(contract.data()).value_or(""), HasSubstr("Skogeierkontrakt"));
    ASSERT_OK_AND_ASSIGN(const auto stored_contract,
                         host.Call<svc::GetAttachmentResponse>("GetContract", Job()));
    EXPECT_EQ(stored_contract.data(), contract.data());

    // Without upload and with html the answer's data is the HTML itself, though the filename is
    // still that of the PDF.
    ASSERT_OK_AND_ASSIGN(const auto html, Create(host, svc::EndReport, false, true));
    EXPECT_EQ(html.filename(), kEndReportFile);
    EXPECT_THAT(html.data(), StartsWith("<html>"));
    EXPECT_THAT(html.data(), HasSubstr("<h2>Mottakskontroll</h2>"));
    EXPECT_THAT(html.data(), HasSubstr("<p>Bilde Plantefelt</p>"));

    ASSERT_OK_AND_ASSIGN(const auto made, Create(host, svc::EndReport, true));
    EXPECT_EQ(made.filename(), kEndReportFile);
    ASSERT_OK(standin::QpdfCheck(made.data()));
    // The end report's own part takes one page and the work order's pages follow, so a work order
    // of 2 pages gives 3 in all. A longer template or more data for job 1 could break this sum.
    ASSERT_OK_AND_ASSIGN(const int pages, pdf::PageCount(made.data()));
    EXPECT_EQ(pages, pdf::PageCount(order.data()).value() + 1);
    ASSERT_OK_AND_ASSIGN(const std::string text, standin::PdfToText(made.data()));
    EXPECT_THAT(text, HasSubstr("Sluttrapport Planting"));
    EXPECT_THAT(text, HasSubstr("Mottakskontroll"));
    EXPECT_THAT(text, HasSubstr("R-17"));
    EXPECT_THAT(text, HasSubstr("Arbeidsordre"));

    // Stored: fetched as it is, and reused without the generator.
    ASSERT_OK_AND_ASSIGN(const auto fetched,
                         host.Call<svc::GetAttachmentResponse>("GetReport", Named(svc::EndReport)));
    EXPECT_EQ(fetched.data(), made.data());
    EXPECT_EQ(fetched.filename(), kEndReportFile);
    // Counted just before the next Create, which must leave it unchanged: with upload off, the
    // stored PDF is returned byte for byte.
    const std::string generated = host.Ask("generated");
    ASSERT_OK_AND_ASSIGN(const auto reused, Create(host, svc::EndReport, false));
    EXPECT_EQ(reused.data(), made.data());
    EXPECT_EQ(host.Ask("generated"), generated);

    // Mailed to the user, who sent it.
    ASSERT_OK_AND_ASSIGN(const auto mailed,
                         host.Call<svc::EmptyResponse>("EmailReport", Named(svc::EndReport)));
    EXPECT_EQ(mailed.alert().message(), "Fakturagrunnlag sendt til kari@ulvmark.invalid");
    const std::string mails = host.Ask("mails");
    // The end report goes to the logged-in user with nobody on copy, unlike the billing report.
    // The text of the PDF comes after this prefix and is checked on its own.
    EXPECT_THAT(mails, StartsWith("to=kari@ulvmark.invalid cc= credit=false files=1 " +
                                  std::string(kEndReportFile) + " opens=true"));
    EXPECT_THAT(mails, HasSubstr("Sluttrapport Planting"));

    // What cannot be made.
    EXPECT_EQ(ErrorOf(Create(host, svc::EndReport, true, true)),
              "cannot upload PDF while asking for HTML");
    // The cast makes a value that is none of the known document types; both creating and fetching
    // must refuse it.
    EXPECT_EQ(ErrorOf(Create(host, static_cast<svc::DocumentType>(9), false)),
              "unknown report type");
    EXPECT_EQ(ErrorOf(host.Call<svc::GetAttachmentResponse>(
                  "GetReport", Named(static_cast<svc::DocumentType>(9)))),
              "unknown report type");
    EXPECT_EQ(ErrorOf(Create(host, svc::EndReport, false, false, Job("job-2"))),
              "arbeidsinstruks mangler for denne rapporten. Arbeidsinstruksen må genereres først");
    // Fetching a report that was never made is not an error: the call succeeds and the answer is
    // marked as empty.
    ASSERT_OK_AND_ASSIGN(const auto none, host.Call<svc::GetAttachmentResponse>(
                                              "GetReport", Named(svc::EndReport, Job("job-2"))));
    EXPECT_TRUE(none.emptyresult());
  }));
}

TEST_F(ReportsHostTest, ABillingReportIsCheckedMadeMailedArchivedAndCredited) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheReports(host));

    // Both faults come in one message, the missing field first and then the job that is not marked
    // as done. The comparison is exact, line breaks included.
    EXPECT_EQ(ErrorOf(Create(host, svc::BillingReport, true, false, Job("job-2"))),
              "UMPPlantingGeom mangler påkrevd felt:\n«tree_kind» (tree_kind)\n\n\n"
              "UMPPlantingGeom må markéres som ferdig \n\n");
    ASSERT_OK_AND_ASSIGN(const auto made, Create(host, svc::BillingReport, true));
    EXPECT_EQ(made.filename(), kBillingFile);
    ASSERT_OK_AND_ASSIGN(const auto before, host.Call<svc::GetAttachmentResponse>(
                                                "GetReport", Named(svc::BillingReport)));
    EXPECT_EQ(before.data(), made.data());
    // No status before the report is mailed; compare the fetch after the mail below.
    EXPECT_EQ(before.status(), "");

    ASSERT_OK_AND_ASSIGN(const auto sent,
                         host.Call<svc::EmptyResponse>("EmailReport", Named(svc::BillingReport)));
    EXPECT_EQ(sent.alert().type(), svc::PBAlertMessage::Info);
    EXPECT_EQ(sent.alert().message(), std::string("Fakturagrunnlag sendt til ") + kReceiver);
    const std::string mails = host.Ask("mails");
    EXPECT_THAT(mails, StartsWith(std::string("to=") + kReceiver +
                                  " cc=kari@ulvmark.invalid credit=false files=1 " + kBillingFile +
                                  " opens=true"));
    EXPECT_THAT(mails, HasSubstr("Faktureringsgrunnlag"));
    // The status may reach the server some time after EmailReport has answered, so it is polled.
    // On failure the message shows the status as it was last.
    EXPECT_TRUE(Eventually([&] { return host.Ask("server status") == "Arkivert"; }))
        << host.Ask("server status");
    ASSERT_OK_AND_ASSIGN(const auto after, host.Call<svc::GetAttachmentResponse>(
                                               "GetReport", Named(svc::BillingReport)));
    // The status ends with more text after the receiver, which is left out of the comparison.
    EXPECT_THAT(after.status(), StartsWith(std::string("Sendt til ") + kReceiver + " "));

    // The same report is mailed again without being made anew. The leading ";" in the match ties
    // credit=true to a later mail, as the first was seen above with credit=false.
    ASSERT_OK(host.Call<svc::EmptyResponse>("EmailReport", Named(svc::BillingReport)));
    EXPECT_THAT(host.Ask("mails"), HasSubstr(";to=" + std::string(kReceiver) +
                                             " cc=kari@ulvmark.invalid credit=true"));
  }));
}

class NamedUserTest : public ReportsHostTest {
 protected:
  // Static, so that the test's lambda can use it without a capture.
  static constexpr char kPhone[] = "+4790000009";
  NamedUserTest() {
    // Added in the constructor, before the test starts its host and logs in with this number. The
    // names hold the characters that HTML would otherwise read as markup.
    servers_.auth().AddUser({.mobile = kPhone,
                             .email = "per@ulvmark.invalid",
                             .first_name = "Per & Pål",
                             .last_name = "<Skog>",
                             .org_nums = {kOwnerOrgNum},
                             .admin_for = {kOwnerOrgNum}});
  }
};

// The sender's name was pasted into the mail's HTML as it stood, so that an "&" or "<" broke it.
TEST_F(NamedUserTest, TheSendersNameIsEscapedInTheMail) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheReports(host, kPhone));
    ASSERT_OK(Create(host, svc::BillingReport, true));
    ASSERT_OK(host.Call<svc::EmptyResponse>("EmailReport", Named(svc::BillingReport)));
    // The whole HTML is compared, so this also shows that a first mail carries no sentence about
    // crediting.
    EXPECT_EQ(host.Ask("last mail"),
              "Avsender: Per &amp; Pål &lt;Skog&gt;, epost: per@ulvmark.invalid, tlf: +4790000009"
              "<br><br>Se vedlegg<br>");
  }));
}

class NoReceiverTest : public ReportsHostTest {
 protected:
  // The receiver goes through the base constructor because the settings are made there; setting it
  // in this body would be too late for them.
  NoReceiverTest() : ReportsHostTest("") {}
};

TEST_F(NoReceiverTest, ABillingReportWithoutReceiverIsNotSentOrMarked) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheReports(host));
    // With no report made yet the call itself succeeds, and the alert tells that the attachment
    // does not exist. Once the report is there, the missing receiver is an error instead.
    ASSERT_OK_AND_ASSIGN(const auto missing,
                         host.Call<svc::EmptyResponse>("EmailReport", Named(svc::BillingReport)));
    EXPECT_EQ(missing.alert().message(), "Vedlegget finnes ikke");
    ASSERT_OK(Create(host, svc::BillingReport, true));
    EXPECT_EQ(ErrorOf(host.Call<svc::EmptyResponse>("EmailReport", Named(svc::BillingReport))),
              "missing receiver e-mail");
    EXPECT_EQ(host.Ask("mails"), "");
    // The refused mail must leave no trace on the stored report, or it would pass for sent.
    ASSERT_OK_AND_ASSIGN(const auto stored, host.Call<svc::GetAttachmentResponse>(
                                                "GetReport", Named(svc::BillingReport)));
    EXPECT_EQ(stored.status(), "");
  }));
}

TEST_F(ReportsHostTest, OddRequestsGetAnAnswer) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    // A fixed seed gives the same bytes in every run, so a failure can be repeated. It is not
    // reset between operations, so each gets other bytes.
    uint32_t seed = 7;
    for (std::string_view operation : {"CreateReport", "GetReport", "EmailReport"}) {
      for (int round = 0; round < 20; ++round) {
        // Lengths of 1, 4, 7 and so on up to 58 bytes over the 20 rounds.
        std::string bytes(1 + round * 3, '\0');
        for (char& c : bytes) {
          // Unsigned arithmetic wraps around by definition, which this generator relies on. The
          // byte is taken from bit 16 and up, as the lowest bits of such a sequence repeat after a
          // short while.
          seed = seed * 1103515245 + 12345;
          c = static_cast<char>(seed >> 16);
        }
        // The answers do not matter, errors included. What counts is that the host still answers
        // the two calls after the loop.
        std::ignore = host.CallBytes(operation, bytes);
      }
    }
    // A request that parses but is empty is told what it lacks.
    EXPECT_EQ(ErrorOf(host.Call<svc::GetAttachmentResponse>("GetReport", svc::ReportRequest())),
              "missing jobId");
    EXPECT_TRUE(host.Call<svc::EmptyResponse>("IsLoggedIn")->success());
  }));
}

}  // namespace
}  // namespace ovra::fixture
