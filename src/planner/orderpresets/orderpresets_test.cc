/*
 * Tests the presets and the copying against a fixture app with an in-memory trade client and a
 * config that holds presets and an environment collection. The fixture's constructor prepares
 * these, and tests then vary them through SetPresets, Persist, app_.Put and client_->Fail. Config
 * changes go in through app_.Update, so env() and state() are fetched afresh for the calls under
 * test. The copyNonEmptyFields test needs none of this and works on plain value maps.
 */
#include <gmock/gmock.h>

#include <random>

#include "base/task/context.h"
#include "base/value/json.h"
#include "model/collection/read_values.h"
#include "planner/localorders/slim_list.h"
#include "planner/localorders/store.h"
#include "planner/orderpresets/copy.h"
#include "planner/orderpresets/presets.h"
#include "sync/features/by_global_id.h"
#include "testing/check/check.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::orderpresets {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Quotes, an apostrophe and an ampersand: the e-mail must stay whole inside the preset's JSON.
constexpr char kEmail[] = R"(ola."o'neil"&co@ulvmark.no)";
// The constructor registers this collection for the app feature "Miljø". The copy code finds its
// collection through the config, so the tests must store their features under the same name.
constexpr char kEnvironment[] = "UMMiljo";

// The first preset has a seller number, an e-mail placeholder and a "0" that must count as not
// set. The second has no seller number, so it is listed only when no seller is asked for.
// maxCoSigners stands outside defaultOrders and is seen only through GetPurchaseOrderPresets.
constexpr char kPresets[] = R"({"defaultOrders": [
    {"alias": "Standard",
     "head": {"BuyerName": "Ulvmark AS", "BuyerContactEMail": "{{token_email}}",
              "SellerOrgNum": "911", "CertificationNum": 2},
     "additionalFields": {"production": "Hogst", "terrainTrackDamageBilling": "0"}},
    {"alias": "Uten selger", "head": {"BuyerName": "Ulvmark Øst"}}],
  "maxCoSigners": 3})";

// A new fixture object is made for each test, so orders, config and client failures set up in one
// test do not reach the next.
class OrderPresetsTest : public ::testing::Test {
 protected:
  OrderPresetsTest() {
    fixture::UseOrders(app_);
    auto token = std::make_shared<standin::TradeToken>();
    token->claims = {{"email", kEmail}};
    client_->SetLoginToken(token);
    app_.Update([&](planner::PlannerState& state) {
      state.sdClient = client_;
      // The config is copied, changed and then swapped in, so the object that an earlier snapshot
      // points to is not changed under it.
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      pb::ConfigSyncCollection* environment = config->mutable_sync()->add_collections();
      environment->set_name(kEnvironment);
      environment->set_appfeature("Miljø");
      state.orgConfig = std::move(config);
    });
    // SetPresets copies the config as it stands by now, so the environment collection added above
    // is kept.
    SetPresets(kPresets);
  }

  void SetPresets(std::string_view json) {
    app_.Update([&](planner::PlannerState& state) {
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      // Clearing comes first so that no preset of an earlier call remains. With empty JSON the
      // field then stays unset, which GetPurchaseOrderPresets tells apart from presets that are
      // there.
      config->clear_purchaseorderpresets();
      if (!json.empty()) {
        ASSERT_OK(ReadJson(json, *config->mutable_purchaseorderpresets()));
      }
      state.orgConfig = std::move(config);
    });
  }
  planner::PlannerEnv& env() { return app_.env(); }
  planner::PlannerStatePtr state() { return app_.state(); }
  // Gives the failure text in place of the JSON, so that one comparison covers both outcomes.
  std::string Names(std::string_view seller) {
    const planner::ByteResult names = GetOrderPresetNames(env(), state(), seller);
    return names.Failure.empty() ? names.Bytes : names.Failure;
  }
  // The fields are put in unquoted and must therefore be a whole JSON object.
  void Persist(std::string_view head_id, std::string_view fields) {
    const std::string json = Sprintf(
        R"({"head": {"PurchaseHeadId": "%s", "SellerName": "Skog AS"}, "additionalFields": %s})",
        head_id, fields);
    ASSERT_EQ(localorders::PersistPurchaseOrderLocally(env(), state(), head_id, json).Failure, "");
  }
  // Reads the order back from the local store, so checks see what was persisted.
  rireroro::AdditionalFields Fields(std::string_view head_id) {
    return localorders::getPurchaseOrderFromLocal(env(), state(), head_id).value().AdditionalFields;
  }
  Value Environment(std::string_view head_id, std::string_view name) {
    return app_.Stored(kEnvironment, head_id, name);
  }

  fixture::PlannerApp app_;
  // The state holds this same object, so a failure set here through Fail reaches the code under
  // test.
  const std::shared_ptr<standin::InMemoryPlannerClient> client_ =
      std::make_shared<standin::InMemoryPlannerClient>();
};

TEST_F(OrderPresetsTest, RendersThePresetsWithTheLoginsEmailAndListsThemBySeller) {
  ASSERT_OK_AND_ASSIGN(const std::vector<OrderPreset> presets, getOrderPresets(env(), state()));
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[0].Alias, "Standard");
  // The quotes in the e-mail survive only because it is escaped before rendering: a bare quote
  // would end the JSON string early and the parse would fail.
  EXPECT_EQ(presets[0].Order.Head.BuyerContactEMail, kEmail);
  EXPECT_EQ(presets[0].Order.AdditionalFields.at("production"), Value("Hogst"));
  EXPECT_EQ(getOrderPreset(env(), state(), "uten SELGER").value()->Order.Head.BuyerName,
            "Ulvmark Øst");
  // An unknown name is a success without a value. ApplyPreset relies on that to hand the order
  // back.
  EXPECT_EQ(getOrderPreset(env(), state(), "Ingen").value(), std::nullopt);

  EXPECT_EQ(Names(""), R"(["Standard","Uten selger"])");
  // Only the preset with this very number matches; the one without a seller number is left out as
  // soon as a seller is given.
  EXPECT_EQ(Names("911"), R"(["Standard"])");
  EXPECT_EQ(Names("912"), "[]");
  EXPECT_THAT(GetPurchaseOrderPresets(env(), state()).Bytes, HasSubstr(R"("maxCoSigners":3)"));

  // Without a login the e-mail stays empty; the presets are still there.
  client_->Fail("GetToken", Errorf("not logged in"));
  EXPECT_EQ(getOrderPresets(env(), state()).value()[0].Order.Head.BuyerContactEMail, "");
  // Takes the failure away again, so that the cases below fail for their own reasons.
  client_->Fail("GetToken", std::nullopt);

  // A template that cannot be rendered fails every preset operation with its cause.
  SetPresets(R"({"defaultOrders": [{"alias": "{{#open}}"}]})");
  // The section is opened and never closed, so rendering fails before any JSON is parsed. The
  // operations add no words of their own to the error, and the failure text then begins with ". ".
  EXPECT_THAT(Names(""), StartsWith(". "));
  EXPECT_THAT(ApplyPreset(env(), state(), "x", "{}").Failure, StartsWith(". "));

  SetPresets("");
  // Without presets the names are an empty list, while the presets themselves are null.
  EXPECT_EQ(Names(""), "[]");
  EXPECT_EQ(GetPurchaseOrderPresets(env(), state()).Bytes, "null");
}

TEST_F(OrderPresetsTest, AppliesOnlyWhatThePresetSets) {
  const std::string order =
      R"({"head": {"PurchaseHeadId": "h-1", "BuyerName": "Gammel", "CertificationNum": 1,
                   "SellerName": "Skog AS", "PurchaseLine": [{"AssortmentNum": 5}]},
          "additionalFields": {"production": "Tynning", "terrainTrackDamageBilling": "selger",
                               "nickName": "Nord"}})";
  // The alias is "Standard": a name in another case must find it too.
  const planner::ByteResult applied = ApplyPreset(env(), state(), "standard", order);
  ASSERT_EQ(applied.Failure, "");
  const auto result = ParseJson<purchaseorder::SDPurchaseOrder>(applied.Bytes).value();
  EXPECT_EQ(result.Head.BuyerName, "Ulvmark AS");
  EXPECT_EQ(result.Head.BuyerContactEMail, kEmail);
  EXPECT_EQ(result.Head.CertificationNum, 2);
  // The preset does not name a seller, so the order's stays.
  EXPECT_EQ(result.Head.SellerName, "Skog AS");
  // The preset has no lines: the order keeps its own.
  ASSERT_EQ(result.Head.Products.size(), 1u);
  EXPECT_EQ(result.Head.Products[0].AssortmentNum, 5);
  EXPECT_EQ(result.AdditionalFields.at("production"), Value("Hogst"));
  // The preset's "0" counts as empty and does not replace the order's "selger".
  EXPECT_EQ(result.AdditionalFields.at("terrainTrackDamageBilling"), Value("selger"));
  EXPECT_EQ(result.AdditionalFields.at("nickName"), Value("Nord"));

  // With an unknown preset the same text comes back, not an order that was parsed and written
  // again.
  EXPECT_EQ(ApplyPreset(env(), state(), "Ingen", order).Bytes, order);
  EXPECT_THAT(ApplyPreset(env(), state(), "Standard", "{garbled").Failure, StartsWith(". "));
}

TEST_F(OrderPresetsTest, GarbledOrdersFailClearly) {
  // A fixed seed gives the same 200 inputs on each run, so a failure can be repeated.
  std::mt19937 random(11);
  const std::string valid = R"({"head": {"PurchaseHeadId": "h-1", "BuyerName": "Gammel"},
                                "additionalFields": {"production": "Tynning"}})";
  for (int i = 0; i < 200; ++i) {
    std::string bytes = valid;
    // The three positions may coincide and a new byte may equal the old one, so some inputs can
    // still be valid. That is why success and failure are both accepted below.
    for (int n = 0; n < 3; ++n) bytes[random() % bytes.size()] = static_cast<char>(random());
    // Inputs 0, 3, up to 198 are also cut, 67 in all. The new length runs from 0 to one less than
    // the full size, so an empty order is possible.
    if (i % 3 == 0) bytes.resize(random() % bytes.size());
    const planner::ByteResult applied = ApplyPreset(env(), state(), "Standard", bytes);
    // A success must give JSON that parses as an order again; a failure must carry its cause.
    if (applied.Failure.empty()) {
      EXPECT_OK(ParseJson<purchaseorder::SDPurchaseOrder>(applied.Bytes)) << bytes;
    } else {
      EXPECT_THAT(applied.Failure, StartsWith(". ")) << bytes;
    }
  }
}

TEST(CopyNonEmptyFields, TakesWhatIsSetWholeAndNeverClears) {
  const ValueMap preset = {
      {"off", false},  {"zero", 0.0},     {"empty", ""},         {"zero_text", "0"},
      {"no", "false"}, {"none", Value()}, {"list", ValueList{}}, {"object", ValueMap{}},
      {"text", "ny"},  {"number", 5.0},   {"on", true},
  };
  // The order has a value under every key of the preset, so a value wrongly copied or cleared
  // shows up.
  ValueMap order = {
      {"off", true},
      {"zero", 1.0},
      {"empty", "k"},
      {"zero_text", "k"},
      {"no", "k"},
      {"none", "k"},
      {"list", ValueList{Value(1.0)}},
      {"object", ValueMap{{"z", 1.0}}},
      {"text", "gammel"},
      {"number", 1.0},
      {"on", false},
  };
  ASSERT_OK(copyNonEmptyFields(preset, order, "Standard"));
  // The first six values, from "off" to "none", count as empty and leave the order's own in place.
  // The other five replace it. An empty list or object counts as set and replaces the whole value:
  // "z" does not survive.
  EXPECT_EQ(order, (ValueMap{{"off", true},
                             {"zero", 1.0},
                             {"empty", "k"},
                             {"zero_text", "k"},
                             {"no", "k"},
                             {"none", "k"},
                             {"list", ValueList{}},
                             {"object", ValueMap{}},
                             {"text", "ny"},
                             {"number", 5.0},
                             {"on", true}}));
}

TEST_F(OrderPresetsTest, ACopyTakesTheFieldsButKeepsTheTargetsSignState) {
  // The source is signed and has an envelope, while the target below has only an export time. The
  // copy must therefore both drop and keep sign fields.
  Persist("h-1", R"({"nickName": "Kilde", "contractSignedInVerified": true,
                     "verifiedContractEnvelopeKey": "env-1",
                     "coSigners": {"rows": [
                       {"cells": [{"column": "email", "value": "a@b.no"}]},
                       {"cells": [{"column": "email", "value": "c@d.no"}]}]}})");
  Persist("h-2", R"({"nickName": "Mål", "exportedForManualSigningAt": "2026-01-02"})");
  app_.Put(kEnvironment, "h-1", {{"comment", "bekk i nord"}, {"_type", "Kilde"}});
  app_.Put(kEnvironment, "h-2", {{"comment", "ingen"}, {"_type", "Mål"}});

  ASSERT_OK(CopyPurchaseOrderData(env(), state(), "h-1", "h-2"));
  const rireroro::AdditionalFields copied = Fields("h-2");
  EXPECT_EQ(copied.at("nickName"), Value("Kilde"));
  EXPECT_EQ(copied.at("exportedForManualSigningAt"), Value("2026-01-02"));
  // The target had neither of these fields, so they must be absent, not merely false or empty.
  EXPECT_FALSE(copied.contains("contractSignedInVerified"));
  EXPECT_FALSE(copied.contains("verifiedContractEnvelopeKey"));
  // The order's row in the local list is checked as well, since it shows sign state of its own.
  const planner::PurchaseOrderSlim row =
      localorders::_slimOrderForHeadID(env(), state(), "h-2").value();
  EXPECT_EQ(row.ContractSignedInVerified, std::nullopt);
  EXPECT_EQ(row.VerifiedContractEnvelopeKey, std::nullopt);
  EXPECT_EQ(row.ExpectedCoSignerCount, 2);  // The co-signers come along.
  EXPECT_EQ(Fields("h-1").at("verifiedContractEnvelopeKey"), Value("env-1"));
  // The environment's own fields, not the system's.
  EXPECT_EQ(Environment("h-2", "comment"), Value("bekk i nord"));
  EXPECT_EQ(Environment("h-2", "_type"), Value("Mål"));

  // Without an environment feature the additional fields are copied all the same.
  Persist("h-3", R"({"nickName": "Tredje"})");
  // The order is stored before the environment is looked up, so the call fails and the new
  // nickName is there all the same.
  EXPECT_THAT(CopyPurchaseOrderData(env(), state(), "h-1", "h-3"),
              FailsWith("kunne ikke finne miljø for h-3"));
  EXPECT_EQ(Fields("h-3").at("nickName"), Value("Kilde"));
  // Loading the source is the first step, so an unknown one fails before h-2 is touched.
  EXPECT_THAT(CopyPurchaseOrderData(env(), state(), "h-404", "h-2"),
              FailsWith("kunne ikke finne ordre for h-404"));
  EXPECT_OK(CopySkogkulturData(env(), state(), "h-1", "h-2"));
}

// A row from the server may hold a field twice. The form shows and edits the first entry, so a copy
// takes that one, and nothing when it is left out, never a later one.
TEST_F(OrderPresetsTest, ACopyTakesOnlyTheFirstEntryOfAField) {
  Persist("h-1", R"({"nickName": "Kilde"})");
  Persist("h-2", R"({"nickName": "Mål"})");
  app_.Put(kEnvironment, "h-2", {{"comment", "ingen"}, {"_type", "Mål"}});
  // These values leave the comment unset. The ones made next hold it, and appending them puts a
  // filled entry for the field behind the row's own.
  pb::PBValues values = app_.Values(kEnvironment, {{"_type", "Kilde"}});
  const pb::PBValues later = app_.Values(kEnvironment, {{"comment", "bekk i nord"}});
  for (const pb::PBValue& value : later.values()) {
    if (model::HoldsValue(&value)) *values.add_values() = value;
  }
  const auto db = app_.app().dbs().GetSyncDb(kEnvironment).value();
  // The row goes straight into the sync database, as its values are already built with the
  // repeated field.
  ASSERT_OK(db->db().InsertOrUpdateGeometry(Context(), "h-1", values, nullptr, state()->clientId));

  ASSERT_OK(CopyPurchaseOrderData(env(), state(), "h-1", "h-2"));
  // The source's first entry holds nothing, so the target keeps "ingen". Had the later entry been
  // taken, this would be "bekk i nord".
  EXPECT_EQ(Environment("h-2", "comment"), Value("ingen"));
  EXPECT_EQ(Environment("h-2", "_type"), Value("Mål"));
}

}  // namespace
}  // namespace ovra::orderpresets
