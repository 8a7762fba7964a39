/*
 * Tests the notice on two levels. VernskogTest stores an order and harvest features, serves a
 * template and an elevation service, and inspects the PDF that the whole build returns.
 * VernskogFieldsTest hands orders and summaries made in memory to VernskogFields and checks single
 * rules, such as rounding, fallbacks and which boxes are ticked. Both rely on empty values being
 * left out of the fields, so an absent key is often the expected result.
 */
#include "planner/statutoryforms/vernskog.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "base/oqtime/device_location.h"
#include "base/oqtime/fake_clock.h"
#include "base/oqtime/layout.h"
#include "base/pdf/pdf.h"
#include "base/text/strings.h"
#include "planner/statutoryforms/forms_test.h"
#include "testing/check/log_capture.h"
#include "testing/elevation/elevation_service.h"

namespace ovra::planner {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// Used both for the entry in the config and for opening the collection; the two must agree for the
// features to be found.
constexpr char kLogging[] = "UMPTommerdrift";

// Several edge cases are built in: ValidToDate lacks the fractional digits, "Velteplass" occurs
// twice, one pickup point has an empty name, and the last purchase line has no volume. BuyerCity
// and MuniName are both set, so the place of signing shows which one wins.
constexpr char kOrder[] = R"({"head": {
  "PurchaseHeadId": "head-1", "OrderNum": 4711, "HeadStatusNum": 2, "SellerName": "Åse Ærø Øvstebø",
  "SellerAddress": "Bøgata 5", "SellerZipCode": "2900", "SellerCity": "Fagernes",
  "SellerContactPhone": "91234567", "GridNum": 12, "HoldingNum": 3, "BuyerCity": "Gjøvik",
  "MuniName": "Nord-Aurdal", "ContractDate": "2024-06-01T00:00:00.000000",
  "ValidToDate": "2024-09-30T00:00:00",
  "SupplyPoint": [{"TurningPoint": {"Name": "Snuplass Øst"}, "PickupPoint": {"Name": "Velteplass"}},
                  {"TurningPoint": {"Name": "Velteplass"}, "PickupPoint": {"Name": ""}}],
  "PurchaseLine": [{"Vol": 120}, {"Vol": 80}, {}]},
  "contractorOrders": [{"ServiceOrderId": "so-1"}]})";

// Adds to the shared fixture what a harvest needs: the template, a collection for the features,
// and a terrain with two heights.
class VernskogTest : public FormsTest {
 protected:
  VernskogTest() {
    files_.Put("/forms/vernskog-template.pdf", fixture::BuildForm(fixture::VernskogForm()));
    app_.Update([](PlannerState& state) {
      // The config is copied, extended and then swapped in, so a holder of the old pointer sees no
      // change.
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      auto* logging = config->mutable_sync()->add_collections();
      logging->set_name(kLogging);
      // The builder asks the config for the name of the harvest collection, so the features are
      // reached through this entry.
      logging->set_appfeature("Tømmerdrift");
      state.orgConfig = config;
    });
    // Harvest() stores the order's id in this field, by which the features of one order are picked
    // out.
    EXPECT_OK(app_.Open(kLogging)->db().CreateAttributeIndexForFieldName("_headId"));
    // 241 m in the west of the harvest, 249 m in the east.
    heights_.SetTerrain([](double x, double) { return x < 300'500 ? 241.0 : 249.0; });
  }

  // Stores one square feature with its west-east position at `x`; the position decides which of
  // the two heights it gets.
  void Harvest(std::string id, double x, ValueMap values) {
    // Ties the feature to the order under test, so the callers need not pass the id.
    values["_headId"] = std::string(kHead);
    app_.Put(kLogging, id, std::move(values),
             fixture::Rectangle({x, 6'700'000}, 100, 100));  // 10 decare.
  }

  // Passes a client of the test's own elevation service in place of the default one.
  ByteResult Create() {
    return CreateVernskogForHeadID(env(), state(), kHead, heights_.NewClient());
  }

  standin::ElevationService heights_;
};

TEST_F(VernskogTest, FillsTicksSignsAndAppendsTheMaps) {
  StoreOrder(kOrder);
  StoreSignature();
  AttachMapImage("kart1", 640, 480);
  // Together the three features give parcels 3, 1 and 3, shown as "1, 3"; stand 7 twice, shown
  // once; and three times 10 decare, shown as "30". The first lies in the west at 241 m and the
  // others in the east at 249 m, hence "240-250".
  Harvest("a", 300'000,
          {{"teignr", int64_t{3}},
           {"bestandnr", int64_t{7}},
           {"hogstform", "Foryngelseshogst"},
           {"foryngelsesmetode", " Planting | Naturlig "}});
  Harvest("b", 301'000, {{"teignr", int64_t{1}}, {"bestandnr", int64_t{7}}});
  Harvest("c", 302'000, {{"teignr", int64_t{3}}});

  ::testing::internal::CaptureStderr();
  const ByteResult built = Create();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(built.Failure, "");
  ASSERT_OK(standin::QpdfCheck(built.Bytes));
  // Two pages of the form and one map.
  EXPECT_EQ(pdf::PageCount(built.Bytes).value(), 3);

  ASSERT_OK_AND_ASSIGN(const std::string json, standin::QpdfJsonForm(built.Bytes));
  // The expected date uses the same time and zone as the build, so the test holds on whatever day
  // the clock shows.
  const std::string today =
      oqtime::Format(DocumentTime(*state()), "02.01.2006", oqtime::DeviceLocation());
  for (const std::string& value :
       {std::string("Åse Ærø Øvstebø"), std::string("Bøgata 5"), std::string("2900 Fagernes"),
        std::string("91234567"), std::string("12/3"), std::string("Gjøvik"), today,
        std::string("1, 3"), std::string("7"), std::string("30"),
        std::string("Snuplass Øst, Velteplass"), std::string("01.06.2024"), std::string("200"),
        std::string("240-250")}) {
    EXPECT_THAT(json, HasSubstr(R"("value": "u:)" + value + "\"")) << value;
  }
  // A date without its six fractional digits is left out.
  EXPECT_THAT(json, Not(HasSubstr("30.09.2024")));
  // Ticked with each box's own on-state; the others stay off.
  for (const char* on : {"/Ja", "/Ja", "/Yes", "/Ja"}) EXPECT_THAT(json, HasSubstr(on));
  // Four of the six boxes are ticked: clear cut, as regrowth is set and no cut is named, then
  // planting, natural regeneration and the timber buyer as contractor. Three of them use "/Ja" and
  // one "/Yes".
  EXPECT_EQ(text::Count(json, R"("value": "/Ja")"), 3u);
  EXPECT_EQ(text::Count(json, R"("value": "/Yes")"), 1u);
  EXPECT_EQ(text::Count(json, R"("value": "/Off")"), 2u);

  // The signature on the first page, 390 and 287 points from its corner, at 0.086 of its size.
  ASSERT_OK_AND_ASSIGN(const std::string qdf, standin::QpdfUncompressed(built.Bytes));
  // The size follows from the scale: 400 by 0.086 is 34.4 and 120 by 0.086 is 10.32.
  const size_t stamp = qdf.find("q 34.4 0 0 10.32 390 287 cm /Stamp0 Do Q");
  ASSERT_NE(stamp, std::string::npos);
  EXPECT_LT(stamp, qdf.find("%% Contents for page 2"));

  EXPECT_EQ(VernskogForHeadID(env(), state(), kHead).Bytes, built.Bytes);
  ASSERT_TRUE(UploadVernskog(env(), state(), built.Bytes, kHead).Success);
  // Checked before the next read, so that the bytes compared there come from the stored copy.
  EXPECT_FALSE(env().pendingDocuments().Find(PendingDocuments::Kind::kVernskogNotice, kHead));
  EXPECT_EQ(VernskogForHeadID(env(), state(), kHead).Bytes, built.Bytes);
  EXPECT_NE(WhenVernskogUploaded(env(), state(), kHead).Success, "");
}

TEST_F(VernskogTest, AHarvestAreaThatIsNoNumberIsLeftOutOfTheSum) {
  // Must exist before the summary is made, or the warning would not be captured.
  const fixture::LogCapture log;
  Harvest("a", 300'000, {});
  // A NaN coordinate gives a shape whose area is NaN. It lies between two good features, so the
  // sum must carry on after it.
  Harvest("broken", std::nan(""), {});
  Harvest("c", 302'000, {});
  const auto logging = app_.Open(kLogging);
  const HarvestSummary summary = SummariseHarvest(*logging->db().GetTheCollection().value(),
                                                  logging->db().GetLatestFeatures({}).value());
  // The two good features count 10 each; had the NaN been added, the sum would be NaN and equal to
  // nothing.
  EXPECT_EQ(summary.decare, 20);
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to count the area of a harvest feature: NaN"));
}

// A bare order for the field rules: with a zip code but no city, and a municipality but no buyer's
// city, it starts out on the fallbacks.
purchaseorder::SDPurchaseOrder Order() {
  purchaseorder::SDPurchaseOrder order;
  order.Head.SellerZipCode = "2900";
  order.Head.MuniName = "Nord-Aurdal";
  return order;
}

TEST(VernskogFieldsTest, TicksByTheHarvestsKindsOfCut) {
  // Each case lists the three kinds of feature values and then the boxes expected. The fifth
  // splits one value at "|" into two ticks, and the last shows that lower-case names do not match.
  struct Case {
    std::vector<std::string> kinds, cuts, regenerations;
    std::vector<std::string> ticked;
  } cases[] = {
      {{"Foryngelseshogst"}, {}, {}, {"hogstformFlatehogst"}},
      {{"Foryngelseshogst"}, {"Frøtrestillingshogst"}, {}, {"hogstformFrotrestilling"}},
      {{"Foryngelseshogst"},
       {"Flatehogst", "Frøtrestillingshogst"},
       {},
       {"hogstformFlatehogst", "hogstformFrotrestilling"}},
      {{"Tynning"}, {"Flatehogst"}, {}, {"hogstformFjellskog"}},
      {{}, {}, {"Planting | Naturlig foryngelse"}, {"foryngPlanting", "foryngNaturlig"}},
      {{}, {}, {"planting|naturlig"}, {}},
  };
  for (const Case& c : cases) {
    const HarvestSummary harvest{
        .kinds = c.kinds, .cuts = c.cuts, .regenerations = c.regenerations};
    const VernskogContent content =
        VernskogFields(Order(), harvest, "", std::nullopt, FakeClock::kDefaultStart);
    // The expected names pass through a set to be sorted, since the matcher compares in order: the
    // fifth case lists planting first, but "foryngNaturlig" sorts before it.
    EXPECT_THAT(
        std::vector<std::string>(content.checkboxes.begin(), content.checkboxes.end()),
        ::testing::ElementsAreArray(std::set<std::string>(c.ticked.begin(), c.ticked.end())))
        << text::Join(c.kinds, ",") << "/" << text::Join(c.cuts, ",");
  }
}

TEST(VernskogFieldsTest, AltitudeExtentAndPlaceFollowTheirRules) {
  // Rounding decides the form: 243 and 246 lie 3 m apart and still give a range, as they round to
  // 240 and 250, whereas 251 and 254 give one number. The single height 245 rounds up to 250, and
  // an empty list gives no field.
  struct Heights {
    std::vector<double> metres;
    std::string shown;
  } heights[] = {{{241, 249}, "240-250"},
                 {{243, 246}, "240-250"},
                 {{251, 254}, "250"},
                 {{245}, "250"},
                 {{}, ""}};
  for (const Heights& h : heights) {
    const VernskogContent content =
        VernskogFields(Order(), {}, "", h.metres, FakeClock::kDefaultStart);
    // An absent field counts as an empty text here, so the empty list can share the table with the
    // others.
    const auto found = content.fields.find("hoydeOverHavet");
    EXPECT_EQ(found == content.fields.end() ? "" : found->second, h.shown) << h.shown;
  }

  purchaseorder::SDPurchaseOrder order = Order();
  order.AdditionalFields["totalForestArea"] = Value(55.5);
  // The signer is a single blank, which is trimmed to nothing and must leave the name out. The
  // empty summary makes the extent come from the order.
  VernskogContent content = VernskogFields(order, {}, " ", std::nullopt, FakeClock::kDefaultStart);
  EXPECT_EQ(content.fields["hogstomfangDekar"], "55.5");
  EXPECT_EQ(content.fields["sellerZipCity"], "2900");
  EXPECT_EQ(content.fields["signaturSted"], "Nord-Aurdal");
  EXPECT_EQ(content.fields["signaturDato"], "17.05.2024");
  EXPECT_FALSE(content.fields.contains("signaturNavn"));
  EXPECT_FALSE(content.fields.contains("teignavn"));
  EXPECT_THAT(content.checkboxes, IsEmpty());

  // From here on both areas are set, and the productive one must win over the 55.5 above.
  order.AdditionalFields["productiveForestArea"] = Value(40.0);
  order.Head.BuyerCity = "";  // Present, though empty: chosen over the municipality.
  // The reverse of the case above: a city without a zip code must not begin with a space.
  order.Head.SellerZipCode = "";
  order.Head.SellerCity = "Fagernes";
  content =
      VernskogFields(order, {.decare = 0}, "Kari Nordmann", std::nullopt, FakeClock::kDefaultStart);
  EXPECT_EQ(content.fields["hogstomfangDekar"], "40");
  EXPECT_EQ(content.fields["sellerZipCity"], "Fagernes");
  // The empty city is chosen and then left out; the municipality does not step in for it.
  EXPECT_FALSE(content.fields.contains("signaturSted"));
  EXPECT_EQ(content.fields["signaturNavn"], "Kari Nordmann");
  // The features' own area wins, rounded half away from zero.
  EXPECT_EQ(VernskogFields(order, {.decare = 12.5}, "", std::nullopt, FakeClock::kDefaultStart)
                .fields["hogstomfangDekar"],
            "13");
}

TEST(VernskogFieldsTest, SignsOnTheDayTheUserSees) {
  // The system names no zone; the host has reported Norway's, where it is 01:30 on 1 July.
  setenv("TZ", "UTC", 1);
  // A change of TZ takes effect for the C library's local time once tzset() has read it.
  tzset();
  // Reports the zone for the rest of this test and ends with its scope.
  const oqtime::ScopedDeviceLocation host(oqtime::NorwayZone());
  const Time late = oqtime::Date(2024, 6, 30, 23, 30, 0, oqtime::Zone::Utc());
  // With the system's UTC the date would be 30.06.2024, so this result shows that the reported
  // zone is used.
  EXPECT_EQ(VernskogFields(Order(), {}, "", std::nullopt, late).fields["signaturDato"],
            "01.07.2024");
}

// The trade system's volumes, the elevation service's heights and the synced shapes of the harvest
// are outside input: a sum stops at the largest volume, and a height or an extent beyond any
// terrain at the largest number.
TEST(VernskogFieldsTest, VolumesHeightsAndExtentsAtTheEndOfTheRangeDoNotOverflow) {
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  purchaseorder::SDPurchaseOrder order = Order();
  // Three lines at the maximum: a plain sum would already overflow at the second, which is
  // undefined for signed numbers.
  order.Head.Products.resize(3);
  for (auto& line : order.Head.Products) line.Vol = kMost;
  // One ordinary height and one far beyond int64_t: the low end must still round to 250 while the
  // high end is held at the maximum.
  const VernskogContent content =
      VernskogFields(order, {}, "", std::vector<double>{245, 1e300}, FakeClock::kDefaultStart);
  EXPECT_EQ(content.fields.at("avvirkningskvantum"), std::to_string(kMost));
  EXPECT_EQ(content.fields.at("hoydeOverHavet"), "250-" + std::to_string(kMost));

  // Converting either value straight to int64_t would be undefined, as neither fits.
  for (const double decare : {1e300, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(
        VernskogFields(Order(), {.decare = decare}, "", std::nullopt, FakeClock::kDefaultStart)
            .fields.at("hogstomfangDekar"),
        std::to_string(kMost))
        << decare;
  }
}

TEST_F(VernskogTest, WhatCannotBeHadIsAFailureOrLeftOut) {
  // No order is stored yet, and the build must stop there.
  EXPECT_THAT(Create().Failure, StartsWith("Klarte ikke laste innkjøpsordre. "));
  StoreOrder(kOrder);
  files_.Remove("/forms/vernskog-template.pdf");
  EXPECT_EQ(Create().Failure, "Klarte ikke laste PDF-mal for vernskog: status 404 Not Found");
  files_.Put("/forms/vernskog-template.pdf", std::string(kRandom));
  EXPECT_THAT(Create().Failure, StartsWith("Klarte ikke fylle ut vernskog-PDF. reading PDF: "));

  // Checkboxes that would match do not save a form whose text fields match nothing.
  fixture::FormSpec boxes_only = fixture::VernskogForm();
  // Removes the text fields and keeps the checkboxes.
  std::erase_if(boxes_only.fields, [](const fixture::FormField& field) {
    return field.kind == fixture::FormField::Kind::kText;
  });
  files_.Put("/forms/vernskog-template.pdf", fixture::BuildForm(boxes_only));
  EXPECT_EQ(Create().Failure, "Klarte ikke fylle ut vernskog-PDF. no form fields were filled");
  // None of the failures above may leave a notice behind.
  EXPECT_FALSE(env().pendingDocuments().Find(PendingDocuments::Kind::kVernskogNotice, kHead));

  // No heights, a broken signature and no maps: the notice without them.
  fixture::FormSpec encrypted = fixture::VernskogForm();
  encrypted.encrypted = true;
  encrypted.utf16_names = true;
  files_.Put("/forms/vernskog-template.pdf", fixture::BuildForm(encrypted));
  Harvest("a", 300'000, {{"hogstform", "Tynning"}});
  // The feature has a centre, so a height is asked for and the lookup fails; the altitude is then
  // absent.
  heights_.server().SetDown(true);
  ASSERT_TRUE(SetSignature(env(), state(), std::string(kRandom)).Success);
  ::testing::internal::CaptureStderr();
  const ByteResult built = Create();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(built.Failure, "");
  // The two pages of the form, with no map page after them.
  EXPECT_EQ(pdf::PageCount(built.Bytes).value(), 2);
  ASSERT_OK_AND_ASSIGN(const std::string json, standin::QpdfJsonForm(built.Bytes));
  // Neither end of the usual "240-250" may appear when the service is down.
  EXPECT_THAT(json, Not(HasSubstr("240")));
  EXPECT_THAT(json, HasSubstr(R"("value": "u:10")"));      // The feature's own area.
  EXPECT_EQ(text::Count(json, R"("value": "/Yes")"), 1u);  // hogstformFjellskog
  EXPECT_THAT(built.Bytes, Not(HasSubstr("/Encrypt")));
}

}  // namespace
}  // namespace ovra::planner
