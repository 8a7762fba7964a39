#include "zedavudav/forestfund/forestfund.h"

#include <gmock/gmock.h>

#include <limits>
#include <random>

#include "auth/user/user.h"
#include "base/format/format.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/pdf/pdf.h"
#include "base/settings/settings.h"
#include "base/text/encoding.h"
#include "devadav/features/features.h"
#include "devadav/jobs/company.h"
#include "devadav/setup/admin_org.h"
#include "sync/attachments/local.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/mail/mail_service.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"
#include "testing/pdf_to_text/pdf_to_text.h"
#include "zedavudav/details/details.h"

namespace ovra::forestfund {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

// The first two letters, "UM", are the company prefix that the page takes from the job's
// collection to find the others, so every collection opened for these tests starts with them.
constexpr char kJobs[] = "UMRAravadaded";
constexpr char kStands[] = "UMPPlantingGeom";
constexpr char kDoneWork[] = "UMDoneWork";
// Has to equal what ApplicationKey makes of the job: the global id "job-1", an underscore, and the
// value of kStands. A change to either of those has to be made here too, since the stored invoice
// record and the parents of the measure records are looked up by it.
constexpr char kKey[] = "job-1_UMPPlantingGeom";
constexpr char kOrgNum[] = "100000010";
// Upload looks for the billing report under exactly this name, which ends in the job's measure
// collection; a report stored under another name would count as missing.
constexpr char kBilling[] = "faktureringsgrunnlag-UMPPlantingGeom.pdf";
constexpr char kInvoiceFile[] = "faktura_og_grunnlag_UMPPlantingGeom.pdf";

// The number that the page reads from this invoice is 104711, which the tests expect both in the
// stored "invoice" value and at the start of the delivery id.
const std::string kInvoicePdf = standin::InvoicePdf();
// One page long, as is the invoice, so that the joined file is expected to have two.
const std::string kBillingPdf = standin::LinesToPdf("Faktureringsgrunnlag\nPlanting 2000 planter");

// A finished planting job of Ulvmark with two planting areas, and the fund's collections, saved
// through the core as the admin service saves them.
class ForestFundTest : public ::testing::Test {
 protected:
  // Collections are opened before records are put into them, and the engine comes last, because it
  // takes over the tables that AddForestFundPages has filled. No page is open when a test starts,
  // so each test opens its own.
  ForestFundTest() {
    app_.servers().storage();
    // The municipality number is text, with its leading zero.
    app_.Open(kJobs, {{"forestOwnerEmail"},
                      {"plannerEmail"},
                      {"_UMPUngskogpleieGeom_status"},
                      {"gridNum", "Integer"},
                      {"holdingNum", "Integer"}});
    app_.Open(kStands, {{"job_type"},
                        {"tree_kind"},
                        {"area", "Double"},
                        {"hoydelag"},
                        {"bonitet"},
                        {"markslag"},
                        {"work_price_Decimal2"}});
    app_.Open(kDoneWork, {{"_subCollection"}, {"num_planted", "Integer"}, {"tree_kind"}});
    // Opens the whole set of fund collections under the company prefix. A reset goes through them
    // too, and reports an error when one is gone, as the test that removes UMSkogfondSkogskade
    // shows.
    for (const std::string_view name : jobs::kForestFundCollections) {
      app_.Open("UM" + std::string(name));
    }
    // With this status the job can be sent to the fund. A test that puts "Under arbeid" instead
    // gets its sends refused.
    PutJob("Oppdrag ferdig");
    PutStand("stand-1", "Nyplanting", "Planting");
    PutStand("stand-2", "Suppleringsplanting", "Planting");
    // Its type is plant sales, not planting, so it gives neither a card nor a record: three stands
    // are stored, but the page has two planting cards.
    PutStand("stand-3", "Nyplanting", "Plantesalg");
    EXPECT_OK(appsetup::SetCurrentZedaVudavOrgNum(app_.snapshot().store(), kOrgNum));

    details::DetailsTables tables;
    AddForestFundPages(tables, {.mailer = &mailer_});
    // The engine works on the fixture's own state_, which lets a test look at the records kept for
    // the page between two requests.
    engine_ = std::make_unique<details::Details>(state_, std::move(tables));
  }

  // Job 1, whose planting has that status.
  void PutJob(const std::string& planting_status) {
    // Putting the job again replaces its status while an open page stays as it is, which is how a
    // test takes the job back behind the page. The municipality number "0301" comes out as "301"
    // in the application.
    app_.Put(kJobs, "job-1",
             {{"_UMPPlantingGeom_status", planting_status},
              {"_UMPUngskogpleieGeom_status", "Oppdrag ferdig"},
              {"forestOwnerName", "Per & Kari <Skog>"},
              {"forestOwnerEmail", "per@skogeier.test"},
              {"plannerEmail", "planlegger@ulvmark.test"},
              {"plannerOrgNum", kOrgNum},
              {"muniNum", "0301"},
              {"gridNum", 12},
              {"holdingNum", 3}},
             fixture::kInsideStand);
  }

  // The stand's id becomes the id of the measure record derived from it, and job_type decides
  // which collection that record goes to: "Nyplanting" or "Suppleringsplanting". Any other
  // job_type on a stand of type "Planting" makes the page fail. A price of "0" gives a stand that
  // adds nothing to the totals.
  void PutStand(const std::string& id, const std::string& job_type, const std::string& type,
                const std::string& price = "5") {
    app_.Put(kStands, id,
             {{"_parentGlobalId", "job-1"},
              {"_type", type},
              {"job_type", job_type},
              {"_title", "Teig " + id},
              {"tree_kind", "Gran"},
              {"hoydelag", "3"},
              {"bonitet", "14"},
              {"markslag", "Skogmark"},
              {"work_price_Decimal2", price}},
             fixture::Rectangle(fixture::kStandCorner, 100, 100));
    // The work done is stored under the same id as the stand, with the stand's collection in
    // _subCollection.
    app_.Put(kDoneWork, id,
             {{"_parentGlobalId", "job-1"},
              {"_subCollection", kStands},
              {"num_planted", 1000},
              {"tree_kind", "Gran"}},
             fixture::Rectangle(fixture::kStandCorner, 100, 100));
  }

  // Two young-stand-care lines of the order, of which the fund may pay for the first.
  void PutInvoiceLines() {
    // Opened here and not in the constructor, so a test that does not call this has an order
    // without invoice lines.
    app_.Open("UMFakturalinje", {{"_subCollection"},
                                 {"description"},
                                 {"unit"},
                                 {"count", "Double"},
                                 {"sum", "Double"},
                                 {"forestFundEligible_Boolean", "Integer"}});
    // The two lines differ in nothing but their id and the eligible flag, so a record for line-1
    // and none for line-2 can come from the flag alone.
    for (const auto& [id, eligible] : {std::pair("line-1", 1), std::pair("line-2", 0)}) {
      app_.Put("UMFakturalinje", id,
               {{"_parentGlobalId", "job-1"},
                {"_subCollection", "UMPUngskogpleieGeom"},
                {"description", "Rydding"},
                {"unit", "daa"},
                {"count", 2.5},
                {"sum", 700.0},
                {"forestFundEligible_Boolean", eligible}});
    }
  }

  // Sets the number on the page, as the user types it.
  Result<svc::EmptyResponse> Set(const svc::EditModelSection& section, std::string_view title,
                                 double value, const std::string& sub = kStands) {
    // Takes the first row with the title and sends its source back, which tells the engine what
    // the value belongs to. The section has to come from a page of the same sub-collection as
    // `sub`. The value lands in the edit state; the collections change when DetailsValueDone runs.
    for (const auto& row : section.fields()) {
      if (row.title() != title) continue;
      svc::DetailsValueChangeRequest change;
      *change.mutable_pagerequest() = Page(sub);
      *change.mutable_source() = row.source();
      change.mutable_float_()->set_value(value);
      return engine_->DetailsValueChanged(Env(), change);
    }
    return Errorf("no row %v", title);
  }

  // Built anew for each request from the fixture's members. The language makes the alerts
  // Norwegian, and the tests compare them word for word.
  details::PageEnv Env() {
    return {.app = app_,
            .config = config_,
            .tables = tables_,
            .contractors = contractors_,
            .language = "nb_NO",
            .store =
                [this](std::string_view encoded, const std::string& collection) {
                  // Saves go through the real feature save, and its Failure is what the engine
                  // gets back. Announcements of changed records are dropped.
                  return appfeatures::SavePBSlimFeature_PBSlimFeature(app_, encoded, collection)
                      .Failure;
                },
            .announce = [](const std::string&, const std::vector<std::string>&) {}};
  }

  static svc::DetailsPageRequest Page(const std::string& sub = kStands,
                                      const std::string& id = "job-1") {
    // Each change carries this request along with it, so the engine is told which job and which
    // measure collection the change is meant for.
    svc::DetailsPageRequest request;
    request.set_tabletype(svc::SilviCultureSkogfond);
    request.mutable_jobid()->set_globalid(id);
    request.mutable_jobid()->set_collection(kJobs);
    request.mutable_jobid()->set_subcollection(sub);
    return request;
  }

  // Opening reads the job, its stands and the stored application again and derives what is
  // missing, so it picks up a stand drawn since the last time. Edits that were not saved are not
  // relied on after it.
  Result<svc::EditModelPage> Open() { return engine_->DetailsPage(Env(), Page()); }
  // Redraws the page already kept, with what has been typed, and does not replace it. It fails
  // when another job's page was opened in between.
  Result<svc::EditModelPage> Ongoing() { return engine_->DetailsPageOngoing(Env(), Page()); }

  // Press, Upload and Type send the default page of job-1 whatever was opened last. For another
  // measure collection, use Set with its `sub` or call the engine directly.
  Result<svc::EmptyResponse> Press(const std::string& id) {
    svc::DetailsValueChangeRequest change;
    *change.mutable_pagerequest() = Page();
    change.mutable_button()->set_id(id);
    return engine_->DetailsValueChanged(Env(), change);
  }

  Result<svc::EmptyResponse> Upload(std::string data) {
    svc::DetailsValueChangeRequest change;
    *change.mutable_pagerequest() = Page();
    change.mutable_uploadfilebutton()->set_type(svc::INVOICE);
    change.mutable_uploadfilebutton()->set_data(std::move(data));
    return engine_->DetailsValueChanged(Env(), change);
  }

  // For text rows such as "copyemail" and "invoice"; Set is the counterpart for numbers. Here the
  // caller passes the row itself, so a missing row has to be caught before the call.
  Result<svc::EmptyResponse> Type(const svc::EditModelField& row, const std::string& text) {
    svc::DetailsValueChangeRequest change;
    *change.mutable_pagerequest() = Page();
    *change.mutable_source() = row.source();
    change.mutable_shorttext()->set_value(text);
    return engine_->DetailsValueChanged(Env(), change);
  }

  // A failed ASSERT_OK in here ends this helper but not the test that called it, which goes on
  // without the report.
  void StoreBillingReport() {
    ASSERT_OK(syncattachments::CreateAttachment(app_.dbs(), kJobs, "job-1", kBilling, kBillingPdf));
  }

  // A missing attachment and an empty one both give "", so comparing with "" serves as the check
  // that nothing is stored under the name.
  std::string Attachment(const std::string& name) {
    const Result<pb::PBAttachment> file =
        syncattachments::GetAttachment(app_.dbs(), kJobs, "job-1", name);
    return file ? file->data() : "";
  }

  std::vector<std::string> AttachmentNames() {
    std::vector<std::string> names;
    for (const auto& file :
         syncattachments::ListSlimAttachments(app_.dbs(), kJobs, "job-1").value()) {
      names.push_back(file->GetFilename());
    }
    return names;
  }

  // The admin app, whose sync configuration has the invoice lines.
  fixture::App app_{{.app_name = "Zedavudav"}};
  standin::MailService mail_;
  standin::PdfToTextService pdf_to_text_;
  ScopedSettings settings_{[this](Settings& s) {
    mail_.Configure(s, kOrgNum);
    s.Mail.DefaultSenderOrgNum = kOrgNum;
    pdf_to_text_.Configure(s);
  }};
  // The tables hold a pointer to this mailer, so it has to outlive engine_. Declared earlier, it
  // is destroyed later.
  oqemail::Mailer mailer_{app_.clock()};
  adminconfig::ZedaVudavConfig config_;
  tables::TableStore tables_{{}};
  // Each lookup succeeds with an empty name, so the contractor cache does not reach out to a
  // server.
  contractornames::contractorNameCache contractors_{
      app_.clock(), [](const std::string&) -> Result<std::string> { return std::string(); }};
  editstate::EditState state_;
  std::unique_ptr<details::Details> engine_;
};

// The card of that title.
const svc::EditModelSection* Card(const svc::EditModelPage& page, std::string_view title) {
  // The pointer leads into the page passed in and is good for as long as that page lives. Titles
  // need not be unique: both planting cards are called "UMPPlantingGeom", and the first would be
  // returned, so the tests reach those by index.
  for (const auto& section : page.sections()) {
    if (section.title() == title) return &section;
  }
  return nullptr;
}

// The cost shown on the card of that title.
std::optional<double> Cost(const svc::EditModelPage& page, std::string_view title) {
  // Empty both when the card is missing and when it has no "kostnad" number, so a comparison with
  // an expected cost fails in either case.
  const svc::EditModelSection* card = Card(page, title);
  if (card == nullptr) return std::nullopt;
  for (const auto& row : card->fields()) {
    if (row.title() == "kostnad" && row.has_float_()) return row.float_().value();
  }
  return std::nullopt;
}

// Every row of the page, by title or by what it shows.
std::vector<std::string> Rows(const svc::EditModelPage& page) {
  std::vector<std::string> rows;
  for (const auto& section : page.sections()) {
    for (const auto& row : section.fields()) {
      if (row.has_button()) rows.push_back("button " + row.button().title());
      if (row.has_label()) rows.push_back("label " + row.label().labeltext());
      if (row.has_uploadfilebutton()) rows.push_back("upload " + row.uploadfilebutton().title());
      if (row.has_showfilebutton()) rows.push_back("show " + row.showfilebutton().title());
      // A long text without a source is a message of the page, such as a failed submission, while
      // one with a source is a field that the user edits and is left out. Rows keep the order of
      // the page, so back() gives the status shown last.
      if (row.has_longtext() && row.source().empty())
        rows.push_back("text " + row.longtext().value());
    }
  }
  return rows;
}

// Follows one application from the first opening through save, reopening, extreme costs and reset.
// Each stage uses what the one before has stored, so the stages cannot be reordered.
TEST_F(ForestFundTest, APageIsDerivedSummedAndStoredByItsFirstSave) {
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, Open());
  ASSERT_EQ(page.failure(), "");
  EXPECT_EQ(page.title(), "Skogfond");
  // The summary, the invoice, and one card for each planting area that is not plant sales.
  ASSERT_THAT(page.sections(), SizeIs(4));
  // Each card is titled as the area it came from is.
  EXPECT_EQ(page.sections(2).title(), "UMPPlantingGeom");
  EXPECT_EQ(page.sections(3).title(), "UMPPlantingGeom");
  EXPECT_THAT(Rows(page),
              ElementsAre("button Nullstill skjema", "label Fakturagrunnlaget er ikke klart"));
  // The sort index runs on from one card to the next without starting over, so the counter is
  // declared outside both loops.
  int64_t expected = 0;
  for (const auto& section : page.sections()) {
    for (const auto& row : section.fields()) EXPECT_EQ(row.sortix(), expected++);
  }
  // Copied out, so that the lock is held for this statement and not while the engine is called
  // later; the engine's handlers run under the same lock.
  const details::EditFeature kept = *state_.Lock()->forestFund;
  EXPECT_EQ(kept.ParentGlobalId(), kKey);
  EXPECT_TRUE(kept.parent.touched);
  // Opening stores nothing: the derived invoice record is marked touched and waits in the edit
  // state.
  EXPECT_EQ(app_.Stored("UMSkogfond", kKey, "komnr"), Value());

  // The first save stores all that was derived.
  ASSERT_OK(Set(page.sections(2), "kostnad", 1000));
  ASSERT_OK(Set(page.sections(3), "kostnad", 500));
  ASSERT_OK(engine_->DetailsValueDone(Env(), Page()));
  EXPECT_EQ(app_.Stored("UMSkogfond", kKey, "komnr"), Value("301"));
  EXPECT_EQ(app_.Stored("UMSkogfond", kKey, "skogeiernavn"), Value("Per & Kari <Skog>"));
  EXPECT_EQ(app_.Stored("UMSkogfond", kKey, "_parentGlobalId"), Value("job-1"));
  EXPECT_EQ(app_.Stored("UMSkogfondNyplanting", "stand-1", "_parentGlobalId"), Value(kKey));
  // The supplementary planting goes to a collection of its own with code 130, while new planting
  // has 120.
  EXPECT_EQ(app_.Stored("UMSkogfondSuppleringsplanting", "stand-2", "_hovedkode"), Value("130"));
  EXPECT_EQ(app_.Stored("UMSkogfondNyplanting", "stand-3", "_parentGlobalId"), Value());

  // Opened again after a new area was drawn: what is stored stays, the new area is added.
  PutStand("stand-4", "Nyplanting", "Planting", "0");
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage again, Open());
  ASSERT_THAT(again.sections(), SizeIs(5));
  // The summary card's rows are the sum of the costs, the VAT of 25 % and the two together: 1000 +
  // 500 = 1500, 1500 × 0.25 = 375, and 1500 + 375 = 1875. The new stand-4 has price 0 and leaves
  // the total as it was.
  const auto value = [&](int row) { return again.sections(0).fields(row).namevalueinfo().value(); };
  EXPECT_EQ(value(0), "1500.00,-");
  EXPECT_EQ(value(1), "375.00,-");
  EXPECT_EQ(value(2), "1875.00,-");
  std::vector<bool> touched;
  for (const auto& child : state_.Lock()->forestFund->Children) touched.push_back(child.touched);
  // The one in the middle is stand-4, the single record not yet stored. The two saved earlier are
  // not touched, so the next save has no need to write them.
  EXPECT_THAT(touched, ElementsAre(false, true, false));

  // Costs whose sum would pass the largest number: the cost that would carry it past counts 0.
  constexpr double kMax = std::numeric_limits<double>::max();
  ASSERT_OK(Set(again.sections(2), "kostnad", kMax));
  ASSERT_OK(Set(again.sections(3), "kostnad", kMax));
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage huge, Ongoing());
  // The largest double can be held as a cost, but not once 25 % is added, so even one such cost
  // would show as infinite in the sum with VAT. The rows with VAT and without it are all checked.
  for (const auto& row : huge.sections(0).fields()) {
    EXPECT_THAT(row.namevalueinfo().value(), Not(HasSubstr("Inf"))) << row.title();
  }

  // A reset rebuilds the application and deletes what was stored, until the next save.
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse reset, Press("reset_skogfond"));
  EXPECT_TRUE(reset.success());
  EXPECT_EQ(reset.alert().message(), "Skogfond nullstilt");
  EXPECT_EQ(app_.Stored("UMSkogfondNyplanting", "stand-1", "kostnad"), Value());
  // After the reset nothing of the application is stored, so every derived record has to be
  // touched again; otherwise the save that follows would leave it out.
  for (const auto& child : state_.Lock()->forestFund->Children) EXPECT_TRUE(child.touched);
  ASSERT_OK(engine_->DetailsValueDone(Env(), Page()));
  EXPECT_EQ(app_.Stored("UMSkogfondNyplanting", "stand-1", "_parentGlobalId"), Value(kKey));
}

// One fund collection is removed before the reset, so its deletion has to fail. The save comes
// first to give the reset something to delete in the others.
TEST_F(ForestFundTest, AResetDeletesWhatItCanAndReportsWhatItCannot) {
  ASSERT_OK(Open());
  ASSERT_OK(engine_->DetailsValueDone(Env(), Page()));
  ASSERT_EQ(app_.Stored("UMSkogfondNyplanting", "stand-1", "_parentGlobalId"), Value(kKey));
  ASSERT_OK(app_.dbs().RemoveSyncDatabase("UMSkogfondSkogskade"));

  const Result<svc::EmptyResponse> reset = Press("reset_skogfond");
  ASSERT_FALSE(reset);
  const std::string text = reset.error().text();
  EXPECT_THAT(text,
              StartsWith("Failed to delete feature errors occurred while deleting features: ["));
  EXPECT_THAT(text, HasSubstr("UMSkogfondSkogskade"));
  // The first and the last position are the same when the collection is named exactly once, so its
  // error is not repeated in the joined list.
  EXPECT_EQ(text.find("UMSkogfondSkogskade"), text.rfind("UMSkogfondSkogskade")) << text;
  // The other collections were emptied all the same.
  EXPECT_EQ(app_.Stored("UMSkogfond", kKey, "_parentGlobalId"), Value());
  EXPECT_EQ(app_.Stored("UMSkogfondNyplanting", "stand-1", "_parentGlobalId"), Value());
  EXPECT_EQ(app_.Stored("UMSkogfondSuppleringsplanting", "stand-2", "_parentGlobalId"), Value());
}

// The stored data is at fault, not the request: the call itself succeeds, and the page carries the
// message in failure() and has no cards.
TEST_F(ForestFundTest, AnAreaOfNeitherPlantingKindFailsThePage) {
  PutStand("stand-5", "Gjenplanting", "Planting");
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, Open());
  EXPECT_EQ(
      page.failure(),
      "Ett av plantetiltakene er 'Gjenplanting' (må være enten supplering- eller nyplanting)");
  EXPECT_THAT(page.sections(), IsEmpty());
}

// Such an area drawn after the page was opened: a reset or an upload cannot rebuild the page, and
// what was stored stays.
TEST_F(ForestFundTest, AnAreaOfNeitherPlantingKindStopsAResetAndARebuild) {
  // The application is saved before the odd stand is added, so there are stored records that the
  // refused reset could have deleted.
  StoreBillingReport();
  ASSERT_OK(Open());
  ASSERT_OK(engine_->DetailsValueDone(Env(), Page()));
  PutStand("stand-5", "Gjenplanting", "Planting");
  const std::string failure =
      "Ett av plantetiltakene er 'Gjenplanting' (må være enten supplering- eller nyplanting)";

  // This refusal is an answer with an alert, unlike the error that a failed deletion returns. The
  // rebuild is found impossible before anything is deleted, which is why stand-1 is still stored.
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse reset, Press("reset_skogfond"));
  EXPECT_FALSE(reset.success());
  EXPECT_EQ(reset.alert().message(), "Skogfond ble ikke nullstilt: " + failure);
  EXPECT_EQ(app_.Stored("UMSkogfondNyplanting", "stand-1", "_parentGlobalId"), Value(kKey));

  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse uploaded, Upload(kInvoicePdf));
  // The file did arrive, so success is true; the alert of type Error tells that the application
  // was not updated.
  EXPECT_TRUE(uploaded.success());
  EXPECT_EQ(uploaded.alert().type(), svc::PBAlertMessage::Error);
  EXPECT_EQ(uploaded.alert().message(),
            "Fakturaen er lastet opp, men skogfondsøknaden ble ikke oppdatert: " + failure +
                ". Rett opp dette og last opp fakturaen på nytt.");
  EXPECT_NE(Attachment(kInvoiceFile), "");
  // An empty string and not a missing value: the invoice record still exists, with its number
  // blanked.
  EXPECT_EQ(app_.Stored("UMSkogfond", kKey, "invoice"), Value(""));
  EXPECT_EQ(app_.Stored("UMSkogfondNyplanting", "stand-1", "_parentGlobalId"), Value(kKey));
  // The page kept is still the one opened.
  EXPECT_EQ(state_.Lock()->forestFund->ParentGlobalId(), kKey);
}

// A new invoice that cannot rebuild the application is stored all the same: the application then
// names no number, so that no send attaches the new invoice under the earlier one's number.
TEST_F(ForestFundTest, AnInvoiceThatCannotRebuildTheApplicationIsNotSentUnderTheEarlierNumber) {
  StoreBillingReport();
  ASSERT_OK(Open());
  ASSERT_OK(Upload(kInvoicePdf));
  ASSERT_EQ(app_.Stored("UMSkogfond", kKey, "invoice"), Value("104711"));
  PutStand("stand-5", "Gjenplanting", "Planting");
  app_.clock().Advance(std::chrono::hours(1));
  // A second invoice with a number of its own, 204712, so a wrong result could be told apart: the
  // earlier 104711 kept, or the new number taken over without a rebuild.
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse uploaded,
                       Upload(standin::LinesToPdf("Faktura\nFaktnr.: 204712\nSum: 100,-")));
  EXPECT_EQ(uploaded.alert().type(), svc::PBAlertMessage::Error);
  EXPECT_THAT(uploaded.alert().message(), HasSubstr("ble ikke oppdatert"));
  EXPECT_EQ(app_.Stored("UMSkogfond", kKey, "invoice"), Value(""));

  (void)Press("send_to_skogfond_only");
  EXPECT_THAT(app_.servers().sync().skogfond().Applications(), IsEmpty());
}

TEST_F(ForestFundTest, TheOrdersFundEligibleInvoiceLinesBecomeRecords) {
  PutInvoiceLines();
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, Open());
  // The two planting areas, then the young-stand care of the one eligible line, titled as it is.
  ASSERT_THAT(page.sections(), SizeIs(5));
  // The title is the line's description with count and unit in brackets: "Rydding", 2.5 and "daa".
  EXPECT_EQ(page.sections(4).title(), "Rydding (2.5 daa)");
  ASSERT_OK(engine_->DetailsValueDone(Env(), Page()));
  // Named by the line and the application, as the order's other jobs make records of it too.
  const std::string record = std::string("line-1_") + kKey;
  // The id is the line's id, an underscore and the application key, here
  // "line-1_job-1_UMPPlantingGeom".
  EXPECT_EQ(app_.Stored("UMSkogfondUngskogpleie", record, "_hovedkode"), Value("133"));
  EXPECT_EQ(app_.Stored("UMSkogfondUngskogpleie", record, "kostnad"), Value(700.0));
  EXPECT_EQ(app_.Stored("UMSkogfondUngskogpleie", std::string("line-2_") + kKey, "_hovedkode"),
            Value());
}

// A line of another kind than the job's own is not among the job's measures, but what the user
// typed on its card stays.
TEST_F(ForestFundTest, TheEditsOfAnInvoiceLineOfAnotherKindAreKept) {
  PutInvoiceLines();
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, Open());
  const svc::EditModelSection* line = Card(page, "Rydding (2.5 daa)");
  ASSERT_NE(line, nullptr);
  ASSERT_OK(Set(*line, "kostnad", 650));
  ASSERT_OK(engine_->DetailsValueDone(Env(), Page()));

  // Two rounds, because the save of a reopened page could also overwrite the 650. Five cards each
  // time show that the stored record is taken up and not joined by a second one made from the
  // line.
  for (int opened = 0; opened < 2; ++opened) {
    ASSERT_OK_AND_ASSIGN(const svc::EditModelPage again, Open());
    ASSERT_THAT(again.sections(), SizeIs(5));
    EXPECT_EQ(Cost(again, "Rydding (2.5 daa)"), 650);
    ASSERT_OK(engine_->DetailsValueDone(Env(), Page()));
  }
  // A reset starts again from the line.
  ASSERT_OK(Press("reset_skogfond"));
  // The reset ignores the stored 650 and takes the line's own sum of 700.
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage reset, Ongoing());
  EXPECT_EQ(Cost(reset, "Rydding (2.5 daa)"), 700);
  // Opened again before a save, the deleted record is not taken up.
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage reopened, Open());
  EXPECT_EQ(Cost(reopened, "Rydding (2.5 daa)"), 700);
}

// Stored under the line's own id, as older versions named it.
TEST_F(ForestFundTest, ARecordOfALineStoredUnderItsOwnIdIsKept) {
  PutInvoiceLines();
  app_.Put("UMSkogfondUngskogpleie", "line-1",
           {{"_parentGlobalId", kKey}, {"beskrivelse", "Rydding (2.5 daa)"}, {"kostnad", 650.0}},
           fixture::kInsideStand);
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, Open());
  // Still five cards: the record stored as "line-1" stands in for the one that would be named
  // "line-1_" and the key, so the line is not counted twice, and its 650 wins over the line's 700.
  ASSERT_THAT(page.sections(), SizeIs(5));
  EXPECT_EQ(Cost(page, "Rydding (2.5 daa)"), 650);
}

// The planting job and the young-stand care of one order each have a record of the order's line.
TEST_F(ForestFundTest, TwoJobsOfAnOrderKeepTheirOwnRecordOfALine) {
  constexpr char kCare[] = "UMPUngskogpleieGeom";
  PutInvoiceLines();
  // The constructor gives the job a finished status for this collection but does not open it, so a
  // page of it needs this line.
  app_.Open(kCare);
  // Returns a Status, which lets the macros inside leave it early; the ASSERT_OK around each call
  // then stops the test with the cause.
  const auto open_and_set = [&](const std::string& sub, double cost) -> Status {
    ASSIGN_OR_RETURN(const svc::EditModelPage page, engine_->DetailsPage(Env(), Page(sub)));
    const svc::EditModelSection* line = Card(page, "Rydding (2.5 daa)");
    if (line == nullptr) return Errorf("no card of the line on %v", sub);
    RETURN_IF_ERROR(Set(*line, "kostnad", cost, sub));
    RETURN_IF_ERROR(engine_->DetailsValueDone(Env(), Page(sub)));
    return {};
  };
  ASSERT_OK(open_and_set(kStands, 650));
  ASSERT_OK(open_and_set(kCare, 640));
  // Checked after both jobs are saved. With one shared record, the 640 saved last would also show
  // on the planting page. The ids differ in their ending, UMPPlantingGeom against
  // UMPUngskogpleieGeom.
  for (const auto& [sub, cost] :
       {std::pair<std::string, double>(kStands, 650), std::pair<std::string, double>(kCare, 640)}) {
    ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, engine_->DetailsPage(Env(), Page(sub)));
    EXPECT_EQ(Cost(page, "Rydding (2.5 daa)"), cost) << sub;
    ASSERT_OK(engine_->DetailsValueDone(Env(), Page(sub)));
  }
}

TEST_F(ForestFundTest, AnInvoiceLineBecomesARecordOfItsKind) {
  const skogfond::OQSkogkulturStructs input;
  struct Case {
    std::string sub_collection;
    double count;
    std::string unit;
    std::string description;
    std::string code;
  };
  // The brackets need both a count other than 0 and a unit: 0 "daa" and 3 with no unit give plain
  // "Rydding", while 1 "t" gives "Rydding (1.0 t)", with one decimal. The last case shows that a
  // UMPGjodslingGeom line gets code 122, the same as a UMPSaaingGeom line.
  for (const Case& c : {Case{"UMPSaaingGeom", 2.5, "daa", "Rydding (2.5 daa)", "122"},
                        Case{"UMPPlantingGeom", 0, "daa", "Rydding", "120"},
                        Case{"UMPUngskogpleieGeom", 3, "", "Rydding", "133"},
                        Case{"UMPMarkberedningGeom", 1, "t", "Rydding (1.0 t)", "101"},
                        Case{"UMPGjodslingGeom", 1, "t", "Rydding (1.0 t)", "122"}}) {
    skogfond::OQSkogfondStructs application;
    const model::OQFakturalinje line{.P_GLOBALID = "line-1",
                                     .P_SUBCOLLECTION = c.sub_collection,
                                     .DESCRIPTION = "Rydding",
                                     .UNIT = c.unit,
                                     .COUNT = c.count,
                                     .SUM = 700};
    createSkogfondFromFakturalinje(Env(), line, kKey, input, application);
    std::string id, description, code;
    double cost = 0;
    // Runs over all four lists, since the case does not say which one should hold the record. The
    // id starts out empty, so a line that made no record in any of them fails the id check below.
    const auto take = [&](const auto& records) {
      for (const auto& r : records) {
        id = r.Head.P_GLOBALID;
        description = r.Head.BESKRIVELSE;
        code = r.Head.P_HOVEDKODE;
        cost = r.KOSTNAD;
        EXPECT_EQ(r.Head.P_PARENTGLOBALID, kKey);
        EXPECT_EQ(r.ARBEIDSKRAFT, "2");
      }
    };
    take(application.Saaing);
    take(application.Nyplanting);
    take(application.Ungskogpleie);
    take(application.Markberedning);
    EXPECT_EQ(id, std::string("line-1_") + kKey) << c.sub_collection;
    EXPECT_EQ(description, c.description) << c.sub_collection;
    EXPECT_EQ(code, c.code) << c.sub_collection;
    EXPECT_EQ(cost, 700);
  }
}

TEST_F(ForestFundTest, AnUploadedInvoiceIsJoinedWithTheBillingReportAndItsNumberRead) {
  ASSERT_OK(Open());
  // Without a billing report nothing is stored.
  EXPECT_FALSE(Upload(kInvoicePdf));
  EXPECT_THAT(AttachmentNames(), IsEmpty());

  StoreBillingReport();
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage ready, Open());
  // The label about the missing billing basis has given way to the upload button, now that the
  // report is stored and the page is opened again.
  EXPECT_THAT(Rows(ready), ElementsAre("button Nullstill skjema", "upload Last opp faktura"));

  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse uploaded, Upload(kInvoicePdf));
  EXPECT_TRUE(uploaded.success());
  EXPECT_EQ(uploaded.alert().message(), "Faktura lastet opp");
  const std::string combined = Attachment(kInvoiceFile);
  EXPECT_OK(standin::QpdfCheck(combined));
  // The invoice's one page and the billing report's one page.
  EXPECT_EQ(pdf::PageCount(combined).value(), 2);
  EXPECT_EQ(app_.Stored("UMSkogfond", kKey, "invoice"), Value("104711"));

  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, Ongoing());
  EXPECT_THAT(Rows(page),
              ElementsAre("button Nullstill skjema", "upload Last opp ny faktura",
                          "show Vis fakturavedlegg", "button Send til Skogfond og skogeier",
                          "button Send kun til Skogfond (EHF)",
                          "button Send forhåndsvisning til " +
                              auth::PBGetMe(app_.snapshot().auth()).value().email()));
  // The request names the file type but no job; the page kept decides whose invoice is returned.
  svc::DetailsGetFileRequest asked;
  asked.set_type(svc::INVOICE);
  ASSERT_OK_AND_ASSIGN(const svc::DetailsGetFileResponse file,
                       engine_->GetDetailsFile(Env(), asked));
  EXPECT_EQ(file.data(), combined);
  EXPECT_EQ(file.filename(), kInvoiceFile);

  // A second upload archives the first; with the text service down, a compressed invoice is
  // stored and the user asked to type the number.
  app_.clock().Advance(std::chrono::hours(1));
  pdf_to_text_.Inject(standin::PdfToTextFailure::kDown);
  // Merging with an empty list rewrites the invoice in compressed form, so its number has to come
  // from the text service, which is down. The upload still succeeds, with a caution.
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse again, Upload(pdf::Merge(kInvoicePdf, {}).value()));
  EXPECT_TRUE(again.success());
  EXPECT_EQ(again.alert().type(), svc::PBAlertMessage::Caution);
  EXPECT_THAT(again.alert().message(), HasSubstr("Skriv det inn manuelt"));
  std::vector<std::string> archives;
  for (const std::string& name : AttachmentNames()) {
    // The underscore after the collection name picks out the archived copies; the current file has
    // ".pdf" in that place and does not match.
    if (name.starts_with("faktura_og_grunnlag_UMPPlantingGeom_")) archives.push_back(name);
  }
  ASSERT_THAT(archives, SizeIs(1));
  EXPECT_EQ(Attachment(archives[0]), combined);
  // Named by the time of the second upload as the user's clocks show it.
  EXPECT_EQ(archives[0],
            "faktura_og_grunnlag_UMPPlantingGeom_" +
                oqtime::Format(app_.clock().Now(), "2006-01-02_150405", oqtime::DeviceLocation()) +
                ".pdf");
}

// An upload whose file cannot reach the bucket fails, and leaves the invoice and the application's
// number as they were: a later send would otherwise attach the new file under the earlier number.
TEST_F(ForestFundTest, AnInvoiceThatCannotBeSyncedLeavesTheEarlierOneInPlace) {
  // The bucket fails twice: once when there is no earlier invoice, where nothing may be left
  // behind, and once when there is one, where file and number both have to stay.
  StoreBillingReport();
  ASSERT_OK(Open());
  app_.servers().storage().server().Inject(
      standin::Fault::WithStatus(503).On(standin::CloudStorage::kUpload));
  EXPECT_FALSE(Upload(kInvoicePdf));
  EXPECT_EQ(Attachment(kInvoiceFile), "");
  app_.servers().storage().server().ClearFaults();

  ASSERT_OK(Upload(kInvoicePdf));
  ASSERT_EQ(app_.Stored("UMSkogfond", kKey, "invoice"), Value("104711"));
  const std::string first = Attachment(kInvoiceFile);
  app_.servers().storage().server().Inject(
      standin::Fault::WithStatus(503).On(standin::CloudStorage::kUpload));
  app_.clock().Advance(std::chrono::hours(1));
  EXPECT_FALSE(Upload(standin::LinesToPdf("Faktura\nFaktnr.: 204712\nSum: 100,-")));
  // File and number are compared together, because they have to belong to the same invoice: the
  // first file with 104711.
  EXPECT_EQ(Attachment(kInvoiceFile), first);
  EXPECT_EQ(app_.Stored("UMSkogfond", kKey, "invoice"), Value("104711"));

  // Once the bucket answers again, the application goes with the invoice it names.
  app_.servers().storage().server().ClearFaults();
  ASSERT_OK(Press("send_to_skogfond_only"));
  const auto applications = app_.servers().sync().skogfond().Applications();
  ASSERT_THAT(applications, SizeIs(1));
  // The delivery id begins with the invoice number, so this shows which invoice the application
  // names, and the check below shows which file went with it.
  EXPECT_THAT(applications[0].request.Get("leveranse_ID").AsText(), StartsWith("104711_("));
  ASSERT_THAT(applications[0].invoices, SizeIs(1));
  EXPECT_EQ(applications[0].invoices[0], first);
}

TEST_F(ForestFundTest, UploadsThatAreNoInvoiceAreAnsweredAndKeepTheStoredOne) {
  StoreBillingReport();
  ASSERT_OK(Open());
  ASSERT_OK(Upload(kInvoicePdf));
  const std::string stored = Attachment(kInvoiceFile);

  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse empty, Upload(""));
  EXPECT_FALSE(empty.success());
  EXPECT_EQ(empty.alert().message(), "Fila er tom");
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse large,
                       Upload(std::string(kMaxInvoiceBytes + 1, '%')));
  EXPECT_FALSE(large.success());
  EXPECT_EQ(large.alert().message(), "Fila er for stor (over 20 MB)");
  EXPECT_EQ(large.alert().type(), svc::PBAlertMessage::Error);
  // Here the upload returns an error instead of an alert, unlike the empty and the oversized file.
  EXPECT_FALSE(Upload("not a pdf at all"));
  // The fixed seed gives the same bytes in each run, so a failure can be repeated. Lengths go from
  // 0 to 2999, and every second round starts with a PDF header to get past a check of the first
  // bytes. The answers are ignored; what counts is that the stored invoice is unchanged.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::string bytes(random() % 3000, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    if (round % 2 == 0) bytes = "%PDF-1.4\n" + bytes;
    (void)Upload(bytes);
  }
  EXPECT_EQ(Attachment(kInvoiceFile), stored);
}

TEST_F(ForestFundTest, APageOfAnotherJobThanTheLastOpenedActsOnNothing) {
  StoreBillingReport();
  ASSERT_OK(Open());
  ASSERT_OK(Upload(kInvoicePdf));
  // Another job's page is opened; the forest-fund page kept is still that of job 1.
  app_.Put(kJobs, "job-2", {{"_UMPPlantingGeom_status", "Bestilt"}}, fixture::kInsideStand);
  // Job 2 has a file with the same name as job 1's invoice, so reading from the wrong job would
  // find something to return and not just fail.
  ASSERT_OK(syncattachments::CreateAttachment(app_.dbs(), kJobs, "job-2", kInvoiceFile, "job 2"));
  ASSERT_OK(engine_->DetailsPage(Env(), Page(kStands, "job-2")));
  // Its invoice is not shown as job 1's.
  svc::DetailsGetFileRequest invoice;
  invoice.set_type(svc::INVOICE);
  EXPECT_THAT(engine_->GetDetailsFile(Env(), invoice),
              FailsWith("The forest-fund page is not of the job last opened. Open it again."));
  // Redrawn, it would show job 1's records with job 2's invoice, billing basis and status.
  EXPECT_THAT(Ongoing(),
              FailsWith("The forest-fund page is not of the job last opened. Open it again."));
  const std::vector<std::string> before = AttachmentNames();
  // All five requests run while the list is built, before the first check. A refusal has to leave
  // no trace, so the attachments, the relay and the mail are looked at after the loop.
  for (const Result<svc::EmptyResponse>& refused :
       {Upload(kInvoicePdf), Press("send_to_skogfond_and_forest_owner"),
        Press("send_to_skogfond_only"), Press("reset_skogfond"), Press("send_summary_to_user")}) {
    EXPECT_THAT(refused,
                FailsWith("The forest-fund page is not of the job last opened. Open it again."));
  }
  EXPECT_EQ(AttachmentNames(), before);
  EXPECT_THAT(app_.servers().sync().skogfond().Applications(), IsEmpty());
  EXPECT_THAT(mail_.Sent(), IsEmpty());
}

TEST_F(ForestFundTest, ASendGoesToTheRelayIsStoredAndMailed) {
  StoreBillingReport();
  ASSERT_OK(Open());
  // Without an invoice number the application is refused here, and kept so.
  pdf_to_text_.SetLayoutText("");
  // Both ways of reading text now give nothing, so the upload stores the invoice without a number.
  pdf_to_text_.SetPlainText("");
  ASSERT_OK(Upload(pdf::Merge(kInvoicePdf, {}).value()));
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse unnumbered, Press("send_to_skogfond_only"));
  EXPECT_EQ(unnumbered.alert().message(), "mangler fakturanummer");
  EXPECT_THAT(app_.servers().sync().skogfond().Applications(), IsEmpty());

  pdf_to_text_.SetLayoutText(std::nullopt);
  pdf_to_text_.SetPlainText(std::nullopt);
  ASSERT_OK(Upload(kInvoicePdf));
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse sent, Press("send_to_skogfond_and_forest_owner"));
  // success() is false even though the application went through; the alert is what carries the
  // outcome of a send.
  EXPECT_FALSE(sent.success());
  EXPECT_EQ(sent.alert().message(), "Innsending OK og e-post sendt til skogeier og planlegger");
  const auto applications = app_.servers().sync().skogfond().Applications();
  // One application for two presses: the first, without a number, was refused before it reached
  // the relay.
  ASSERT_THAT(applications, SizeIs(1));
  EXPECT_EQ(applications[0].orgnr, kOrgNum);
  EXPECT_THAT(applications[0].request.Get("leveranse_ID").AsText(), HasSubstr("104711_("));
  ASSERT_THAT(applications[0].invoices, SizeIs(1));
  EXPECT_EQ(applications[0].invoices[0], Attachment(kInvoiceFile));
  const ValueList& owners = *applications[0].request.Get("skogeier").IfList();
  const ValueList& measures = *owners.at(0).Get("tiltak").IfList();
  EXPECT_EQ(measures.back().Get("hovedkode").AsText(), "730");

  const auto mails = mail_.Sent();
  ASSERT_THAT(mails, SizeIs(1));
  EXPECT_THAT(mails[0].to, ElementsAre("per@skogeier.test"));
  // A test build sends no copy, but a blind one to the user and the test receiver.
  EXPECT_THAT(mails[0].cc, IsEmpty());
  EXPECT_THAT(mails[0].bcc, ElementsAre("kari@ulvmark.invalid", "skogfond-test@ovra.invalid"));
  EXPECT_EQ(mails[0].subject, "TEST: Faktura");
  ASSERT_THAT(mails[0].attachments, SizeIs(1));

  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, Ongoing());
  EXPECT_EQ(Rows(page).back(), "label ✅ Sendt til Skogfond");
  // Once the fund has accepted the application, the measure's fields can no longer be edited.
  EXPECT_FALSE(page.sections(2).fields(0).editable());

  // Sent again: the relay knows the delivery id; nothing more is stored or mailed.
  const std::vector<std::string> before = AttachmentNames();
  // The clock has not moved since the last send, so the delivery id is the same and the relay
  // recognises it. Tests that want a second application advance the clock by a minute first.
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse twice, Press("send_to_skogfond_only"));
  EXPECT_EQ(twice.alert().message(), "Skogfond allerede sendt inn");
  EXPECT_EQ(AttachmentNames(), before);
  EXPECT_THAT(mail_.Sent(), SizeIs(1));
}

TEST_F(ForestFundTest, ARelayFailureIsKeptAndShown) {
  StoreBillingReport();
  ASSERT_OK(Open());
  ASSERT_OK(Upload(kInvoicePdf));
  // The queued answer is used for the next application that reaches the relay, so it is set right
  // before the press.
  app_.servers().sync().skogfond().QueueAnswer(standin::SkogfondRelay::ServerError());
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse failed, Press("send_to_skogfond_only"));
  EXPECT_EQ(failed.alert().type(), svc::PBAlertMessage::Error);
  EXPECT_THAT(failed.alert().message(), HasSubstr("Innsending feilet"));
  EXPECT_THAT(mail_.Sent(), IsEmpty());
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, Ongoing());
  EXPECT_THAT(Rows(page).back(), HasSubstr("text Innsending feilet"));
  EXPECT_TRUE(page.sections(2).fields(0).editable());
  EXPECT_THAT(AttachmentNames(), Contains("UMPPlantingGeom_sfreq.json"));
  const auto history = [&] {
    std::vector<std::string> names;
    for (const std::string& name : AttachmentNames()) {
      // The underscore after "sfreq" matches the copies in the history and leaves out the current
      // record, UMPPlantingGeom_sfreq.json.
      if (name.starts_with("UMPPlantingGeom_sfreq_")) names.push_back(name);
    }
    return names;
  };
  ASSERT_THAT(history(), SizeIs(1));

  // A new invoice clears the stored answer, and the page its status; the history stays.
  ASSERT_OK(Upload(kInvoicePdf));
  EXPECT_THAT(AttachmentNames(), Not(Contains("UMPPlantingGeom_sfreq.json")));
  EXPECT_THAT(history(), SizeIs(1));
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage cleared, Ongoing());
  EXPECT_THAT(Rows(cleared).back(), Not(HasSubstr("Innsending feilet")));
}

TEST_F(ForestFundTest, ASendToTheFundOnlyMailsThePlannerAndNeedsALogin) {
  StoreBillingReport();
  ASSERT_OK(Open());
  ASSERT_OK(Upload(kInvoicePdf));
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse sent, Press("send_to_skogfond_only"));
  EXPECT_EQ(sent.alert().message(), "Innsending OK og e-post sendt til planlegger");
  ASSERT_THAT(mail_.Sent(), SizeIs(1));
  EXPECT_THAT(mail_.Sent()[0].to, ElementsAre("planlegger@ulvmark.test"));

  // Without a copy address the fund has the application, and the user learns that no mail went.
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, Ongoing());
  // Points into `page`, which is why the page is kept to the end of the test: the same row is
  // typed into twice. The engine needs its source alone, so the old value in the row does not
  // matter.
  const svc::EditModelField* copy = nullptr;
  for (const auto& row : page.sections(1).fields()) {
    if (row.title() == "copyemail") copy = &row;
  }
  ASSERT_NE(copy, nullptr);
  ASSERT_OK(Type(*copy, ""));
  app_.clock().Advance(std::chrono::minutes(1));  // a new delivery id
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse unmailed, Press("send_to_skogfond_only"));
  EXPECT_EQ(unmailed.alert().message(),
            "Innsending til skogfond OK, men e-post feilet med meldingen 'no email address to "
            "send invoice to'");
  EXPECT_EQ(unmailed.alert().type(), svc::PBAlertMessage::Error);
  // The count has gone up to two although the mail failed: the application is sent first, and a
  // failed mail does not take it back.
  EXPECT_THAT(app_.servers().sync().skogfond().Applications(), SizeIs(2));
  EXPECT_THAT(mail_.Sent(), SizeIs(1));

  // The user's e-mail address is gone: the mail cannot report to anyone, and says so without
  // the user's phone number.
  app_.servers().auth().directory()->FindAccount(fixture::kOwner)->email.clear();
  ASSERT_OK(Type(*copy, "planlegger@ulvmark.test"));
  app_.clock().Advance(std::chrono::minutes(1));
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse unreported, Press("send_to_skogfond_only"));
  EXPECT_EQ(unreported.alert().message(),
            "Innsending til skogfond OK, men e-post feilet med meldingen 'user  does not have "
            "email'");
  EXPECT_THAT(app_.servers().sync().skogfond().Applications(), SizeIs(3));

  // Logged out, nothing is sent.
  ASSERT_OK(app_.snapshot().auth().RemoveAuthToken());
  app_.clock().Advance(std::chrono::minutes(1));
  EXPECT_THAT(Press("send_to_skogfond_only"), FailsWith("ikke logget inn"));
  // Still three, as before the logout, though the clock had moved on and the delivery id would
  // have been new.
  EXPECT_THAT(app_.servers().sync().skogfond().Applications(), SizeIs(3));
}

// The fund took the application and the record is kept here, though the bucket did not answer:
// the invoice goes out, as a second send would only hear that the fund has it already.
TEST_F(ForestFundTest, AnAcceptedSendWhoseRecordCannotReachTheBucketIsMailed) {
  StoreBillingReport();
  ASSERT_OK(Open());
  ASSERT_OK(Upload(kInvoicePdf));
  // Set after the upload, which needs the bucket itself and would fail. From here on it is the
  // submission's record that cannot be synced.
  app_.servers().storage().server().Inject(
      standin::Fault::WithStatus(503).On(standin::CloudStorage::kUpload));
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse sent, Press("send_to_skogfond_only"));
  EXPECT_EQ(sent.alert().message(), "Innsending OK og e-post sendt til planlegger");
  EXPECT_THAT(app_.servers().sync().skogfond().Applications(), SizeIs(1));
  ASSERT_THAT(mail_.Sent(), SizeIs(1));
  EXPECT_THAT(mail_.Sent()[0].to, ElementsAre("planlegger@ulvmark.test"));
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, Ongoing());
  EXPECT_EQ(Rows(page).back(), "label ✅ Sendt til Skogfond");

  // The relay's refusal is shown as such, not as a record that was not kept.
  app_.clock().Advance(std::chrono::minutes(1));
  app_.servers().sync().skogfond().QueueAnswer(standin::SkogfondRelay::ServerError());
  // The bucket is still failing here, so two things go wrong in this send; the alert has to tell
  // of the relay's refusal.
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse failed, Press("send_to_skogfond_only"));
  EXPECT_THAT(failed.alert().message(), HasSubstr("Innsending feilet"));
  EXPECT_THAT(mail_.Sent(), SizeIs(1));
}

// The page was opened while the fund took the job; a send made after the job was taken back
// goes nowhere.
TEST_F(ForestFundTest, ASendAfterTheJobWasTakenBackIsRefused) {
  StoreBillingReport();
  ASSERT_OK(Open());
  ASSERT_OK(Upload(kInvoicePdf));
  // Changes the stored job without opening the page again, so the refusal shows that a send reads
  // the status anew and does not trust what the page was opened with.
  PutJob("Under arbeid");
  for (const char* id : {"send_to_skogfond_and_forest_owner", "send_to_skogfond_only"}) {
    ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse refused, Press(id));
    EXPECT_FALSE(refused.success());
    EXPECT_EQ(refused.alert().type(), svc::PBAlertMessage::Error);
    EXPECT_THAT(refused.alert().message(), StartsWith("Oppdragets status er 'Under arbeid'."));
  }
  EXPECT_THAT(app_.servers().sync().skogfond().Applications(), IsEmpty());
  // This refusal leaves no record at all, unlike a send without an invoice number, which is kept
  // in the history.
  EXPECT_THAT(AttachmentNames(), Not(Contains(HasSubstr("_sfreq"))));
  EXPECT_THAT(mail_.Sent(), IsEmpty());
}

// Costs whose sum passes the largest number leave no VAT to send: the application is refused
// in words the user reads, and nothing is sent or stored.
TEST_F(ForestFundTest, ASendWhoseCostsSumPastTheLargestNumberIsRefused) {
  StoreBillingReport();
  ASSERT_OK(Open());
  ASSERT_OK(Upload(kInvoicePdf));
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, Ongoing());
  // Each cost is a valid number on its own, but their sum is infinite. The page counts such a cost
  // as 0 to have something to show; a send must not leave a cost out, so it is refused.
  constexpr double kMax = std::numeric_limits<double>::max();
  ASSERT_OK(Set(page.sections(2), "kostnad", kMax));
  ASSERT_OK(Set(page.sections(3), "kostnad", kMax));
  EXPECT_THAT(Press("send_to_skogfond_only"),
              FailsWith("summen av tiltakenes kostnader er for stor"));
  EXPECT_THAT(app_.servers().sync().skogfond().Applications(), IsEmpty());
  EXPECT_THAT(AttachmentNames(), Not(Contains(HasSubstr("_sfreq"))));
  EXPECT_THAT(mail_.Sent(), IsEmpty());
}

// Once the fund has accepted the application, a later send that is refused, here or by the
// relay, is kept in the history, and the page still shows the application as sent.
TEST_F(ForestFundTest, AnAcceptedApplicationStaysAcceptedAfterARefusedSend) {
  StoreBillingReport();
  ASSERT_OK(Open());
  ASSERT_OK(Upload(kInvoicePdf));
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse sent, Press("send_to_skogfond_only"));
  ASSERT_EQ(sent.alert().message(), "Innsending OK og e-post sendt til planlegger");
  // Kept as bytes, to show later that neither refusal has rewritten the current record.
  const std::string accepted = Attachment("UMPPlantingGeom_sfreq.json");
  const auto history = [&] {
    size_t copies = 0;
    for (const std::string& name : AttachmentNames()) {
      if (name.starts_with("UMPPlantingGeom_sfreq_")) ++copies;
    }
    return copies;
  };
  ASSERT_EQ(history(), 1);

  app_.clock().Advance(std::chrono::minutes(1));  // a new delivery id
  app_.servers().sync().skogfond().QueueAnswer(standin::SkogfondRelay::ServerError());
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse failed, Press("send_to_skogfond_only"));
  EXPECT_THAT(failed.alert().message(), HasSubstr("Innsending feilet"));

  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, Ongoing());
  const svc::EditModelField* number = nullptr;
  for (const auto& row : page.sections(1).fields()) {
    if (row.title() == "invoice") number = &row;
  }
  ASSERT_NE(number, nullptr);
  ASSERT_OK(Type(*number, ""));
  app_.clock().Advance(std::chrono::minutes(1));
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse unnumbered, Press("send_to_skogfond_only"));
  EXPECT_EQ(unnumbered.alert().message(), "mangler fakturanummer");

  EXPECT_EQ(Attachment("UMPPlantingGeom_sfreq.json"), accepted);
  // One copy for each send: the accepted one, the relay's refusal and the one without an invoice
  // number.
  EXPECT_EQ(history(), 3);
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage after, Ongoing());
  EXPECT_EQ(Rows(after).back(), "label ✅ Sendt til Skogfond");
  EXPECT_FALSE(after.sections(2).fields(0).editable());
  EXPECT_THAT(mail_.Sent(), SizeIs(1));
}

TEST_F(ForestFundTest, ThePreviewListsTheMeasuresEscaped) {
  // The first part builds the form by hand and calls previewEmailBody directly, so it needs no
  // page; the last part sends a preview through the button.
  skogfond::OQSkogfondStructs form;
  form.Invoice.SKOGEIERNAVN = "Per & Kari <Skog>";
  form.Invoice.KOMNR = "301";
  form.Invoice.GARDSNR = 12;
  form.Invoice.BRUKSNR = 3;
  // Has no description, so the body shows "Ingen beskrivelse" for it.
  form.Saaing.emplace_back().KOSTNAD = 1200;
  auto& planting = form.Nyplanting.emplace_back();
  planting.Head.BESKRIVELSE = "Teig 2";
  planting.KOSTNAD = 800.5;
  const std::string body = previewEmailBody("Kari <Nordmann>", form);
  EXPECT_THAT(body, HasSubstr("<p>Hei Kari &lt;Nordmann&gt;,</p>"));
  EXPECT_THAT(body, HasSubstr("Skogeier: Per &amp; Kari &lt;Skog&gt;"));
  EXPECT_THAT(body, HasSubstr("<strong>Eiendom:</strong> 301-12/3"));
  EXPECT_THAT(body, HasSubstr("• Såing: Ingen beskrivelse (1200.00 kr)<br>\n            "
                              "• Nyplanting: Teig 2 (800.50 kr)"));
  // 1200 + 800.50 = 2000.50.
  EXPECT_THAT(body, HasSubstr("Total kostnad: 2000.50 kr"));
  EXPECT_THAT(previewEmailBody("A", {}), HasSubstr("• Ingen tiltak funnet i skogfond-strukturen"));
  // A cost that is not a number counts 0.
  form.Saaing.front().KOSTNAD = std::numeric_limits<double>::infinity();
  EXPECT_THAT(previewEmailBody("A", form), HasSubstr("Ingen beskrivelse (0.00 kr)"));
  EXPECT_THAT(previewEmailBody("A", form), HasSubstr("Total kostnad: 800.50 kr"));
  // Nor does one that would carry the total past the largest number.
  constexpr double kMax = std::numeric_limits<double>::max();
  form.Saaing.front().KOSTNAD = kMax;
  form.Nyplanting.front().KOSTNAD = kMax;
  double total = 0;
  const std::string huge = previewEmailBody("A", form, nullptr, &total);
  // The first cost fits exactly, as the total here is taken without VAT, and fills it up. The
  // second would carry it past the limit, so it counts 0 and is also shown as 0.00.
  EXPECT_EQ(total, kMax);
  EXPECT_THAT(huge, HasSubstr("• Nyplanting: Teig 2 (0.00 kr)"));
  EXPECT_THAT(huge, Not(HasSubstr("Inf")));

  ASSERT_OK(Open());
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse previewed, Press("send_summary_to_user"));
  EXPECT_TRUE(previewed.success());
  ASSERT_THAT(mail_.Sent(), SizeIs(1));
  EXPECT_EQ(mail_.Sent()[0].subject, "TEST: Skogfond Forhåndsvisning - Sammendrag");
}

TEST_F(ForestFundTest, APreviewThatGoesToNoOneIsNotReportedSent) {
  ASSERT_OK(Open());
  app_.servers().auth().directory()->FindAccount(fixture::kOwner)->email.clear();
  // Fetches the user from the server again after the address was cleared there; a user remembered
  // from before would still have one.
  ASSERT_OK(auth::GetMe(app_.snapshot().auth(), cache::kWebThenCache));
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse previewed, Press("send_summary_to_user"));
  // A preview reports through success(), true when it was sent, as well as through its alert.
  EXPECT_FALSE(previewed.success());
  EXPECT_EQ(previewed.alert().type(), svc::PBAlertMessage::Error);
  EXPECT_EQ(previewed.alert().message(),
            "Forhåndsvisningen ble ikke sendt: brukeren har ingen e-postadresse.");
  EXPECT_THAT(mail_.Sent(), IsEmpty());
}

}  // namespace
}  // namespace ovra::forestfund
