/*
 * Takes a purchase order's registration report from stored features to a PDF and on to its upload,
 * against servers that the test runs itself. The fixture prepares configuration, forms and
 * templates; a test then stores the order, its stands and its pickup points under the head id
 * "h-1", and either reads the template's map alone or builds the whole document. A built report is
 * pending until its upload succeeds. The failure cases check the message and what is left pending.
 */
#include "planner/registration/registration.h"

#include <gmock/gmock.h>

#include <limits>
#include <thread>

#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "planner/mapimages/signature.h"
#include "planner/reportsections/reportsections_test.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/cloudstorage/cloud_storage.h"
#include "testing/http/server.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"

namespace ovra::planner {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Kind = PendingDocuments::Kind;

constexpr char kSupplyPoints[] = "UMRireroro";
constexpr char kTemplate[] =
    "<h1>Innmelding</h1><p>Eier: {{forestOwnerName}} ({{forestOwnerPhone}})</p>"
    "<p>Eiendom: {{eiendom}} Bestand: {{standId}}</p>"
    "<p>Hentested: {{pickupLocationName}} {{mapRefEast}}/{{mapRefNorth}}</p>"
    "<p>Driftstrekk: {{operationDeduction}} Fond: {{forestryFundPercentage}}</p>"
    "{{#products}}<p>{{assortmentNum}} {{assortmentName}}: {{volume}}</p>{{/products}}"
    "<p>Sum: {{totalVolume}} Sted: {{stedDato}} PEFC: {{forestOwnerHasPefcCourse_Boolean}}</p>";

rireroro::SDExtPurchaseLine Line(int64_t num, std::string name, std::optional<int64_t> volume) {
  rireroro::SDExtPurchaseLine line;
  line.AssortmentNum = num;
  line.AssortmentName = std::move(name);
  line.Vol = volume;
  return line;
}

// The three product lines cover the cases of the total: 120 counts, the missing volume adds
// nothing, and the 50 is left out because its line is inactive. The expected sum is therefore 120.
purchaseorder::SDPurchaseOrder Order() {
  purchaseorder::SDPurchaseOrder order;
  rireroro::SDExtPurchaseOrder& head = order.Head;
  head.PurchaseHeadID = "h-1";
  head.SellerName = "Åse Øvstebø";
  head.SellerContactPhone = "+4791112222";
  head.SellerOrgNum = "998877665";
  head.SellerPartyVSYSNum = 4242;
  head.MuniName = "Elverum";
  head.MuniNum = 3420;
  head.GridNum = 12;
  head.HoldingNum = 3;
  head.OperationCost = 35;
  head.ForestryFundPercentage = 8;
  head.Products = {Line(110, "Gran sagtømmer", 120), Line(120, "Gran massevirke", std::nullopt),
                   Line(130, "Furu", 50)};
  head.Products[2].Inactive = true;
  return order;
}

Value Text(std::string text) { return Value(std::move(text)); }

class RegistrationTest : public ContractFormsTest {
 protected:
  RegistrationTest() {
    app_.app().servers().storage();
    app_.Update([&](PlannerState& state) {
      // The configuration is copied, changed and swapped in whole, so a holder of the earlier
      // pointer keeps seeing what it had.
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      for (pb::ConfigSyncCollection& collection : *config->mutable_sync()->mutable_collections()) {
        if (collection.name() == kOrderForm) collection.set_attachmentsbucket("ordre-filer");
      }
      auto* points = config->mutable_sync()->add_collections();
      points->set_name(kSupplyPoints);
      points->set_appfeature("SupplyPoints");
      state.orgConfig = std::move(config);
      appconfig::Config app = state.appConfig != nullptr ? *state.appConfig : appconfig::Config();
      app.PdfGenerator = pdf_.url();
      state.appConfig = std::make_shared<const appconfig::Config>(std::move(app));
      state.email = "planlegger@ulvmark.no";
      // This prefix makes the builder read innmelding-test.html; with an empty one it reads
      // innmelding.html. The two bodies differ, so the PDF's text tells which was used.
      state.release.SdEnv = "stg.";
    });
    Form(kOrderForm, {{"forestOwnerName"},
                      {"forestOwnerPhone"},
                      {"skogeierlag"},
                      {"priceYear", "Integer"},
                      {"deliveryTerm"},
                      {"hasDriftstrekk_Boolean"},
                      {"forestOwnerHasPefcCourse_Boolean", "Integer"}});
    Form(kSupplyPoints, {{"name"}, {"_type"}, {"_createdBy"}});
    Form(kHarvest, {{"bestand_str"}, {"bestandnr", "Integer"}, {"_createdBy"}}, {},
         "esriGeometryPolygon");
    Form(kEnvironment, {});
    ServeTemplate("rapporter/innmelding-test.html", kTemplate);
    ServeTemplate("rapporter/innmelding.html", "<p>Produksjon</p>");
  }

  void ServeTemplate(std::string_view path, std::string body) {
    app_.app().servers().config().Put(path, std::move(body));
  }

  // The whole order goes as JSON into "_value", replacing one given by the caller. The attributes
  // beside it are the form's own answers, which can override the order's head.
  void PutOrder(const purchaseorder::SDPurchaseOrder& order, ValueMap attributes = {}) {
    attributes["_value"] = ToJson(order).value();
    Put(kOrderForm, "h-1", std::move(attributes));
  }

  void PutPoint(std::string_view id, ValueMap attributes, double x, double y) {
    attributes["_headId"] = "h-1";
    Put(kSupplyPoints, id, std::move(attributes), geometry::Geometry(geometry::Point{x, y}));
  }

  void PutStand(std::string_view id, ValueMap attributes) {
    attributes["_headId"] = "h-1";
    Put(kHarvest, id, std::move(attributes), fixture::Rectangle(fixture::kStandCorner, 100, 100));
  }

  // Builds the template's map without rendering it. The order is passed in, while the form's
  // answers, the points and the stands come from the store, so a test that changes the order gives
  // the same one to PutOrder.
  ValueMap Map(const purchaseorder::SDPurchaseOrder& order = Order()) {
    return buildRegistrationReportMap(env(), state(), order, "h-1");
  }
  std::optional<std::string> Pending() {
    return env().pendingDocuments().Find(Kind::kRegistrationReport, "h-1");
  }
  // Layouts are written as a sample date: "02.01.2006" turns 5 March 2025 into "05.03.2025", and
  // "2006-01" turns it into "2025-03".
  std::string Today(std::string_view layout) {
    return oqtime::Format(DocumentTime(*state()), layout, oqtime::DeviceLocation());
  }

  // As a member it is constructed before the constructor's body asks for its address.
  standin::PdfGenerator pdf_;
};

TEST_F(RegistrationTest, FromTheTestTemplateInStagingPendingUntilUploaded) {
  app_.Update([](PlannerState& state) { state.orgNum = companies::Kvistra().orgnum(); });
  // The stored name is empty, and the report must then show the head's name: an empty answer
  // counts as missing.
  PutOrder(Order(), {{"forestOwnerName", ""},
                     {"hasDriftstrekk_Boolean", "1"},
                     {"forestOwnerHasPefcCourse_Boolean", int64_t{1}}});
  // Stand numbers lose their letters, are listed once and are sorted as numbers: "12b", "3" and
  // "12" become "3, 12". Sorted as text, "12" would come first.
  PutStand("a-1", {{"bestand_str", "12b"}});
  PutStand("a-2", {{"bestand_str", "3"}});
  PutStand("a-3", {{"bestand_str", "12"}});
  // Name and position can come from different points. The first gives the name, with "m.fl." added
  // because there are more, but it lies at 0, 0, which counts as no position. The second gives the
  // coordinates, rounded to whole numbers: 250100.4 to 250100 and 6800200.6 to 6800201.
  PutPoint("s-1", {{"name", "Vegkryss"}}, 0, 0);
  PutPoint("s-2", {{"name", "Bru"}}, 250100.4, 6800200.6);
  PutPoint("s-3", {{"name", "Elvemo"}, {"_type", "PUOOTHER"}}, 1, 1);

  // Reading does not build: before the first creation there is neither a pending nor an uploaded
  // report, so the bytes are empty.
  EXPECT_EQ(RegistrationReportForHeadID(env(), state(), "h-1").Bytes, "");
  const ByteResult built = CreateRegistrationReportForHeadID(env(), state(), "h-1");
  ASSERT_EQ(built.Failure, "");
  ASSERT_OK_AND_ASSIGN(const std::string text, standin::PdfToText(built.Bytes));
  const ValueMap company = companies::ContractJsonForOrgNum(companies::Kvistra().orgnum());
  const std::string place =
      company.contains("postalPlace") ? company.at("postalPlace").String() : "";
  EXPECT_THAT(text, AllOf(HasSubstr("Eier: Åse Øvstebø (+4791112222)"),
                          HasSubstr("Eiendom: Elverum 3420/12/3 Bestand: 3, 12"),
                          HasSubstr("Hentested: Vegkryss m.fl. 250100/6800201"),
                          HasSubstr("Driftstrekk: 35 kr/m³ Fond: 8 %"),
                          HasSubstr("110 Gran sagtømmer: 120"), HasSubstr("120 Gran massevirke:"),
                          Not(HasSubstr("Furu")), HasSubstr("Sum: 120"),
                          HasSubstr(place.empty() ? "Sted: " + Today("02.01.2006")
                                                  : "Sted: " + place + ", " + Today("02.01.2006")),
                          HasSubstr("PEFC: Ja"), Not(HasSubstr("Produksjon"))));
  // Creation leaves the bytes pending, where they can be read at once, but there is no upload time
  // yet. After the upload the pending copy is gone and the same bytes must still be found.
  EXPECT_EQ(Pending(), built.Bytes);
  EXPECT_EQ(RegistrationReportForHeadID(env(), state(), "h-1").Bytes, built.Bytes);
  EXPECT_EQ(WhenRegistrationReportUploaded(env(), state(), "h-1").Success, "");

  ASSERT_TRUE(UploadRegistrationReport(env(), state(), built.Bytes, "h-1").Success);
  EXPECT_EQ(Pending(), std::nullopt);
  EXPECT_EQ(RegistrationReportForHeadID(env(), state(), "h-1").Bytes, built.Bytes);
  EXPECT_THAT(WhenRegistrationReportUploaded(env(), state(), "h-1").Success,
              StartsWith(Today("02.01.2006")));

  // A production build reads the other template.
  app_.Update([](PlannerState& state) { state.release.SdEnv = ""; });
  const ByteResult production = CreateRegistrationReportForHeadID(env(), state(), "h-1");
  ASSERT_EQ(production.Failure, "");
  EXPECT_THAT(standin::PdfToText(production.Bytes).value(), HasSubstr("Produksjon"));
}

// A stand or a supply point names the user who made it: the lines about them show no values.
TEST_F(RegistrationTest, TheStandsAndThePickupPlaceAreLoggedWithoutTheirValues) {
  PutStand("a-1", {{"bestand_str", "12b"}, {"_createdBy", "kari.nordmann"}});
  PutPoint("s-1", {{"name", "Vegkryss"}, {"_createdBy", "kari.nordmann"}}, 1, 1);
  const fixture::LogCapture log;
  EXPECT_EQ(getBestandFromTommerdrift(env(), state(), "h-1"), "12");
  ASSERT_OK_AND_ASSIGN(const PickupLocation pickup,
                       pickupLocationNameAndCoords(env(), state(), "h-1"));
  EXPECT_EQ(pickup.name, "Vegkryss");
  // Both lines must be present, otherwise the check below for the user's name would pass on an
  // empty log.
  EXPECT_TRUE(log.Holds("getBestandFromTommerdrift: feature 0 attributes:")) << log.Text();
  EXPECT_TRUE(log.Holds("pickupLocationNameAndCoords: feature attributes:")) << log.Text();
  EXPECT_FALSE(log.Holds("kari")) << log.Text();
}

TEST_F(RegistrationTest, TheMapFallsBackToTheHeadAndLeavesOutWhatIsMissing) {
  // No order attributes, no pickup point, no stands, an organisation outside the registry.
  app_.Update([](PlannerState& state) { state.orgNum = "999999999"; });
  PutOrder(Order());
  const ValueMap map = Map();
  // An organisation outside the registry gives an empty company map, not a missing key, and the
  // place line is then the date alone.
  EXPECT_EQ(map.at("company"), Value(ValueMap{}));
  EXPECT_EQ(map.at("stedDato"), Value(Today("02.01.2006")));
  EXPECT_EQ(map.at("forestOwnerName"), Text("Åse Øvstebø"));
  EXPECT_EQ(map.at("leverandornummer"), Text("4242"));
  // Without answers on the form, the price year and the delivery term come from today's date. The
  // deduction is "Nei" although the head has a cost, since no answer says that it applies.
  EXPECT_EQ(map.at("priceYear"), Value(Today("2006")));
  EXPECT_EQ(map.at("deliveryTerm"), Value(Today("2006-01")));
  EXPECT_EQ(map.at("operationDeduction"), Text("Nei"));
  EXPECT_EQ(map.at("preparedBy"), Text("planlegger@ulvmark.no"));
  for (const char* absent :
       {"pickupLocationName", "mapRefEast", "mapRefNorth", "standId", "signatureBase64"}) {
    EXPECT_FALSE(map.contains(absent)) << absent;
  }
  EXPECT_EQ(map.at("priceListTableMonthsLength"), Value(int64_t{0}));
  EXPECT_EQ(map.at("totalVolume"), Value(int64_t{120}));

  // These four bytes, 89 50 4E 47, make one full base64 group, "iVBO", and a last single byte that
  // becomes "Rw==", which gives the text expected at the end of this test.
  ASSERT_TRUE(SetSignature(env(), state(), "\x89PNG").Success);
  // Puts the same feature again, now with answers. They win over the head field by field: the name
  // changes, while the phone, which has no answer, still comes from the head. The integer 2025
  // becomes text.
  Put(kOrderForm, "h-1",
      {{"_value", ToJson(Order()).value()},
       {"forestOwnerName", "Kari Eier"},
       {"priceYear", int64_t{2025}},
       {"deliveryTerm", "2025-10"},
       {"skogeierlag", "Glommen"}});
  PutPoint("s-1", {{"name", "Bru"}}, 0, 0);
  const ValueMap stored = Map();
  EXPECT_EQ(stored.at("forestOwnerName"), Text("Kari Eier"));
  EXPECT_EQ(stored.at("forestOwnerPhone"), Text("+4791112222"));
  EXPECT_EQ(stored.at("priceYear"), Text("2025"));
  EXPECT_EQ(stored.at("deliveryTerm"), Text("2025-10"));
  EXPECT_EQ(stored.at("skogeierlag"), Text("Glommen"));
  EXPECT_EQ(stored.at("pickupLocationName"), Text("Bru"));
  EXPECT_FALSE(stored.contains("mapRefEast"));
  EXPECT_EQ(stored.at("signatureBase64"), Text("data:image/png;base64,iVBORw=="));
}

TEST_F(RegistrationTest, TheTotalVolumeStopsAtTheEndOfTheRange) {
  // The lines' volumes come from the trade system: their sum stops at the largest volume.
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  purchaseorder::SDPurchaseOrder order = Order();
  // Either volume fits alone, but adding the two as plain signed integers would overflow, which is
  // undefined in C++. The limit therefore has to be applied before the addition, not to its
  // result.
  order.Head.Products = {Line(110, "Gran sagtømmer", kMost), Line(120, "Furu", kMost)};
  PutOrder(order);
  const ValueMap map = Map(order);
  EXPECT_EQ(map.at("totalVolume"), Value(kMost));
}

TEST_F(RegistrationTest, TheOperationDeductionNeedsTheFlagAndTheCost) {
  struct Case {
    std::optional<std::string> flag;
    bool with_cost;
    std::string deduction;
  };
  // The amount is printed only for a true flag together with a cost. "1" and "true" both count as
  // true; a null flag or a missing cost gives "Nei".
  const Case cases[] = {
      {"1", true, "35 kr/m³"}, {"true", true, "35 kr/m³"},  {"0", true, "Nei"},
      {"false", true, "Nei"},  {std::nullopt, true, "Nei"}, {"1", false, "Nei"},
  };
  for (const Case& c : cases) {
    purchaseorder::SDPurchaseOrder order = Order();
    if (!c.with_cost) order.Head.OperationCost.reset();
    ValueMap attributes;
    attributes["hasDriftstrekk_Boolean"] = c.flag ? Value(*c.flag) : Value(nullptr);
    PutOrder(order, attributes);
    EXPECT_EQ(Map(order).at("operationDeduction").String(), c.deduction)
        << c.flag.value_or("absent") << " " << c.with_cost;
  }
}

TEST_F(RegistrationTest, FailuresKeepNothing) {
  // The stored order is garbled.
  Put(kOrderForm, "h-1", {{"_value", "{\"head\": [1, ÆØÅ \x01"}});
  EXPECT_THAT(CreateRegistrationReportForHeadID(env(), state(), "h-1").Failure,
              StartsWith("Kunne ikke laste ordre. "));
  EXPECT_EQ(Pending(), std::nullopt);

  PutOrder(Order());
  // The section is not closed, so this template loads but cannot be rendered, which has a message
  // of its own.
  ServeTemplate("rapporter/innmelding-test.html", "{{#products}}unclosed");
  EXPECT_THAT(CreateRegistrationReportForHeadID(env(), state(), "h-1").Failure,
              StartsWith("Kunne ikke opprette innmelding. "));

  // The good template has to be back first, or creation would stop at rendering and not reach the
  // generator's error.
  ServeTemplate("rapporter/innmelding-test.html", kTemplate);
  pdf_.Inject(standin::PdfFailure::kServerError);
  EXPECT_THAT(CreateRegistrationReportForHeadID(env(), state(), "h-1").Failure,
              StartsWith("Kunne ikke opprette innmeldings-PDF. "));
  EXPECT_EQ(Pending(), std::nullopt);
}

TEST_F(RegistrationTest, AMissingTemplateNamesItsAddress) {
  PutOrder(Order());
  app_.app().servers().config().Remove("rapporter/innmelding-test.html");
  const ByteResult result = CreateRegistrationReportForHeadID(env(), state(), "h-1");
  EXPECT_THAT(result.Failure, AllOf(StartsWith("Kunne ikke laste innmeldingsmal. "),
                                    HasSubstr("klarte ikke laste innmeldingsmal fra "),
                                    HasSubstr("/rapporter/innmelding-test.html, fikk 404")));
  EXPECT_EQ(Pending(), std::nullopt);
}

TEST_F(RegistrationTest, AnUploadKeepsANewerReportPending) {
  PutOrder(Order());
  const ByteResult first = CreateRegistrationReportForHeadID(env(), state(), "h-1");
  ASSERT_EQ(first.Failure, "");
  // A newer report is built while the first uploads.
  standin::HttpServer& storage = app_.app().servers().storage().server();
  // Holds one upload at the server, so that the first report is on its way but not done while the
  // pending one is replaced.
  storage.Inject(standin::Fault::Stall().On(standin::CloudStorage::kUpload).Once());
  BoolResult uploaded;
  std::thread upload(
      [&] { uploaded = UploadRegistrationReport(env(), state(), first.Bytes, "h-1"); });
  // Without this wait the newer report could be put before the upload has begun, and the overlap
  // would not be tested.
  storage.AwaitStalled();
  env().pendingDocuments().Put(Kind::kRegistrationReport, "h-1", "%PDF-1.4 newer");
  storage.ReleaseStalled();
  // The thread writes the result, so it may be read only after the join.
  upload.join();
  ASSERT_TRUE(uploaded.Success) << uploaded.Failure;
  // The upload succeeded, but what is pending is no longer the report that was sent, so it must
  // stay. Reading then prefers the pending report to the uploaded one.
  EXPECT_EQ(Pending(), "%PDF-1.4 newer");
  EXPECT_EQ(RegistrationReportForHeadID(env(), state(), "h-1").Bytes, "%PDF-1.4 newer");

  // Without the bucket the order's files cannot be synced, nor the report stored.
  app_.app().servers().storage().server().SetDown(true);
  EXPECT_THAT(CreateRegistrationReportForHeadID(env(), state(), "h-1").Failure,
              StartsWith("Kunne ikke synkronisere vedlegg til innmelding. "));
  // These bytes equal the pending ones, so a successful upload would clear them; a failed one must
  // leave them in place.
  const BoolResult failed = UploadRegistrationReport(env(), state(), "%PDF-1.4 newer", "h-1");
  EXPECT_FALSE(failed.Success);
  EXPECT_THAT(failed.Failure, StartsWith("Kunne ikke laste opp innmelding. "));
  EXPECT_EQ(Pending(), "%PDF-1.4 newer");
}

}  // namespace
}  // namespace ovra::planner
