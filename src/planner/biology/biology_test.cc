#include "planner/biology/biology.h"

#include <gmock/gmock.h>

#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "planner/localorders/store.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/config_server/config_server.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::planner {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// Must equal the name getBiologyServiceDb builds, the organisation's prefix plus the title;
// otherwise db_ would be a different database from the one under test.
constexpr char kForm[] = "UMBiologitjeneste";
// The brackets make cell borders visible in the extracted text: a label and its value match as
// "[Kommune] [3420 Elverum]", and an empty cell shows as "[]".
constexpr char kTemplate[] = R"(<html><body><h1>{{header.title}}</h1>
{{#header.rows}}<p>{{title}}: {{value}}</p>{{/header.rows}}
{{#sections}}{{#table}}<table>{{#rows}}<tr>{{#cells}}<td>[{{.}}]</td>{{/cells}}</tr>{{/rows}}
</table>{{/table}}{{/sections}}</body></html>)";

// GoogleTest constructs a new fixture for each test, so the constructor's setup runs again every
// time.
class BiologyTest : public ::testing::Test {
 protected:
  BiologyTest() {
    fixture::UseOrders(app_);
    // The dates are Double because the code writes Unix time as a double. The order number has no
    // Integer type, unlike the municipality number, and is written as text.
    db_ = app_.app().Open(kForm, {{"_createdBy"},
                                  {"_created_Date", "Double"},
                                  {"_forwarderOrderId"},
                                  {"_headId"},
                                  {"_modifiedBy"},
                                  {"_modified_Date", "Double"},
                                  {"_orderId"},
                                  {"_pdfCreated_Date", "Double"},
                                  {"_serviceOrderId"},
                                  {"_workTeamOrgNumHOGST"},
                                  {"_workTeamOrgNumLASS"},
                                  {"about"},
                                  {"about_comment"},
                                  {"description"},
                                  {"forestOwnerName"},
                                  {"forestOwnerPhone"},
                                  {"gridNum", "Integer"},
                                  {"holdingNum", "Integer"},
                                  {"location"},
                                  {"muniName"},
                                  {"muniNum", "Integer"},
                                  {"orderNum"},
                                  {"order_Date", "Double"},
                                  {"plannerContactName"},
                                  {"plannerContactPhone"},
                                  {"start"},
                                  {"start_Date", "Double"}});
    col_ = db_->db().GetTheCollection().value();
    app_.app().servers().config().Put("rapporter/generic.html", kTemplate);
    const std::string template_url =
        app_.app().servers().config().url() + "/rapporter/generic.html";
    // Each configuration is copied, changed and put back as a new object, so anyone still holding
    // the old pointer sees no change.
    app_.Update([&](PlannerState& state) {
      auto app = std::make_shared<appconfig::Config>(*state.appConfig);
      app->PdfGenerator = pdf_.url();
      state.appConfig = std::move(app);
      auto org = std::make_shared<pb::Config>(*state.orgConfig);
      org->mutable_genericreports()->set_template_(template_url);
      state.orgConfig = std::move(org);
    });
    // This order has no order number and no seller phone. The tests rely on that: the form prints
    // as a draft and the phone row is left out until a test fills them in.
    const ByteResult stored = localorders::PersistPurchaseOrderLocally(
        app_.env(), app_.state(), "h-1",
        R"({"head": {"PurchaseHeadId": "h-1", "HeadStatusNum": 2, "MuniName": "Elverum",
            "MuniNum": 3420, "GridNum": 12, "HoldingNum": 3, "SellerName": "Kari Lia",
            "BuyerContactName": "Per Kjøper", "BuyerContactPhone": "+4790000002"}})");
    EXPECT_EQ(stored.Failure, "");
  }

  // Uses EXPECT because GoogleTest's ASSERT macros need a function returning void. After a failure
  // the caller still gets a feature, possibly an empty one.
  pb::PBFeature Prepare(const std::string& head_id = "h-1") {
    const ByteResult prepared = BiologyService_PBFeature(app_.env(), app_.state(), head_id);
    EXPECT_EQ(prepared.Failure, "");
    pb::PBFeature feature;
    EXPECT_OK(wire::Decode(prepared.Bytes, feature));
    return feature;
  }
  // An attribute without a value reads as "", so comparing with "" also covers one that was never
  // set.
  std::string Text(const pb::PBValues& values, std::string_view name) const {
    return model::StringValueForAttrNameNoErr(*col_, values, name);
  }
  // Takes the feature by value, so the answers do not change the caller's copy, and stores under
  // h-1 whatever the feature holds. A failed ASSERT leaves only this helper; the calling test goes
  // on.
  void Persist(pb::PBFeature feature, const ValueMap& answers) {
    for (const auto& [name, value] : answers) {
      ASSERT_OK(model::SetValueForAttrName(*col_, *feature.mutable_values(), name, value));
    }
    const ByteResult stored = BiologyService_PersistFeature_PBFeature(
        app_.env(), app_.state(), "h-1", wire::Encode(feature).value());
    ASSERT_EQ(stored.Failure, "");
  }

  // Members are destroyed in reverse order: the collection and database pointers go before the app
  // they came from, and the PDF generator goes last.
  standin::PdfGenerator pdf_;
  fixture::PlannerApp app_;
  syncclient::SyncClientDatabasePtr db_;
  model::CollectionPtr col_;
};

TEST_F(BiologyTest, PreparesTheFormFromTheOrderAndItsNumbers) {
  // Without a trade client the numbers stay as they were.
  pb::PBFeature first = Prepare();
  EXPECT_EQ(first.title(), "Biologitjeneste");
  EXPECT_EQ(Text(first.values(), "_globalId"), "h-1");
  EXPECT_EQ(Text(first.values(), "_type"), "Biologitjeneste");
  EXPECT_EQ(Text(first.values(), "muniName"), "Elverum");
  // The attribute is an Integer, here read back as text.
  EXPECT_EQ(Text(first.values(), "muniNum"), "3420");
  EXPECT_EQ(Text(first.values(), "forestOwnerName"), "Kari Lia");
  EXPECT_EQ(Text(first.values(), "plannerContactPhone"), "+4790000002");
  EXPECT_EQ(Text(first.values(), "orderNum"), "");
  EXPECT_EQ(Text(first.values(), "_orderId"), "");
  const std::string created_by = Text(first.values(), "_createdBy");
  EXPECT_EQ(created_by, app_.state()->clientId);
  EXPECT_FALSE(db_->db().GetFeatureForGlobalId("h-1").value().has_value());  // Not stored.

  // Storing a creator other than this client is what makes the later check meaningful: if Prepare
  // wrote the creator again, the client's own id would come back.
  Persist(first, {{"_createdBy", "someone-else"}});
  const auto client = std::make_shared<standin::InMemoryPlannerClient>();
  // Only two of the bundle's numbers are set, so the others show that an absent number writes
  // nothing.
  client->PutBundle("h-1", {.ContractorOrderID = "co-1", .WorkTeamOrgNumHOGST = "900000001"});
  app_.Update([&](PlannerState& state) { state.sdClient = client; });
  const pb::PBFeature again = Prepare();
  EXPECT_EQ(Text(again.values(), "_createdBy"), "someone-else");  // Kept once set.
  EXPECT_EQ(Text(again.values(), "_orderId"), "co-1");
  EXPECT_EQ(Text(again.values(), "_workTeamOrgNumHOGST"), "900000001");
  EXPECT_EQ(Text(again.values(), "_workTeamOrgNumLASS"), "");

  // The local order is looked up before the trade client is asked, so this fails although a client
  // is now in place.
  EXPECT_THAT(BiologyService_PBFeature(app_.env(), app_.state(), "h-404").Failure,
              HasSubstr("mangler denne innkjøpsordren lokalt"));
}

TEST_F(BiologyTest, PrintsTheStoredForm) {
  // Three subjects should give three rows with the label on the first only. The start date of 0
  // counts as not filled in, so the text "Til våren" is printed instead.
  Persist(Prepare(), {{"about", "Hekkende rovfugl|Sjeldne lav|Kulturminner"},
                      {"about_comment", "Sett i mai"},
                      {"location", "Teig 2, Bekkelia"},
                      {"start", "Til våren"},
                      {"start_Date", 0.0}});
  const ByteResult pdf = BiologyService_CreatePdf(app_.env(), app_.state(), "h-1");
  ASSERT_EQ(pdf.Failure, "");
  // Checks the PDF's structure before its text is extracted.
  ASSERT_OK(standin::QpdfCheck(pdf.Bytes));
  ASSERT_OK_AND_ASSIGN(const std::string text, standin::PdfToText(pdf.Bytes));
  EXPECT_THAT(
      text,
      AllOf(HasSubstr("Skogeier: Kari Lia"), HasSubstr("[Kommune] [3420 Elverum]"),
            HasSubstr("[Gnr/bnr] [12 / 3]"), HasSubstr("[Ordrereferanse (kladd)] [h-1]"),
            HasSubstr("[Henvendelsen gjelder] [Hekkende rovfugl]"), HasSubstr("[] [Sjeldne lav]"),
            HasSubstr("[] [Kulturminner]"), HasSubstr("[] [Sett i mai]"),
            HasSubstr("[Planlagt oppstart av drift] [Til våren]"),
            HasSubstr("[Dato for bestilling] []"),  // Not filled in: no date of 1970.
            Not(HasSubstr("Innkjøpsordre")), Not(HasSubstr("Skogeier tlf"))));
  EXPECT_GT(model::DoubleValueForAttrNameNoErr(
                *col_, db_->db().GetFeatureForGlobalId("h-1").value()->Values, "_pdfCreated_Date"),
            0);

  // Starts from the form stored above. The typed order number survives Prepare because the order
  // has none, and it turns the draft into a numbered order. Noon UTC falls on 1 January in every
  // zone less than twelve hours from UTC, so the expected day does not hang on the device's zone.
  Persist(Prepare(), {{"orderNum", "4711"},
                      {"forestOwnerPhone", "+4790000001"},
                      {"order_Date", 1767268800.0}});  // 2026-01-01, noon.
  ASSERT_OK_AND_ASSIGN(
      const std::string numbered,
      standin::PdfToText(BiologyService_CreatePdf(app_.env(), app_.state(), "h-1").Bytes));
  // The line break in the expected text requires the two rows to follow each other directly, in
  // this order.
  EXPECT_THAT(numbered, AllOf(HasSubstr("[Innkjøpsordre] [4711]\n[Ordrereferanse] [h-1]"),
                              HasSubstr("[Skogeier tlf] [+4790000001]"),
                              HasSubstr("[Dato for bestilling] [01.01.2026]")));

  // Nothing was stored under h-9, so the read succeeds but finds no feature.
  EXPECT_THAT(BiologyService_CreatePdf(app_.env(), app_.state(), "h-9").Failure,
              HasSubstr("no biology service feature for h-9"));
}

TEST_F(BiologyTest, PrintsDatesFarOutOfRange) {
  // The dates are the host's numbers as typed: none of them may stop the document.
  for (const double date : {1e300, -1e300, 0x1p63}) {
    Persist(Prepare(), {{"order_Date", date}, {"start_Date", date}, {"start", "Til våren"}});
    const ByteResult pdf = BiologyService_CreatePdf(app_.env(), app_.state(), "h-1");
    ASSERT_EQ(pdf.Failure, "") << date;
    ASSERT_OK_AND_ASSIGN(const std::string text, standin::PdfToText(pdf.Bytes));
    EXPECT_THAT(text, AllOf(HasSubstr("[Dato for bestilling] ["),
                            HasSubstr("[Planlagt oppstart av drift] [")))
        << date;
  }
}

TEST_F(BiologyTest, EmailAndBrokenInput) {
  // With no address configured the answer is empty and is still not a failure.
  EXPECT_EQ(BiologyService_ConfigEmail(app_.env(), app_.state()).Bytes, "");
  EXPECT_EQ(BiologyService_ConfigEmail(app_.env(), app_.state()).Failure, "");
  app_.Update([](PlannerState& state) {
    auto org = std::make_shared<pb::Config>(*state.orgConfig);
    org->mutable_customconfigobjects()->mutable_biologyserviceemail()->add_to()->set_email(
        "bio@skog.no");
    state.orgConfig = std::move(org);
  });
  pb::ConfigEmail email;
  ASSERT_OK(wire::Decode(BiologyService_ConfigEmail(app_.env(), app_.state()).Bytes, email));
  EXPECT_EQ(email.to(0).email(), "bio@skog.no");

  // The explicit lengths fix how many bytes each string holds. Both must fail to decode, which
  // happens before the database is touched.
  for (const std::string& bytes : {std::string("\xff\xff\xff", 3), std::string("\x0a\x05", 2)}) {
    EXPECT_NE(
        BiologyService_PersistFeature_PBFeature(app_.env(), app_.state(), "h-1", bytes).Failure,
        "");
  }
  // Confirms that the rejected bytes left nothing behind.
  EXPECT_FALSE(db_->db().GetFeatureForGlobalId("h-1").value().has_value());
  const ByteResult collection = BiologyService_PBCollection(app_.env(), app_.state());
  pb::PBCollection decoded;
  ASSERT_OK(wire::Decode(collection.Bytes, decoded));
}

// A default state has no sync databases, and the environment is built from a null pointer. The
// error has to come before either is used.
TEST(BiologyEmptyStateTest, FailsClearly) {
  PlannerEnv env(nullptr);
  const auto empty = std::make_shared<PlannerState>();
  EXPECT_EQ(BiologyService_PBCollection(env, empty).Failure, "no sync databases");
  EXPECT_EQ(BiologyService_PBFeature(env, empty, "h-1").Failure, "no sync databases");
  // Has to be a valid encoding: decoding comes first, and broken bytes would give a decoding error
  // instead of the one expected here.
  const std::string feature = wire::Encode(pb::PBFeature()).value();
  EXPECT_EQ(BiologyService_PersistFeature_PBFeature(env, empty, "h-1", feature).Failure,
            "no sync databases");
  EXPECT_EQ(BiologyService_CreatePdf(env, empty, "h-1").Failure, "no sync databases");
  // The e-mail lookup does not use the sync databases, so an empty state gives an empty answer and
  // no failure.
  const ByteResult email = BiologyService_ConfigEmail(env, empty);
  EXPECT_EQ(email.Failure, "");
  EXPECT_EQ(email.Bytes, "");
}

}  // namespace
}  // namespace ovra::planner
