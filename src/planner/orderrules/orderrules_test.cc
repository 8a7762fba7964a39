/*
 * Runs the order rules through their public entry points and compares the resulting fields, with
 * an in-memory trade client that supplies the token and code book. The fixture sets up one
 * signed-in user and a logging collection; a test then changes the token's claims, the
 * configuration or the organisation before it verifies an order given as JSON. Verify also checks
 * for each accepted order that the returned JSON matches the returned order. The forest area tests
 * do without the fixture and point the settings at simulated registers.
 */
#include "planner/orderrules/orderrules.h"

#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "rireroro/purchaseorder/stored.h"
#include "testing/check/check.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"
#include "testing/registers/registers.h"

namespace ovra::orderrules {
namespace {

using ::testing::HasSubstr;

// The configuration, the opened database and the stored feature must all use this same name.
constexpr char kLogging[] = "UMPTommerdrift";

// By default the user's organisation is not a forest owner, so the token's claims go to the
// buyer's contact; tests of the seller's side change orgNum first.
class OrderRulesTest : public ::testing::Test {
 protected:
  OrderRulesTest() {
    token_->claims = {
        {"fullname", "Kari Nordmann"}, {"phone", "912 34 567"}, {"email", "kari@ulvmark.no"}};
    // The client shares the token object, so a test that assigns new claims to token_ changes what
    // the rules read next.
    client_->SetCachedToken(token_);
    rireroro::SDCodeBook book;
    book.Municipalities.push_back({.Key = 3420, .Value = "Elverum"});
    client_->PutCodeBook(book);
    app_.Update([&](planner::PlannerState& state) {
      state.sdClient = client_;
      // Differs from the token's address on purpose of the checks: ola comes from the state, kari
      // from the claims, and a result shows which source was used.
      state.email = "ola@ulvmark.no";
      // The configuration is copied, changed and swapped in, so a snapshot taken earlier keeps the
      // one it had.
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      auto* logging = config->mutable_sync()->add_collections();
      logging->set_name(kLogging);
      logging->set_appfeature("Tømmerdrift");
      state.orgConfig = std::move(config);
    });
    // Indexes the field that ties a logging feature to its order. EXPECT is used because the
    // ASSERT macros return from the function, which a constructor does not allow.
    EXPECT_OK(app_.Open(kLogging)->db().CreateAttributeIndexForFieldName("_headId"));
  }

  // The default lookup is an empty function, which the rules skip. A failure is handed back to the
  // caller, so that refused input can be tested with the same helper.
  Result<SDPurchaseOrder> Verify(std::string_view json, const StoredOrderLookup& stored = {}) {
    ASSIGN_OR_RETURN(VerifiedOrder verified, verifyPurchaseOrderWhenPersistingLocally(
                                                 app_.env(), app_.state(), json, stored));
    // The JSON is the order's.
    EXPECT_EQ(ToJson(verified.order).value(), verified.json);
    return verified.order;
  }
  // For orders that must pass: value() is taken without looking at the error.
  SDPurchaseOrder Head(std::string_view head_json) {
    return Verify(Sprintf(R"({"head": %s})", head_json)).value();
  }
  void Configure(const std::function<void(pb::Config&)>& change) {
    app_.Update([&](planner::PlannerState& state) {
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      change(*config);
      state.orgConfig = std::move(config);
    });
  }

  fixture::PlannerApp app_;
  // Initialised before the constructor's body runs, which already passes both the client and the
  // token on.
  const std::shared_ptr<standin::InMemoryPlannerClient> client_ =
      std::make_shared<standin::InMemoryPlannerClient>();
  const std::shared_ptr<standin::TradeToken> token_ = std::make_shared<standin::TradeToken>();
};

TEST_F(OrderRulesTest, FillsWhatTheTradeSystemNeeds) {
  // The first line has no unit and no start, and its schedules cover a stop before the start, a
  // stop equal to it and no stop at all. The second line has its own unit and start, which must
  // survive.
  const SDPurchaseOrder order = Head(R"({
      "PurchaseHeadId": "h-1", "SellerName": "  Skog AS \t", "MuniNum": 3420,
      "SellerPartyVSYSNum": 123, "SellerPartyVSYSIntNum": 4, "BuyerPartyVSYSIntNum": 9,
      "SellerEMail": "per @ skog.no", "SellerContactEMail": "p er@skog.no",
      "SellerContactPhone": "9 1\t2", "SellerOrgNum": "987 654 321",
      "BuyerContactPhone": "22 33",
      "PurchaseLine": [
        {"AssortmentName": "Gran", "ExtDeliveryScheduleList": [
          {"PeriodStart": 202605, "PeriodStop": 202604,
           "ConnectedSalesorders": [{"SellerOrgNum": "1"}, {}]},
          {"PeriodStart": 202607, "PeriodStop": 202607}, {"PeriodStart": 202608}]},
        {"UnitNum": 2, "UnitName": "M3", "PeriodStart": 202601}]})");
  const rireroro::SDExtPurchaseOrder& head = order.Head;
  EXPECT_EQ(head.BuyerOrgNum, app_.state()->orgNum);
  // Both seller numbers are above 0, so they are joined with a hyphen.
  EXPECT_EQ(head.OwnershipMark, "123-4");
  EXPECT_FALSE(head.BuyerPartyVSYSIntNum);
  EXPECT_EQ(head.ForestOwnersAgreement, true);
  EXPECT_TRUE(head.DiligenceReview);
  EXPECT_EQ(head.SellerName, "Skog AS");
  EXPECT_EQ(head.BuyerEMail, "ola@ulvmark.no");  // The user's, absent in the order.
  EXPECT_EQ(head.SellerEMail, "per@skog.no");
  EXPECT_EQ(head.SellerContactEMail, "per@skog.no");
  EXPECT_EQ(head.SellerContactPhone, "91\t2");  // Only spaces go.
  EXPECT_EQ(head.SellerOrgNum, "987654321");
  EXPECT_EQ(head.BuyerContactName, "Kari Nordmann");  // Ulvmark is no forest owner.
  EXPECT_EQ(head.BuyerContactPhone, "2233");          // Given, and so kept.
  // The claims went to the buyer's side, so the seller's contact gets no name.
  EXPECT_FALSE(head.SellerContactName);
  EXPECT_EQ(head.MuniName, "Elverum");
  EXPECT_EQ(head.CertificationDescription, "PEFC");
  EXPECT_EQ(head.CertificationNum, 1);
  // Neither regulated nor with harvesting features: the fallback.
  EXPECT_EQ(head.LoggingTypeNum, 5);
  EXPECT_FALSE(head.OriginNum);

  ASSERT_EQ(head.Products.size(), 2u);
  const rireroro::SDExtPurchaseLine& gran = head.Products[0];
  EXPECT_EQ(gran.HeadID, "h-1");
  EXPECT_EQ(gran.UnitNum, 1);
  EXPECT_EQ(gran.UnitName, "FKBM");
  // Taken from the first of the three schedules.
  EXPECT_EQ(gran.PeriodStart, 202605);
  const auto& schedules = gran.DeliveryScheduleList;
  // The stop 202604 lay before the start 202605 and was raised to it.
  EXPECT_EQ(schedules[0].PeriodStop, 202605);
  EXPECT_EQ(schedules[1].PeriodStop, 202607);
  EXPECT_FALSE(schedules[2].PeriodStop);
  EXPECT_EQ(schedules[0].ConnectedSalesOrders[0].SellerOrgNum, "1");
  // Filled from the head after its spaces were removed, not with "987 654 321" as given.
  EXPECT_EQ(schedules[0].ConnectedSalesOrders[1].SellerOrgNum, "987654321");
  EXPECT_EQ(head.Products[1].UnitName, "M3");
  EXPECT_EQ(head.Products[1].PeriodStart, 202601);

  EXPECT_EQ(order.AdditionalFields.at("_headId"), Value("h-1"));
  const std::string json = ToJson(order).value();
  // The list is written as empty although the input does not mention it.
  EXPECT_THAT(json, HasSubstr(R"("contractorOrders":[])"));
}

TEST_F(OrderRulesTest, DatesTheTermsOfAnOrderNotYetAccepted) {
  const std::string layout = "2006-01-02T15:04:05";
  // The dates are formatted in the device's zone, so the clock is set from a time parsed in that
  // same zone; the expected texts then hold wherever the test runs.
  app_.app().clock().Set(
      oqtime::Parse(layout, "2026-02-28T09:30:00", oqtime::DeviceLocation()).value());
  const SDPurchaseOrder first = Head(R"({"PurchaseHeadId": "h-1"})");
  EXPECT_EQ(first.Head.ContractDate, "2026-02-28T09:30:00");
  EXPECT_EQ(first.Head.ValidToDate, "2027-02-28T09:30:00");

  app_.app().clock().Advance(std::chrono::hours(48));
  // The saved head goes in again, dates included. It has no status, so the dates are replaced: 48
  // hours after 28 February 2026 is 2 March.
  const SDPurchaseOrder again = Head(ToJson(first.Head).value());
  EXPECT_EQ(again.Head.ContractDate, "2026-03-02T09:30:00");

  // Status 2 is the lowest that counts as accepted. The mark "77" shows that the seller number 123
  // is no longer turned into a mark, and the agreement is not filled in either.
  const SDPurchaseOrder accepted = Head(R"({"PurchaseHeadId": "h-1", "HeadStatusNum": 2,
      "ContractDate": "2025-01-01T00:00:00", "ValidToDate": "2026-01-01T00:00:00",
      "OwnershipMark": "77", "SellerPartyVSYSNum": 123, "BuyerPartyVSYSIntNum": 9})");
  EXPECT_EQ(accepted.Head.ContractDate, "2025-01-01T00:00:00");
  EXPECT_EQ(accepted.Head.ValidToDate, "2026-01-01T00:00:00");
  EXPECT_EQ(accepted.Head.OwnershipMark, "77");
  EXPECT_EQ(accepted.Head.BuyerPartyVSYSIntNum, 9);
  EXPECT_FALSE(accepted.Head.ForestOwnersAgreement);
}

// An internal number of 0 adds no suffix. A seller number of 0 or none leaves the mark alone,
// whether that is "x" or nothing, even when there is an internal number.
TEST_F(OrderRulesTest, MarksOwnershipOnlyWithASellerNumber) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"("SellerPartyVSYSNum": 123, "SellerPartyVSYSIntNum": 0)", "123"},
      {R"("SellerPartyVSYSNum": 123)", "123"},
      {R"("SellerPartyVSYSNum": 0, "SellerPartyVSYSIntNum": 4, "OwnershipMark": "x")", "x"},
      {R"("SellerPartyVSYSIntNum": 4)", std::nullopt},
  };
  for (const auto& [fields, mark] : cases) {
    EXPECT_EQ(Head("{" + fields + "}").Head.OwnershipMark, mark) << fields;
  }
}

TEST_F(OrderRulesTest, SetsLoggingTypeAndOrigin) {
  // The feature carries the head id "h-thin", so only the order with that id gets its logging type
  // from the logging collection.
  app_.Put(kLogging, "t-1", {{"_headId", "h-thin"}, {"hogstform", "Tynning"}},
           fixture::Rectangle(fixture::kStandCorner, 10, 10));
  struct Case {
    std::string order;
    std::optional<int64_t> logging_type, origin;
  };
  // The text "true" is no boolean, so that order is not treated as regulated and keeps its type 1.
  // For "h-thin" the feature gives type 2 and the given origin 7 is overwritten with 1, while
  // "h-none" has no feature and keeps both of its numbers.
  const Case cases[] = {
      {R"({"additionalFields": {"regulatedOrigin": true}})", 4, 7},
      {R"({"additionalFields": {"regulatedOrigin": true, "irreversiblyReregulated": null}})", 4, 7},
      {R"({"additionalFields": {"regulatedOrigin": true, "irreversiblyReregulated": true}})", 4, 7},
      {R"({"additionalFields": {"regulatedOrigin": true, "irreversiblyReregulated": false}})", 4,
       1},
      {R"({"additionalFields": {"regulatedOrigin": "true"}, "head": {"LoggingTypeNum": 1}})", 1,
       std::nullopt},
      {R"({"head": {"PurchaseHeadId": "h-thin", "OriginNum": 7}})", 2, 1},
      {R"({"head": {"PurchaseHeadId": "h-none", "LoggingTypeNum": 2, "OriginNum": 7}})", 2, 7},
  };
  for (const Case& c : cases) {
    ASSERT_OK_AND_ASSIGN(const SDPurchaseOrder order, Verify(c.order));
    EXPECT_EQ(order.Head.LoggingTypeNum, c.logging_type) << c.order;
    EXPECT_EQ(order.Head.OriginNum, c.origin) << c.order;
  }
}

// An order stored in the old form without a logging type is saved with the fallback.
TEST_F(OrderRulesTest, GivesAConvertedOrderWithoutLoggingTypeTheFallback) {
  // One old order lacks the number and the other has 0. The rule fills in only an absent number,
  // so the 0 has to be gone after the conversion for the result to be 5.
  for (std::string_view old : {R"({"resale": [], "head": {"PurchaseHeadId": "h-old"}})",
                               R"({"resale": [], "environment": {"LoggingTypeNum": 0}})"}) {
    ASSERT_OK_AND_ASSIGN(const auto stored, purchaseorder::PoFromBytes(old));
    ASSERT_OK_AND_ASSIGN(const SDPurchaseOrder order, Verify(stored.bytes));
    EXPECT_EQ(order.Head.LoggingTypeNum, 5) << old;
  }
}

// The same for units: the rule tests for an absent number, so the old 0 must not come through the
// conversion as a value.
TEST_F(OrderRulesTest, GivesAConvertedLineWithoutUnitTheDefault) {
  ASSERT_OK_AND_ASSIGN(const auto stored, purchaseorder::PoFromBytes(R"({"resale": [],
      "products": {"LineList": [{"LineNum": 1, "UnitNum": 0, "UnitName": ""}]}})"));
  ASSERT_OK_AND_ASSIGN(const SDPurchaseOrder order, Verify(stored.bytes));
  ASSERT_EQ(order.Head.Products.size(), 1U);
  EXPECT_EQ(order.Head.Products[0].UnitNum, 1);
  EXPECT_EQ(order.Head.Products[0].UnitName, "FKBM");
}

TEST_F(OrderRulesTest, CopiesTheSellersContactAsConfigured) {
  Configure([](pb::Config& config) {
    config.set_sellercontactemailcopymeasuringreceipt(true);
    config.set_fillinselleremail(true);
  });
  // Both targets hold an older address, which shows that the settings overwrite and do not merely
  // fill gaps.
  const SDPurchaseOrder copied = Head(R"({"SellerContactEMail": "per@skog.no",
      "SellerEMail": "old@skog.no", "SellerContactEMailCopyMeasuringReceipt": "old@skog.no"})");
  EXPECT_EQ(copied.Head.SellerEMail, "per@skog.no");
  EXPECT_EQ(copied.Head.SellerContactEMailCopyMeasuringReceipt, "per@skog.no");

  // A blank contact is copied nowhere.
  const SDPurchaseOrder blank = Head(R"({"SellerContactEMail": "\t", "SellerEMail": "a@b.no"})");
  // The tab survives the removal of spaces, so it is the blank test that stops the copying here.
  EXPECT_EQ(blank.Head.SellerEMail, "a@b.no");
  EXPECT_FALSE(blank.Head.SellerContactEMailCopyMeasuringReceipt);
}

TEST_F(OrderRulesTest, GivesAForestOwnersOrderTheUserAsSellersContact) {
  // Changing the organisation is enough to make the user a forest owner.
  app_.Update([](planner::PlannerState& state) { state.orgNum = companies::Fjellvang().orgnum(); });
  // The name is a single space and counts as missing, so the claim replaces it; the phone number
  // "1" is not blank and stays.
  const SDPurchaseOrder order = Head(R"({"SellerContactName": " ", "SellerContactPhone": "1"})");
  EXPECT_EQ(order.Head.SellerContactName, "Kari Nordmann");
  EXPECT_EQ(order.Head.SellerContactEMail, "kari@ulvmark.no");
  EXPECT_EQ(order.Head.SellerContactEMailCopyMeasuringReceipt, "kari@ulvmark.no");
  EXPECT_EQ(order.Head.SellerContactPhone, "1");
  EXPECT_FALSE(order.Head.BuyerContactName);
}

// A claim that the token holds as null names nobody: it is no text to put on the contract.
TEST_F(OrderRulesTest, TakesANullClaimAsNone) {
  // Null claims are present in the map, unlike missing ones, and would be printed as "<nil>" if
  // only their presence were tested.
  token_->claims = {{"fullname", Value()}, {"phone", Value()}, {"email", Value()}};
  const SDPurchaseOrder buyer = Head("{}");
  EXPECT_EQ(buyer.Head.BuyerContactName, std::nullopt);
  EXPECT_EQ(buyer.Head.BuyerContactPhone, std::nullopt);

  token_->claims = {{"fullname", Value()}, {"phone", Value(int64_t{91234567})}, {"email", Value()}};
  // The forest owner's branch reads other fields from the same claims, so it is checked
  // separately.
  app_.Update([](planner::PlannerState& state) { state.orgNum = companies::Fjellvang().orgnum(); });
  const SDPurchaseOrder owner = Head("{}");
  EXPECT_EQ(owner.Head.SellerContactName, std::nullopt);
  EXPECT_EQ(owner.Head.SellerContactEMail, std::nullopt);
  EXPECT_EQ(owner.Head.SellerContactEMailCopyMeasuringReceipt, std::nullopt);
  EXPECT_EQ(owner.Head.SellerContactPhone, "91234567");  // Another kind keeps its text form.
}

TEST_F(OrderRulesTest, SkipsWhatAServiceCannotGive) {
  // Both ways to a token fail, so the result does not depend on which of them is used. Head takes
  // the value of the result, so the test also requires that the order is still accepted.
  client_->Fail("GetToken", Errorf("identity service down"));
  client_->Fail("CachedToken", Errorf("identity service down"));
  client_->Fail("GetCodeBookJson", Errorf("code book down"));
  const SDPurchaseOrder order = Head(R"({"MuniNum": 3420})");
  EXPECT_FALSE(order.Head.MuniName);
  EXPECT_FALSE(order.Head.BuyerContactName);

  // Without a client there is nothing to ask, which is a separate branch from a client whose calls
  // fail.
  app_.Update([](planner::PlannerState& state) { state.sdClient = nullptr; });
  EXPECT_FALSE(Head(R"({"MuniNum": 3420})").Head.MuniName);
}

TEST_F(OrderRulesTest, CutsTheMessageAndKeepsTheBankAccountsDigits) {
  // Exactly the limit, so this length must pass uncut and one byte more must not.
  const std::string seventy(70, 'm');
  const std::pair<std::string, std::string> messages[] = {
      {seventy, seventy},
      {seventy + "x", seventy},
      {std::string(69, 'm') + "æ", std::string(69, 'm')},  // No half character is kept.
  };
  for (const auto& [message, kept] : messages) {
    const SDPurchaseOrder order =
        Verify(ToJson(SDPurchaseOrder{.Head = {.Message = message}}).value()).value();
    EXPECT_EQ(order.Head.Message, kept);
  }
  // The account may come as text or as a JSON number. The number has eleven digits and must not
  // pick up those of an exponent; an empty text stays as an empty field.
  const std::pair<std::string, std::string> accounts[] = {
      {R"("1234.56 78901")", "12345678901"}, {"12345678901", "12345678901"}, {"\"\"", ""}};
  for (const auto& [account, digits] : accounts) {
    const SDPurchaseOrder order =
        Verify(Sprintf(R"({"additionalFields": {"sellerBankAccount": %s}})", account)).value();
    EXPECT_EQ(order.AdditionalFields.at("sellerBankAccount"), Value(digits)) << account;
  }
}

TEST_F(OrderRulesTest, KeepsASignatureOfTheSameEnvelope) {
  struct Case {
    std::string stored, incoming;
    bool signed_after;
  };
  // The first two cases become signed, since neither a missing flag nor the text "no" is the
  // boolean true. The others stay unsigned: another envelope, an empty key, and a stored flag that
  // is text rather than a boolean.
  const Case cases[] = {
      {R"({"verifiedContractEnvelopeKey": "e", "contractSignedInVerified": true})",
       R"({"verifiedContractEnvelopeKey": "e"})", true},
      {R"({"verifiedContractEnvelopeKey": "e", "contractSignedInVerified": true})",
       R"({"verifiedContractEnvelopeKey": "e", "contractSignedInVerified": "no"})", true},
      {R"({"verifiedContractEnvelopeKey": "e", "contractSignedInVerified": true})",
       R"({"verifiedContractEnvelopeKey": "other"})", false},
      {R"({"verifiedContractEnvelopeKey": "", "contractSignedInVerified": true})",
       R"({"verifiedContractEnvelopeKey": ""})", false},
      {R"({"verifiedContractEnvelopeKey": "e", "contractSignedInVerified": "true"})",
       R"({"verifiedContractEnvelopeKey": "e"})", false},
  };
  for (const Case& c : cases) {
    const SDPurchaseOrder stored =
        ParseJson<SDPurchaseOrder>(R"({"additionalFields": )" + c.stored + "}").value();
    std::vector<std::string> asked;
    // Answers with the same order for any id and records the ids, so the test can check that the
    // store is asked once, with the head's id.
    const StoredOrderLookup lookup = [&](std::string_view head_id) {
      asked.emplace_back(head_id);
      return std::optional(stored);
    };
    const SDPurchaseOrder order =
        Verify(
            Sprintf(R"({"head": {"PurchaseHeadId": "h-1"}, "additionalFields": %s})", c.incoming),
            lookup)
            .value();
    EXPECT_EQ(asked, std::vector<std::string>{"h-1"});
    // The field may be missing or hold another kind of value; only the boolean true counts as
    // signed.
    const auto signed_field = order.AdditionalFields.find("contractSignedInVerified");
    EXPECT_EQ(signed_field != order.AdditionalFields.end() && signed_field->second == Value(true),
              c.signed_after)
        << c.stored << " " << c.incoming;
  }
  // Without a head id nothing is looked up.
  bool asked = false;
  EXPECT_OK(Verify("{}", [&](std::string_view) {
    asked = true;
    return std::optional<SDPurchaseOrder>();
  }));
  EXPECT_FALSE(asked);
}

TEST_F(OrderRulesTest, RefusesBytesThatAreNoOrder) {
  // No text at all, JSON that breaks off, a list in place of an object, a number field that holds
  // text, and bytes that are not UTF-8.
  for (const std::string bytes : {"", "{", "[1]", R"({"head": {"OrderNum": "x"}})", "\xff\xfe"}) {
    EXPECT_THAT(Verify(bytes), FailsWith("ugyldige ordredata: ")) << bytes;
  }
}

TEST(ForestAreas, RoundsDecaresHalfAwayFromZero) {
  standin::Registers registers;
  const ScopedSettings settings{[&](Settings& s) { registers.Configure(s); }};
  fixture::PlannerApp app;
  // The parts 12499 and 1 add up to 12500 m², or 12.5 decares, and the total expected below is 13;
  // the 20000 would have given 20. The 12499 alone is 12.499 decares and rounds down to 12.
  registers.SetAreas("3420-12-5-0", standin::Registers::PropertyKind::kFarm,
                     {{20000, {{"4", 12499}, {"9", 1}}}});
  const planner::ByteResult areas =
      TotalAndProductiveForestAreas(app.env(), app.state(), {"3420", 12, 5});
  ASSERT_EQ(areas.Failure, "");
  EXPECT_EQ(areas.Bytes, R"({"totalArea":13,"productiveArea":12})");

  // The registers were given no areas for this property, so the request fails and the answer
  // starts with the text for the user, followed by the cause.
  const planner::ByteResult unknown =
      TotalAndProductiveForestAreas(app.env(), app.state(), {"3420", 99, 1});
  EXPECT_THAT(unknown.Failure, HasSubstr("Klarte ikke laste skogarealer fra Gardskart. "));
}

// Areas that no whole number of decares holds are a failure, not a number made up by the cast.
TEST(ForestAreas, RefuseAreasBeyondAWholeNumberOfDecares) {
  standin::Registers registers;
  const ScopedSettings settings{[&](Settings& s) { registers.Configure(s); }};
  fixture::PlannerApp app;
  // A thousandth of 1e300 is still finite, so it is the comparison with the range of int64_t that
  // must refuse it, not the test for infinity.
  registers.SetAreas("3420-12-5-0", standin::Registers::PropertyKind::kFarm,
                     {{1e300, {{"4", 1e300}, {"9", 1e300}}}});
  const planner::ByteResult areas =
      TotalAndProductiveForestAreas(app.env(), app.state(), {"3420", 12, 5});
  // A failure carries no partial JSON.
  EXPECT_EQ(areas.Bytes, "");
  EXPECT_THAT(areas.Failure, HasSubstr("Klarte ikke laste skogarealer fra Gardskart. "));
}

}  // namespace
}  // namespace ovra::orderrules
