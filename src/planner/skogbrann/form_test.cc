#include "planner/skogbrann/form.h"

#include <gmock/gmock.h>

#include <functional>
#include <mutex>

#include "base/error/kinds.h"
#include "base/text/uuid.h"
#include "model/collection/read_values.h"
#include "planner/skogbrann/skogbrann.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/config_server/config_server.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::planner {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// SkogbrannPersistPBFeature finds its database as company prefix plus "Skogbrann", here "UM" +
// "Skogbrann". The name must match what the app's state gives, or the tests that store through
// that function would look in another database.
constexpr char kForm[] = "UMSkogbrann";

// The trade system in memory: orders, bundles and the files of service orders.
class FakeSkogbrannClient final : public SkogbrannClient {
 public:
  // Keeps the mode of the call, or "" when no parameters came, so that a test can check whether
  // the cache or the web was asked first. An order without files gives an empty listing, not an
  // error.
  Result<tradeclient::WithBody<rireroro::SDAttachmentInfos>> AttachmentsForContractorOrderID(
      std::string_view order_id, const tradeclient::OptParms& parms) const override {
    const std::lock_guard lock(mutex_);
    modes.push_back(parms ? parms->Mode : "");
    tradeclient::WithBody<rireroro::SDAttachmentInfos> listing;
    for (const auto& [info, data] : files) {
      if (info.OrderID == order_id) listing.value.push_back(info);
    }
    return listing;
  }
  // Looks the file up by its id alone; the order id is ignored, so ids in a test must differ
  // between orders too. An unknown id is an error.
  Result<rireroro::SDAttachmentDownload> DownloadAttachment(
      std::string_view, std::string_view file_id, const tradeclient::OptParms&) const override {
    const std::lock_guard lock(mutex_);
    for (const auto& [info, data] : files) {
      if (info.FileID == file_id)
        return rireroro::SDAttachmentDownload{info.Filename, "attachment", data};
    }
    return Errorf("no such file");
  }
  Result<tradeclient::Fetched<rireroro::SDContractResult>> GetOrder(
      std::string_view order_id, const tradeclient::OptParms&) const override {
    const std::lock_guard lock(mutex_);
    // Noted before the checks below, so reads that fail or find nothing are counted as well.
    order_reads.emplace_back(order_id);
    // With failing_order left empty, a read with an empty id fails here rather than as a missing
    // order.
    if (failing_order == order_id) return Errorf("trade system down");
    // A missing order and a failed read are different errors: this one wraps an empty result, and
    // PreparesANewFormFromTheOrders expects a warning of its own for each of the two.
    const auto found = orders.find(std::string(order_id));
    // As the trade system's client has it: "client error: not found".
    if (found == orders.end()) return Errorf("client error: %w", NewEmptyResult("not found"));
    return tradeclient::Fetched<rireroro::SDContractResult>{.value = found->second};
  }
  std::string GetOrgNum() const override { return "100000001"; }
  Result<model::OrderNumBundle> OrderNumBundleByServiceOrderID(
      std::string_view service_order_id, const tradeclient::OptParms&) const override {
    // An unset ServiceOrderID compares unequal to every string, so a bundle without a service
    // order is refused here too.
    if (service_order_id != bundle.ServiceOrderID) return Errorf("no bundle");
    return bundle;
  }
  Status UploadAttachment(const rireroro::SDAttachmentUpload& upload) const override {
    const std::lock_guard lock(mutex_);
    // Recorded before the refusal, so uploads counts attempts while files holds what was accepted.
    // After a refused upload, uploads has grown and files has not.
    uploads.push_back(upload);
    if (fail_uploads) return Errorf("upload refused");
    // The id comes from the number of files before this one is added: the first upload to an empty
    // store becomes "f0", the next "f1".
    files.push_back({{.FileID = Sprintf("f%d", files.size()),
                      .OrderID = upload.OrderID,
                      .Filename = upload.Filename,
                      .Message = upload.Message,
                      .CreatedBy = "planner",
                      .LastModified = "2025-03-05T10:00:00"},
                     upload.Data});
    return {};
  }

  // The seller of a contractor order becomes the name of the team that does the work; the buyer of
  // the service order becomes the forest owner's name. The other parties are left as they are by
  // default.
  static rireroro::SDContractResult Order(std::string seller, std::string buyer = "") {
    rireroro::SDContractResult order;
    order.SellerParty.Name = std::move(seller);
    order.BuyerParty.Name = std::move(buyer);
    return order;
  }

  // Returned by value, so a loaded form holds its own copy. Changing this field affects forms that
  // load afterwards, not those already loaded.
  model::OrderNumBundle bundle;
  std::map<std::string, rireroro::SDContractResult> orders;
  // The one order id whose read fails as if the trade system were down.
  std::string failing_order;
  bool fail_uploads = false;
  // Mutable because the interface's methods are const and still have to record what they were
  // asked.
  mutable std::vector<std::string> order_reads, modes;
  mutable std::vector<rireroro::SDAttachmentUpload> uploads;
  mutable std::vector<std::pair<rireroro::SDAttachmentInfo, std::string>> files;

 private:
  // Held by the methods that touch orders, files or the records. OrderNumBundleByServiceOrderID
  // does not take it, and the tests set and read the fields directly, so do that between calls and
  // not during one.
  mutable std::mutex mutex_;
};

// The attributes of the forest-fire collection.
std::vector<fixture::FieldSpec> FormFields() {
  // Name, then type where it is not the default, then extra JSON. Names with _Boolean are stored
  // as integers and names with _Date as doubles. The aliases are the measure names that the PDF
  // test looks for, so a change here must be made there too.
  return {{"_createdBy"},
          {"_created_Date", "Double"},
          {"_fieldsEditedByHOGST"},
          {"_fieldsEditedByLASS"},
          {"_fieldsEditedByPlanner"},
          {"_forwarderOrderId"},
          {"_headId"},
          {"_modifiedBy"},
          {"_modified_Date", "Double"},
          {"_orderId"},
          {"_pdfCreated_Boolean", "Integer"},
          {"_serviceOrderId"},
          {"_type"},
          {"_workTeamOrgNumHOGST"},
          {"_workTeamOrgNumLASS"},
          {"workTeamOrgNameHOGST"},
          {"workTeamOrgNameLASS"},
          {"orderNum"},
          {"forestOwnerName"},
          {"next_session_Date", "Double"},
          {"guarding_Boolean", "Integer", R"("alias": "Vakthold etter arbeid")"},
          {"guardingComments"},
          {"noChains_Boolean", "Integer", R"("alias": "Ikke kjetting")"},
          {"noChainsComments"},
          {"machineKit_Boolean", "Integer", R"("alias": "Slukkeutstyr")"},
          {"machineKitComments"},
          {"signatureHogst"},
          {"signatureLass"},
          {"signaturePlanner"},
          {"otherComments"}};
}

// Reads every key of the report that the form uses.
constexpr char kTemplate[] = R"(<html><body><h1>{{header.title}}</h1>
{{#header.rows}}<p>{{title}}: {{value}}</p>{{/header.rows}}
{{#sections}}{{#table}}<table><tr>{{#headers}}<th>{{title}}</th>{{/headers}}</tr>
{{#rows}}<tr>{{#cells}}<td>{{.}}</td>{{/cells}}</tr>{{/rows}}</table>
{{#footers}}<p>{{.}}</p>{{/footers}}{{/table}}{{#staticHtml}}<div>{{{placeholderKey}}}</div>
{{/staticHtml}}{{/sections}}</body></html>)";

// Sets up one head, "head-1", whose felling order co-1 and forwarding order co-2 belong to
// different teams. Tests that need one team, or a missing order, change the client's data before
// they make the form.
class FormTest : public ::testing::Test {
 protected:
  FormTest() {
    db_ = app_.app().Open(kForm, FormFields());
    col_ = db_->db().GetTheCollection().value();
    // PurchaseOrderNum is left unset, so orderNum falls back to the head id: the tests expect
    // "head-1" until one of them sets "4711".
    client_->bundle = {.ContractorOrderID = "co-1",
                       .ForwarderOrderID = "co-2",
                       .ServiceOrderID = "so-1",
                       .PurchaseOrderHeadId = "head-1",
                       .WorkTeamOrgNumHOGST = "900000001",
                       .WorkTeamOrgNumLASS = "900000002"};
    // The two spaces in the owner's name are deliberate test data: the field keeps them, while the
    // file name has one underscore, "Lia_Gard", and the PDF text is matched with one space.
    client_->orders = {{"co-1", FakeSkogbrannClient::Order("Hogst AS")},
                       {"co-2", FakeSkogbrannClient::Order("Lass AS")},
                       {"so-1", FakeSkogbrannClient::Order("Kjøper AS", "Lia  Gard")}};
    // The path must agree with the template address that Form() passes on. The static page below
    // is found by the form itself from the server's base address.
    config().Put("rapporter/kunde/generic.html", kTemplate);
    config().Put("rapporter/shared_static_html/skogbrann.html", "<p>Ring 110 ved brann.</p>");
  }

  standin::ConfigServer& config() { return app_.app().servers().config(); }

  // Each call makes a new form object with a freshly loaded bundle, over the same database and
  // client. The check is an EXPECT because gtest's ASSERT macros return without a value and cannot
  // be used in a function that returns one.
  std::unique_ptr<Skogbrann> Form() {
    std::unique_ptr<Skogbrann> form =
        NewSkogbrann(client_, db_, config().url() + "/rapporter/kunde/generic.html", "client-1",
                     config().url(), pdf_.url(), app_.app().clock());
    EXPECT_OK(form->LoadForServiceOrderID("so-1"));
    return form;
  }

  // Text and Int find a value by attribute name through col_, so they suit features of the
  // fixture's collection. The batch test has a collection of its own and calls the reader
  // directly.
  std::string Text(const pb::PBValues& values, std::string_view name) const {
    return model::StringValueForAttrNameNoErr(*col_, values, name);
  }
  int64_t Int(const pb::PBValues& values, std::string_view name) const {
    return model::IntValueForAttrNameNoErr(*col_, values, name);
  }

  // The form as the parties filled it in, stored.
  pb::PBFeature Filled(std::unique_ptr<Skogbrann>& form, ValueMap answers) {
    // The answers are set on the returned feature in memory, over what the form has prepared. They
    // reach the database once the test passes the feature to SkogbrannPersistPBFeature or
    // CreateAndUploadPDF.
    Result<pb::PBFeature> feature = form->GetExistingOrCreateNewFeature();
    EXPECT_OK(feature);
    for (auto& [name, value] : answers) {
      EXPECT_OK(model::SetValueForAttrName(*col_, *feature->mutable_values(), name, value));
    }
    return *feature;
  }

  // Members are destroyed in reverse order, so the app is declared first to outlive the database
  // and the collection taken from it.
  fixture::PlannerApp app_;
  syncclient::SyncClientDatabasePtr db_;
  model::CollectionPtr col_;
  std::shared_ptr<FakeSkogbrannClient> client_ = std::make_shared<FakeSkogbrannClient>();
  standin::PdfGenerator pdf_;
};

TEST_F(FormTest, PreparesANewFormFromTheOrders) {
  // Must exist before the forms are made, as the warnings checked below are logged while they
  // prepare their features.
  const fixture::LogCapture log;
  // A missing forwarder order costs the form just the team's name: its organisation number and
  // order id come from the bundle and are still filled in.
  client_->orders.erase("co-2");
  std::unique_ptr<Skogbrann> form = Form();
  ASSERT_OK_AND_ASSIGN(const pb::PBFeature feature, form->GetExistingOrCreateNewFeature());
  const pb::PBValues& values = feature.values();
  EXPECT_TRUE(feature.editconfig().objectnotyetpersisted());
  EXPECT_TRUE(feature.editconfig().geometrynotallowed());
  EXPECT_FALSE(feature.editconfig().candelete());
  EXPECT_EQ(feature.title(), "Skogbrann");
  EXPECT_EQ(feature.fields().fields_size(), col_->Fields.fields_size());
  EXPECT_EQ(Text(values, "orderNum"), "head-1");
  EXPECT_EQ(Text(values, "forestOwnerName"), "Lia  Gard");
  EXPECT_EQ(Text(values, "workTeamOrgNameHOGST"), "Hogst AS");
  EXPECT_EQ(Text(values, "workTeamOrgNameLASS"), "");
  EXPECT_EQ(Text(values, "_workTeamOrgNumLASS"), "900000002");
  EXPECT_EQ(Text(values, "_forwarderOrderId"), "co-2");
  EXPECT_EQ(Text(values, "_type"), "Skogbrannberedskap");
  EXPECT_EQ(Text(values, "_createdBy"), "client-1");
  EXPECT_EQ(text::ParseUuid(Text(values, "_globalId")).value_or(""), Text(values, "_globalId"));
  EXPECT_THAT(log.Text(), HasSubstr("WARN Missing CO for forwarder"));
  // Preparing a form stores nothing. It enters the database when it is persisted or its PDF is
  // made.
  EXPECT_THAT(db_->db().GetAllGlobalIds().value(), testing::IsEmpty());

  // One order for both works: its seller does both, and no third order is read.
  client_->bundle.ForwarderOrderID = "co-1";
  // A purchase order number, when the bundle has one, takes the place of the head id in orderNum.
  client_->bundle.PurchaseOrderNum = "4711";
  // Drops the reads of the first form, so the list below holds those of the second one alone.
  client_->order_reads.clear();
  form = Form();
  ASSERT_OK_AND_ASSIGN(const pb::PBFeature same, form->GetExistingOrCreateNewFeature());
  EXPECT_EQ(Text(same.values(), "workTeamOrgNameLASS"), "Hogst AS");
  EXPECT_EQ(Text(same.values(), "orderNum"), "4711");
  EXPECT_THAT(client_->order_reads, ElementsAre("co-1", "so-1"));

  // Now the read itself fails instead of finding nothing. The form is still given, but the warning
  // names the order and the cause.
  client_->bundle.ForwarderOrderID = "co-3";
  client_->failing_order = "co-3";
  EXPECT_OK(Form()->GetExistingOrCreateNewFeature());
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to fetch forw order 'co-3': trade system down"));
}

TEST_F(FormTest, RefusesWhatItCannotPrepare) {
  // No LoadForServiceOrderID here: without a bundle, both preparing a feature and listing PDFs are
  // refused.
  std::unique_ptr<Skogbrann> form = NewSkogbrann(client_, db_, "", "c", "", "");
  EXPECT_THAT(form->GetExistingOrCreateNewFeature(), FailsWith("bundle not loaded"));
  EXPECT_THAT(form->ExistingPdfNames(), FailsWith("bundle not loaded"));
  EXPECT_THAT(form->LoadForServiceOrderID("so-9"), FailsWith("no bundle"));
  EXPECT_FALSE(form->Bundle.has_value());

  // The removals add up. First the service order alone is missing and is named; then co-1 is
  // missing as well and is the one named, so the felling order is checked before the service
  // order.
  client_->orders.erase("so-1");
  EXPECT_THAT(Form()->GetExistingOrCreateNewFeature(), FailsWith("mangler tjenesteordre"));
  client_->orders.erase("co-1");
  EXPECT_THAT(Form()->GetExistingOrCreateNewFeature(), FailsWith("mangler entreprenørordre hogst"));

  // Both orders are still missing, yet the error is about the existing feature. The stored forms
  // are thus looked up before a missing order is reported.
  app_.sync().server().Inject(standin::Fault::WithStatus(503).On("POST /sync"));
  EXPECT_THAT(Form()->GetExistingOrCreateNewFeature(),
              FailsWith("unable to fetch existing feature"));
}

TEST_F(FormTest, AnOrderIdThatIsAbsentOrEmptyIsNeverAsked) {
  // The trade system never issued an empty id: asked for one, the fake fails as it is down.
  const struct {
    std::string name;
    std::function<void(model::OrderNumBundle&)> change;
    // Part of the expected error, or empty when the form is to be prepared all the same.
    std::string fails;
  } cases[] = {
      {"no contractor order", [](auto& b) { b.ContractorOrderID.reset(); },
       "mangler entreprenørordre hogst"},
      {"empty contractor order", [](auto& b) { b.ContractorOrderID = ""; },
       "mangler entreprenørordre hogst"},
      {"no service order", [](auto& b) { b.ServiceOrderID.reset(); }, "mangler tjenesteordre"},
      {"empty forwarder order", [](auto& b) { b.ForwarderOrderID = ""; }, ""},
  };
  for (const auto& c : cases) {
    client_->order_reads.clear();
    std::unique_ptr<Skogbrann> form = Form();
    // Changes the form's own copy after it was loaded. The client's bundle must keep its service
    // order id, or the load in Form() would already fail.
    c.change(*form->Bundle);
    const Result<pb::PBFeature> feature = form->GetExistingOrCreateNewFeature();
    if (c.fails.empty()) {
      ASSERT_OK(feature) << c.name;
      // An empty forwarder id means that one team does both works, so the seller of co-1 is named
      // for forwarding too.
      EXPECT_EQ(Text(feature->values(), "workTeamOrgNameLASS"), "Hogst AS") << c.name;
    } else {
      EXPECT_THAT(feature, FailsWith(c.fails)) << c.name;
    }
    // Checked for the refused cases as well: the refusal must come from seeing that the id is
    // absent, not from a failed read.
    EXPECT_THAT(client_->order_reads, Not(testing::Contains(""))) << c.name;
  }
}

TEST_F(FormTest, AFormCollectionWithoutAnAttributeGivesNoForm) {
  // The name is not kForm, so the fixture's full collection is left alone. The attributes for the
  // owner and the teams, among others, are lacking here.
  const syncclient::SyncClientDatabasePtr bare =
      app_.app().Open("UMSkogbrannUtenEier", {{"_headId"}, {"orderNum"}});
  std::unique_ptr<Skogbrann> form = NewSkogbrann(client_, bare, "", "c", "", "");
  ASSERT_OK(form->LoadForServiceOrderID("so-1"));
  const Result<pb::PBFeature> feature = form->GetExistingOrCreateNewFeature();
  // Both names must be in the same error: the form goes on after the first attribute that cannot
  // be set and reports the failures together.
  EXPECT_THAT(feature, FailsWith("forestOwnerName"));
  EXPECT_THAT(feature, FailsWith("workTeamOrgNameLASS"));
}

TEST_F(FormTest, FindsTheOpenFormOfTheHead) {
  // Two features that must not be picked: one has the right head but its PDF is made, the other is
  // open but belongs to another head.
  app_.Put(kForm, "closed", {{"_headId", "head-1"}, {"_pdfCreated_Boolean", 1}});
  app_.Put(kForm, "other", {{"_headId", "head-2"}});
  std::unique_ptr<Skogbrann> form = Form();
  ASSERT_OK_AND_ASSIGN(pb::PBFeature feature, form->GetExistingOrCreateNewFeature());
  EXPECT_TRUE(feature.editconfig().objectnotyetpersisted());
  EXPECT_NE(Text(feature.values(), "_globalId"), "closed");

  // Added between two calls on the same form object, so the second call has to look in the data
  // again and may not reuse the feature it prepared before.
  app_.Put(kForm, "open", {{"_headId", "head-1"}, {"guardingComments", "P: vakt"}});
  ASSERT_OK_AND_ASSIGN(feature, form->GetExistingOrCreateNewFeature());
  EXPECT_FALSE(feature.editconfig().objectnotyetpersisted());
  EXPECT_EQ(Text(feature.values(), "_globalId"), "open");
  EXPECT_EQ(Text(feature.values(), "guardingComments"), "P: vakt");
}

TEST_F(FormTest, FilesThePdfAndThenClosesTheForm) {
  std::unique_ptr<Skogbrann> form = Form();
  // The three measures cover three cases: yes with a comment, no with a comment, and yes without
  // one. The first two become rows of the table, the second with the answer "Nei"; the third is
  // left out.
  const pb::PBFeature feature = Filled(form, {{"guarding_Boolean", 1},
                                              {"guardingComments", "To timer"},
                                              {"noChains_Boolean", 0},
                                              {"noChainsComments", "ok"},
                                              {"machineKit_Boolean", 1},
                                              {"signatureHogst", "Hans Hogst"},
                                              {"signatureLass", "Lise Lass"},
                                              {"signaturePlanner", "Per Planlegger"},
                                              {"otherComments", "Tørt vær"}});
  ASSERT_OK_AND_ASSIGN(const pb::PBContractorAttachment filed, form->CreateAndUploadPDF(feature));

  ASSERT_EQ(client_->uploads.size(), 1u);
  const rireroro::SDAttachmentUpload& upload = client_->uploads[0];
  // Made of the order number, the owner's name with its double space turned into one underscore,
  // and the day of the app's test clock.
  EXPECT_EQ(upload.Filename, "SKOGBRANNBEREDSKAP__head-1__Lia_Gard__20240517.PDF");
  EXPECT_EQ(filed.filename(), upload.Filename);
  EXPECT_EQ(upload.OrderID, "so-1");
  EXPECT_EQ(upload.MimeType, "application/pdf");
  // The free comment of the form doubles as the message of the attachment.
  EXPECT_EQ(upload.Message, "Tørt vær");
  EXPECT_EQ(filed.data(), upload.Data);
  ASSERT_OK(standin::QpdfCheck(upload.Data));
  ASSERT_OK_AND_ASSIGN(const std::string text, standin::PdfToText(upload.Data));
  for (const char* expected :
       {"Skogbrannberedskap", "Kontraktsnummer: head-1", "Skogeier: Lia Gard",
        "Entreprenør hogst: Hogst AS", "Entreprenør lass: Lass AS", "Tiltak", "Anmerkning",
        "Vakthold etter arbeid", "To timer", "Ikke kjetting", "Nei", "ok",
        "Signatur virkeskjøper/driftsansvarlig: Per Planlegger",
        "Signatur entreprenør hogst: Hans Hogst", "Signatur entreprenør lassbærer: Lise Lass",
        "Ring 110 ved brann."}) {
    EXPECT_THAT(text, HasSubstr(expected));
  }
  // Without a date the label stands alone; a measure without a comment is left out.
  EXPECT_THAT(text, HasSubstr("Planlagt dato for neste samråd:"));
  // A date that was never set must not be read as zero and printed as the first day of the epoch.
  EXPECT_THAT(text, Not(HasSubstr("1970")));
  EXPECT_THAT(text, Not(HasSubstr("Slukkeutstyr")));

  const std::string id = Text(feature.values(), "_globalId");
  // The form was new and had not been persisted, so finding it here shows that making the PDF also
  // stores it, with the flag that closes it.
  ASSERT_OK_AND_ASSIGN(const auto stored, db_->db().GetFeatureForGlobalId(id));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(Int(stored->Values, "_pdfCreated_Boolean"), 1);
  // The same feature with the values now stored, as a host would hold it after fetching it again.
  // The flag in the caller's own copy is enough for a refusal.
  pb::PBFeature closed = feature;
  *closed.mutable_values() = stored->Values;
  EXPECT_THAT(form->CreateAndUploadPDF(closed),
              FailsWith("PDF er allerede laget for dette skjema"));
  EXPECT_EQ(client_->uploads.size(), 1u);

  // The next request for the head gets a new form.
  ASSERT_OK_AND_ASSIGN(const pb::PBFeature next, form->GetExistingOrCreateNewFeature());
  EXPECT_NE(Text(next.values(), "_globalId"), id);
}

// The host may hold the form as it was before its PDF was made: a second tap, or a retry after the
// host gave up waiting on the generator. The stored form is closed, and nothing is filed twice.
TEST_F(FormTest, AFormClosedSinceTheCallersCopyIsNotFiledAgain) {
  std::unique_ptr<Skogbrann> form = Form();
  // Const, so it stays the copy from before the PDF. Its _pdfCreated_Boolean is not set, and a
  // check of this copy alone would let it through.
  const pb::PBFeature feature = Filled(form, {{"guardingComments", "svar"}});
  ASSERT_OK(form->CreateAndUploadPDF(feature));
  EXPECT_THAT(form->CreateAndUploadPDF(feature),
              FailsWith("PDF er allerede laget for dette skjema"));
  EXPECT_EQ(client_->uploads.size(), 1u);

  // Nor is that copy stored over the filed form, which would open it to be filed again.
  EXPECT_THAT(SkogbrannPersistPBFeature(app_.env(), app_.state(), wire::Encode(feature).value()),
              FailsWith("PDF er allerede laget for dette skjema"));
  // The refused write must leave both the flag and the answers as they were filed.
  ASSERT_OK_AND_ASSIGN(const auto stored,
                       db_->db().GetFeatureForGlobalId(Text(feature.values(), "_globalId")));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(Int(stored->Values, "_pdfCreated_Boolean"), 1);
  EXPECT_EQ(Text(stored->Values, "guardingComments"), "svar");
  EXPECT_THAT(form->CreateAndUploadPDF(feature),
              FailsWith("PDF er allerede laget for dette skjema"));
  EXPECT_EQ(client_->uploads.size(), 1u);

  // A form that is still open is stored as before.
  const pb::PBFeature next = Filled(form, {{"guardingComments", "igjen"}});
  // The head's earlier form is closed, so Filled has prepared a new one with another id, and the
  // check for filed forms does not stop it.
  EXPECT_OK(SkogbrannPersistPBFeature(app_.env(), app_.state(), wire::Encode(next).value()));
}

TEST_F(FormTest, OneTeamAndADate) {
  std::unique_ptr<Skogbrann> form = Form();
  client_->fail_uploads = false;
  const pb::PBFeature feature =
      Filled(form, {{"workTeamOrgNameLASS", ""},
                    {"signatureHogst", "Hans Hogst"},
                    {"next_session_Date", 1741132800.0}});  // 2025-03-05 00:00 UTC
  ASSERT_OK_AND_ASSIGN(const pb::PBContractorAttachment filed, form->CreateAndUploadPDF(feature));
  ASSERT_OK_AND_ASSIGN(const std::string text, standin::PdfToText(filed.data()));
  // With no name for the forwarding team, the labels drop the distinction: "Entreprenør" instead
  // of "Entreprenør hogst", and no signature line for the other team.
  EXPECT_THAT(text, HasSubstr("Entreprenør: Hogst AS"));
  EXPECT_THAT(text, HasSubstr("Signatur entreprenør: Hans Hogst"));
  EXPECT_THAT(text, Not(HasSubstr("lassbærer")));
  EXPECT_THAT(text, HasSubstr("Planlagt dato for neste samråd: 05.03.2025"));
}

TEST_F(FormTest, ADateThatIsNoDateStillGivesThePdf) {
  std::unique_ptr<Skogbrann> form = Form();
  client_->fail_uploads = false;
  // The date comes from the parties' devices; one far out of range is no crash.
  for (const double date : {1e300, -1e300, 0.5}) {
    // The upload in the previous turn closed that form, so each date gets a form of its own.
    const pb::PBFeature feature = Filled(form, {{"next_session_Date", date}});
    ASSERT_OK_AND_ASSIGN(const pb::PBContractorAttachment filed, form->CreateAndUploadPDF(feature));
    ASSERT_OK_AND_ASSIGN(const std::string text, standin::PdfToText(filed.data()));
    EXPECT_THAT(text, HasSubstr("Planlagt dato for neste samråd: "));
    // Half a second after the epoch is a real date and is printed as its day. For the two values
    // far out of range, the label is all that is required.
    if (date == 0.5) EXPECT_THAT(text, HasSubstr("Planlagt dato for neste samråd: 01.01.1970"));
  }
}

TEST_F(FormTest, AFailedUploadLeavesTheFormOpen) {
  std::unique_ptr<Skogbrann> form = Form();
  pb::PBFeature feature = Filled(form, {{"guardingComments", "svar"}});
  // Goes through the planner's store operation, which puts "P: " before the comment.
  // CreateAndUploadPDF would store the answer without that mark.
  ASSERT_OK(SkogbrannPersistPBFeature(app_.env(), app_.state(), [&] {
    std::string bytes;
    feature.SerializeToString(&bytes);
    return bytes;
  }()));
  // Fetches the stored form so that the upload below starts from the marked values and not from
  // the copy made by Filled.
  ASSERT_OK_AND_ASSIGN(feature, form->GetExistingOrCreateNewFeature());
  client_->fail_uploads = true;
  EXPECT_THAT(form->CreateAndUploadPDF(feature), FailsWith("upload refused"));

  ASSERT_OK_AND_ASSIGN(const pb::PBFeature again, form->GetExistingOrCreateNewFeature());
  EXPECT_FALSE(again.editconfig().objectnotyetpersisted());
  // One mark and the same text: the failed attempt has neither changed the answer nor set the
  // flag, so the form is still the one to continue with.
  EXPECT_EQ(Text(again.values(), "guardingComments"), "P: svar");
  EXPECT_EQ(Int(again.values(), "_pdfCreated_Boolean"), 0);
  client_->fail_uploads = false;
  // A retry with the fetched form goes through once uploads are accepted again.
  EXPECT_OK(form->CreateAndUploadPDF(again));
}

TEST_F(FormTest, AnEmptyAnswerOfTheGeneratorFilesNothingAndLeavesTheFormOpen) {
  std::unique_ptr<Skogbrann> form = Form();
  const pb::PBFeature feature = Filled(form, {{"guardingComments", "svar"}});
  // An answer without bytes must count as a failure before the upload. Otherwise an empty file
  // would be filed and the form closed.
  pdf_.InjectOnce(standin::PdfFailure::kEmpty);
  EXPECT_THAT(form->CreateAndUploadPDF(feature), FailsWith("no document"));
  EXPECT_THAT(client_->uploads, ::testing::IsEmpty());
  const std::string id = Text(feature.values(), "_globalId");
  const auto stored = db_->db().GetFeatureForGlobalId(id);
  ASSERT_OK(stored);
  // Both outcomes leave the form open: it was not stored at all, or it was stored without the
  // flag.
  EXPECT_TRUE(!stored->has_value() || Int((*stored)->Values, "_pdfCreated_Boolean") == 0);
}

// A device that is far behind gets the forms in batches; the head's open form may be in the last.
TEST_F(FormTest, FindsTheOpenFormBeyondTheFirstBatch) {
  // A collection of its own, because the batch size is given when the database is added and the
  // fixture's database is already open.
  constexpr char kBatched[] = "UMSkogbrannBatched";
  app_.app().servers().PublishLayer(kBatched, FormFields());
  ASSERT_OK_AND_ASSIGN(
      const syncdbs::AddedSyncDatabase added,
      app_.app().dbs().AddSyncDatabase({}, {.Collection = kBatched, .BatchSize = 2}));
  // Three forms of another head and then the open one make four. With batches of two, a lookup
  // that stopped after the first batch would see two of them and could miss the head's form and
  // prepare a second one.
  for (const char* other : {"other-1", "other-2", "other-3"}) {
    app_.sync().Put(kBatched, other, {{"_headId", "head-9"}});
  }
  app_.sync().Put(kBatched, "open", {{"_headId", "head-1"}});

  std::unique_ptr<Skogbrann> form =
      NewSkogbrann(client_, added.client, config().url() + "/rapporter/kunde/generic.html",
                   "client-1", config().url(), pdf_.url(), app_.app().clock());
  ASSERT_OK(form->LoadForServiceOrderID("so-1"));
  ASSERT_OK_AND_ASSIGN(const pb::PBFeature feature, form->GetExistingOrCreateNewFeature());
  EXPECT_FALSE(feature.editconfig().objectnotyetpersisted());
  EXPECT_EQ(model::StringValueForAttrNameNoErr(*added.client->db().GetTheCollection().value(),
                                               feature.values(), "_globalId"),
            "open");
}

TEST_F(FormTest, ListsAndFetchesFiledForms) {
  // One file matches. The second is on the right order but does not have the form's file name, and
  // the third has such a name but is on another order.
  client_->files = {
      {{.FileID = "a",
        .OrderID = "so-1",
        .Filename = "SKOGBRANNBEREDSKAP__1__x__20250101.PDF",
        .Message = "m",
        .CreatedBy = "kari",
        .LastModified = "2025-01-01T12:00:00"},
       "%PDF-a"},
      {{.FileID = "b", .OrderID = "so-1", .Filename = "kontrakt.pdf"}, "%PDF-b"},
      {{.FileID = "c", .OrderID = "so-2", .Filename = "SKOGBRANNBEREDSKAP__2__y__20250101.PDF"},
       ""},
  };
  std::unique_ptr<Skogbrann> form = Form();
  ASSERT_OK_AND_ASSIGN(const pb::PBContractorAttachments filed, form->ExistingPdfNames());
  ASSERT_EQ(filed.attachments_size(), 1);
  EXPECT_EQ(filed.attachments(0).filename(), "SKOGBRANNBEREDSKAP__1__x__20250101.PDF");
  EXPECT_EQ(filed.attachments(0).createdby(), "kari");
  EXPECT_EQ(filed.attachments(0).message(), "m");
  EXPECT_GT(filed.attachments(0).modified().seconds(), 0);
  // A listing carries no file contents; those are fetched for one name with PdfForFilename.
  EXPECT_TRUE(filed.attachments(0).data().empty());

  ASSERT_OK_AND_ASSIGN(const pb::PBContractorAttachment one,
                       form->PdfForFilename("SKOGBRANNBEREDSKAP__1__x__20250101.PDF"));
  EXPECT_EQ(one.data(), "%PDF-a");
  EXPECT_EQ(one.createdby(), "kari");
  // A file name holds the forest owner's name, which an error text does not carry.
  const auto unknown = form->PdfForFilename("SKOGBRANNBEREDSKAP__1__Lia_Gard__20250101.PDF");
  EXPECT_THAT(unknown, FailsWith("Unknown attachment "));
  EXPECT_THAT(unknown.error().text(), Not(HasSubstr("Lia_Gard")));
  // The kind of the error lets a caller tell a file that does not exist from a failed call.
  EXPECT_NE(unknown.error().As<EmptyResult>(), nullptr);
  // One listing per call, in call order: ExistingPdfNames asks the web first so that new files
  // show up, while the two calls of PdfForFilename start from the cache.
  EXPECT_THAT(client_->modes, ElementsAre("WebThenCache", "CacheThenWeb", "CacheThenWeb"));
}

TEST(SkogbrannFilename, MakesTheOwnersNameSafe) {
  FakeClock clock;
  const Time day = oqtime::FromUnix(1741168800);  // 2025-03-05 10:00 UTC
  // Spaces at the ends are dropped and a run of spaces inside becomes one underscore.
  EXPECT_EQ(SkogbrannFilename("123", " Lia  Gard ", day, clock),
            "SKOGBRANNBEREDSKAP__123__Lia_Gard__20250305.PDF");
  // A letter outside ASCII becomes a single underscore, although it is two bytes in UTF-8. After
  // the separator of two, this gives the three underscores in "123___vre_Lia".
  EXPECT_EQ(SkogbrannFilename("123", "Øvre Lia", day, clock),
            "SKOGBRANNBEREDSKAP__123___vre_Lia__20250305.PDF");
}

TEST_F(FormTest, PlannerOperationsNeedATradeClientWithTheFormsOperations) {
  // The app's state starts without a trade client, so the operation stops before it reads any
  // order of the head "h".
  const planner::ByteResult none = SkogbrannCurrentFeature_PBFeature(app_.env(), app_.state(), "h");
  EXPECT_EQ(none.Failure, "sdclient not yet ready (missing auth)");
  // This client serves the planner in general but does not implement SkogbrannClient. It therefore
  // passes the null check and fails at the cast, which has a message of its own.
  app_.Update([](PlannerState& state) {
    state.sdClient = std::make_shared<standin::InMemoryPlannerClient>();
  });
  const planner::ByteResult plain =
      SkogbrannExistingPdfNames_PBContractorAttachments(app_.env(), app_.state(), "h");
  EXPECT_EQ(plain.Failure, "the trade client has no forest-fire form operations");
}

}  // namespace
}  // namespace ovra::planner
