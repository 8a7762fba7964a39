/*
 * Runs the price-list functions against a test application whose trade client is filled by hand.
 * The fixture publishes the shared layer, puts the collection and the client into the state and
 * opens the database; a test then loads lists or details, saves settings as JSON text and checks
 * what comes back. Saved settings feed two results: switched-off rows thin out GetPriceLists, and
 * overrides change the prices from GetAssortmentForPriceListPO. The last two tests carry rows by
 * hand from one application's sync server to another's, as the two applications do not share one.
 */
#include "planner/pricelists/pricelists.h"

#include "base/error/kinds.h"
#include "base/language/language.h"
#include "store/queries/layer_queries.h"
#include "testing/check/check.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::pricelists {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::Optional;

// One name for three things that must match: the published layer, the collection in the
// configuration and the database that the tests open.
constexpr char kShared[] = "UMSharedObjects";

// The owner number is fixed at 40, so a test can tell it apart from the list number it passes.
rireroro::SDRetroPriceListResult Offer(int64_t num, std::string description) {
  return {.PrislistOwnerNum = 40, .PricelistNum = num, .Description = std::move(description)};
}

// Sortnr is what the assortment functions select by. A Pris of 0 counts as no main price, except
// in a zero price list.
rireroro::SDPriceListSort Sort(int64_t num, std::string name, double price) {
  rireroro::SDPriceListSort sort;
  sort.Sortnr = num;
  sort.SortNavn = std::move(name);
  sort.Pris = price;
  return sort;
}

// One assortment at 420 and one at 0, so one answer shows both outcomes of pricing by the list's
// own figures. The caller gives the description because it takes part in the pricing.
rireroro::SDPriceListDetails Details(std::string description) {
  rireroro::SDPriceListDetails details;
  details.Description = std::move(description);
  details.PriceListAssortments = {Sort(110, "Gran sagtømmer", 420),
                                  Sort(120, "Gran massevirke", 0)};
  return details;
}

// Complete enough to pass the checks of GetAssortmentForPriceListPO, so a test can take away a
// field and know what caused the error. Delivery type 2 needs the seller number; type 1 does
// without it.
purchaseorder::SDPurchaseOrder Order() {
  purchaseorder::SDPurchaseOrder order;
  order.Head.ContractDate = "2025-03-01";
  order.Head.BuyerPartyVSYSNum = 501;
  order.Head.SellerPartyVSYSNum = 777;
  order.Head.DeliveryTypeNum = 2;
  return order;
}

// An installation of the organisation with this trade client and, if `with`, the collection of
// shared objects.
void Install(fixture::PlannerApp& app,
             const std::shared_ptr<standin::InMemoryPlannerClient>& client, bool with) {
  // The configuration is copied, changed and put back as a new object, so whoever still holds the
  // earlier pointer keeps an unchanged one.
  app.Update([&](planner::PlannerState& state) {
    state.sdClient = client;
    auto config = std::make_shared<pb::Config>(*state.orgConfig);
    config->mutable_sync()->set_orgprefix("UM");
    // Emptied first because the fixture has already added the collection once: it would otherwise
    // remain when `with` is false and be listed twice when it is true.
    config->mutable_sync()->clear_collections();
    if (with) {
      pb::ConfigSyncCollection* shared = config->mutable_sync()->add_collections();
      shared->set_name(kShared);
      shared->set_appfeature("SharedObjects");
    }
    state.orgConfig = std::move(config);
  });
}

// The client is shared between the application's state and the test, so lists and failures set on
// client_ are what the tested calls meet. Both members are built before the constructor's body,
// which uses them.
class PriceListsTest : public ::testing::Test {
 protected:
  PriceListsTest() {
    app_.app().servers().PublishLayer(kShared, {{"_value"}});
    WithSharedObjects(true);
    app_.Open(kShared);
  }

  void WithSharedObjects(bool with) { Install(app_, client_, with); }

  // Tests ask for the state at each call instead of keeping one, so a configuration changed by
  // WithSharedObjects is the one in use.
  planner::PlannerStatePtr state() const { return app_.state(); }

  fixture::PlannerApp app_;
  const std::shared_ptr<standin::InMemoryPlannerClient> client_ =
      std::make_shared<standin::InMemoryPlannerClient>();
};

TEST_F(PriceListsTest, ListsWhatABuyerMayPickTrimmed) {
  // The year is checked before the buyer: both are 0 here, and the answer names the price list.
  EXPECT_EQ(GetPriceLists(state(), 0, 0, 1, false).Failure, "Prisliste ikke angitt");
  EXPECT_EQ(GetPriceLists(state(), 2024, 0, 1, false).Failure, "Vennligst angi kjøper først");

  // An offer without price lists is an empty result, not a failure.
  const planner::PriceListResults none = GetPriceLists(state(), 2024, 501, 777, false);
  EXPECT_EQ(none.Failure, "");
  EXPECT_EQ(none.Count(), 0u);

  // Lists 3 and 4 carry K as a word of its own and are dropped. In list 5 the letter is part of
  // longer words, so the list stays, with the blanks around its description removed.
  client_->PutPriceLists({Offer(3, "GRAN K 2024"), Offer(4, "FURU K"), Offer(5, "  KVALITET K2 "),
                          Offer(6, "Skurlast")});
  const planner::PriceListResults lists = GetPriceLists(state(), 2024, 501, 777, false);
  ASSERT_EQ(lists.Count(), 2u);
  EXPECT_EQ(lists.Get(0).Description, "KVALITET K2");
  EXPECT_EQ(lists.Get(0).Num, 5);
  EXPECT_EQ(lists.Get(0).OwnerNum, 40);
  EXPECT_EQ(lists.Get(1).Num, 6);

  // The client's error text reaches the caller unchanged as the failure.
  client_->Fail("GetRetroPriceLists", Errorf("trade system is down"));
  EXPECT_EQ(GetPriceLists(state(), 2024, 501, 777, false).Failure, "trade system is down");
}

TEST_F(PriceListsTest, HidesASwitchedOffPriceListOfItsYearOnly) {
  client_->PutPriceLists({Offer(7, "Gran"), Offer(8, "Furu")});
  ASSERT_TRUE(SaveDisabledPriceLists(state(), R"([{"year":2024,"num":7}])").Success);

  // Buyer and seller are fixed, so the year and the filter flag alone explain a difference between
  // the results.
  const auto nums = [&](int64_t year, bool filter) {
    std::vector<int64_t> found;
    const planner::PriceListResults lists = GetPriceLists(state(), year, 501, 777, filter);
    for (size_t i = 0; i < lists.Count(); ++i) found.push_back(lists.Get(i).Num);
    return found;
  };
  // The saved row pairs 2024 with 7. The filter therefore leaves 8 for 2024 and hides nothing for
  // 2025, and without the flag the row is ignored.
  EXPECT_THAT(nums(2024, true), ElementsAre(8));
  EXPECT_THAT(nums(2025, true), ElementsAre(7, 8));
  EXPECT_THAT(nums(2024, false), ElementsAre(7, 8));
}

TEST_F(PriceListsTest, KeepsTheSettingsAsSharedObjects) {
  // A setting that was never saved reads as an empty JSON list, not as a failure.
  EXPECT_EQ(DisabledPriceLists(state()).Bytes, "[]");
  EXPECT_EQ(PriceListOverride(state()).Bytes, "[]");

  const std::string disabled = R"([{"year":2024,"num":7}])";
  ASSERT_TRUE(SaveDisabledPriceLists(state(), disabled).Success);
  ASSERT_TRUE(
      SavePriceListOverride(state(), R"([{"num":12,"price":300},{"num":12,"price":350}])").Success);
  EXPECT_EQ(DisabledPriceLists(state()).Bytes, disabled);
  EXPECT_THAT(DisabledPriceListRows(state()), Optional(ElementsAre(Field(&PriceListRow::num, 7))));
  // List 12 stands twice in the saved text, at 300 and then at 350. The later row wins, as the map
  // holds one price per list.
  EXPECT_EQ(PriceListOverrideRows(state()), (std::map<int64_t, int64_t>{{12, 350}}));

  // One feature per setting, under the organisation's key, written by this installation.
  EXPECT_EQ(app_.Stored(kShared, "UMPPriceListFlags", "_value"), Value(disabled));
  EXPECT_EQ(app_.Stored(kShared, "UMPPriceListFlags", "_modifiedBy"), Value(state()->clientId));
  const auto feature = app_.Feature(kShared, "UMPPriceListOverrides");
  ASSERT_TRUE(feature.has_value());

  // Empty bytes clear a setting.
  ASSERT_TRUE(SaveDisabledPriceLists(state(), "").Success);
  EXPECT_EQ(DisabledPriceLists(state()).Bytes, "[]");
}

TEST_F(PriceListsTest, RefusesMalformedSettingsAndKeepsTheStoredOnes) {
  const std::string fixed = R"([{"num":12,"price":350}])";
  // A readable override is stored first, so the end of the test can show that the refused saves
  // did not overwrite it.
  ASSERT_TRUE(SavePriceListOverride(state(), fixed).Success);
  ASSERT_TRUE(SaveDisabledPriceLists(state(), "[]").Success);

  // The failure text follows the current language, so the language is set before the text is
  // compared.
  language::SetCurrent("en");
  // In turn: text that breaks off, a row outside a list, a word where a number belongs, and a
  // number where a row belongs.
  for (const std::string bad : {"{", R"({"num":12,"price":350})", R"([{"num":"tolv"}])", "[1]"}) {
    SCOPED_TRACE(bad);
    const planner::BoolResult saved = SavePriceListOverride(state(), bad);
    EXPECT_FALSE(saved.Success);
    EXPECT_EQ(saved.Failure, "Invalid price settings");
    EXPECT_FALSE(SaveDisabledPriceLists(state(), bad).Success);
  }
  language::SetCurrent("nb");
  EXPECT_EQ(SaveDisabledPriceLists(state(), R"([{"year":true}])").Failure,
            "Ugyldige prisinnstillinger");

  EXPECT_EQ(PriceListOverride(state()).Bytes, fixed);
  EXPECT_EQ(DisabledPriceLists(state()).Bytes, "[]");
}

TEST_F(PriceListsTest, ChecksTheOrderBeforeAskingTheTradeSystem) {
  struct Case {
    std::function<void(purchaseorder::SDPurchaseOrder&)> change;
    std::string error;
  };
  // The second case lacks two fields and gets a text naming both. That check has to come before
  // the ones for a single field, or one of their texts would be returned instead.
  const std::vector<Case> cases = {
      {[](auto& o) { o.Head.ContractDate.reset(); },
       "mangler kontraksdato for oppgjør denne IO-en"},
      {[](auto& o) {
         o.Head.SellerPartyVSYSNum.reset();
         o.Head.DeliveryTypeNum.reset();
       },
       "mangler leveringsmetode og selgers vsys nummer"},
      {[](auto& o) { o.Head.SellerPartyVSYSNum.reset(); },
       "mangler selgers vsys nummer for stokksalg"},
      {[](auto& o) { o.Head.BuyerPartyVSYSNum.reset(); }, "mangler kjøpers vsysNum"},
      {[](auto& o) { o.Head.DeliveryTypeNum.reset(); }, "ordren mangler leveringsmetode"},
  };
  for (const Case& c : cases) {
    // A fresh order for each case, so a field removed by one is present again in the next.
    purchaseorder::SDPurchaseOrder order = Order();
    c.change(order);
    EXPECT_THAT(GetAssortmentForPriceListPO(state(), order, 12, 0), FailsWith(c.error));
  }
  // The refused orders did not get as far as the trade client.
  EXPECT_EQ(client_->Calls("GetPriceListDetails"), 0);

  // Delivered at the road without a seller number: the trade system's seller 1.
  client_->PutPriceListDetails(12, Details("Gran 2025"));
  purchaseorder::SDPurchaseOrder at_road = Order();
  at_road.Head.SellerPartyVSYSNum.reset();
  at_road.Head.DeliveryTypeNum = 1;
  ASSERT_OK(GetAssortmentForPriceListPO(state(), at_road, 12, 0));
  // The recorded query shows what was filled in: seller 1 for the missing number, and the buyer
  // from the order's head.
  const auto [query, mode] = client_->LastPriceListDetailsQuery();
  EXPECT_EQ(query.seller_vsys_num, 1);
  EXPECT_EQ(query.buyer_vsys_num, 501);
  EXPECT_EQ(query.order_type, "Purchase");
  EXPECT_TRUE(query.forest_owner_agreement);
  EXPECT_EQ(mode, cache::kCacheThenWeb);

  // The order is complete here, so the error comes from the client. It is wrapped with the price
  // list's number and keeps the client's text at the end.
  client_->Fail("GetPriceListDetails", Errorf("no answer"));
  EXPECT_THAT(GetAssortmentForPriceListPO(state(), Order(), 12, 0),
              FailsWith("klarte ikke hente ut sortiment for prisliste 12: no answer"));
}

// A zero price list goes before a saved override, and an override before the main price. The
// stages build on each other: the override saved halfway stays in force to the end.
TEST_F(PriceListsTest, PricesEachAssortmentByTheFirstRuleThatApplies) {
  client_->PutPriceListDetails(12, Details("Gran 2025"));
  // Sort number 0 asks for the whole list; another number picks a single assortment.
  ASSERT_OK_AND_ASSIGN(auto priced, GetAssortmentForPriceListPO(state(), Order(), 12, 0));
  ASSERT_EQ(priced.size(), 2u);
  EXPECT_EQ(priced[0].Price, 420);
  EXPECT_EQ(priced[0].PriceAnnotation, "(enhet)");
  EXPECT_EQ(priced[0].Description, "Gran 2025");
  // No main price and no dimension matrix: listed without a price, with the reason.
  EXPECT_EQ(priced[1].AssName, "Gran massevirke");
  EXPECT_EQ(priced[1].Price, std::nullopt);
  EXPECT_FALSE(priced[1].PriceAnnotation.empty());

  ASSERT_TRUE(SavePriceListOverride(state(), R"([{"num":12,"price":350}])").Success);
  ASSERT_OK_AND_ASSIGN(priced, GetAssortmentForPriceListPO(state(), Order(), 12, 0));
  for (const PriceListAssortment& entry : priced) {
    // 350 replaces both the 420 and the missing price, so an override also prices an assortment
    // that had none.
    EXPECT_EQ(entry.Price, 350);
    EXPECT_EQ(entry.PriceAnnotation, "(enhet)");
  }

  // A zero price list keeps its own prices, also the zeros.
  client_->PutPriceListDetails(12, Details("STANDARD KR 0 2025"));
  // The override of 350 for list 12 is still stored, yet the price is 0. The list is recognised by
  // its description, the one thing changed in the details.
  ASSERT_OK_AND_ASSIGN(priced, GetAssortmentForPriceListPO(state(), Order(), 12, 120));
  ASSERT_EQ(priced.size(), 1u);
  EXPECT_EQ(priced[0].Price, 0);
  EXPECT_EQ(priced[0].PriceAnnotation, "");

  // An unknown sort number gives an error of its own type, which a caller can test for without
  // comparing texts.
  const auto missing = GetAssortmentForPriceListPO(state(), Order(), 12, 999);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), "Sortnr 999 finnes ikke i prisliste 12");
  EXPECT_NE(missing.error().As<EmptyResult>(), nullptr);
}

TEST_F(PriceListsTest, AnswersTheStoredOrdersAssortmentsAsJson) {
  client_->PutPriceListDetails(12, Details("Gran 2025"));
  // Plays the store of orders with a single entry, "h-1", and fails for other ids.
  const OrderReader orders =
      [](std::string_view head_id) -> Result<purchaseorder::SDPurchaseOrder> {
    if (head_id == "h-1") return Order();
    return Errorf("not stored: %v", head_id);
  };
  const planner::ByteResult all =
      GetAssortmentsForPriceList_AssortmentJSON(state(), orders, "h-1", 12, 0);
  EXPECT_EQ(all.Failure, "");
  EXPECT_THAT(all.Bytes, HasSubstr(R"("assNum":110,"assName":"Gran sagtømmer","price":420)"));
  EXPECT_THAT(all.Bytes,
              HasSubstr(R"({"assNum":120,"assName":"Gran massevirke","priceAnnotation")"));

  // Same arguments as above, but this function answers with one object, the first assortment,
  // where the other gives both.
  const planner::ByteResult first =
      GetAssortmentForPriceList_AssortmentJSON(state(), orders, "h-1", 12, 0);
  EXPECT_TRUE(first.Bytes.starts_with(R"({"assNum":110,)")) << first.Bytes;

  // The reader's own text, "not stored: h-2", does not show in the failure.
  EXPECT_EQ(GetAssortmentForPriceList_AssortmentJSON(state(), orders, "h-2", 12, 0).Failure,
            ". mangler lokal IO");
}

TEST_F(PriceListsTest, WithoutSharedObjectsSavesFailAndPricesGoUnfiltered) {
  client_->PutPriceLists({Offer(7, "Gran")});
  client_->PutPriceListDetails(12, Details("Gran 2025"));
  // The fixture has already configured the collection, so it is taken out again here.
  WithSharedObjects(false);

  EXPECT_EQ(SaveDisabledPriceLists(state(), "[]").Failure, "Feil i konfig mangler SharedObjects");
  EXPECT_THAT(DisabledPriceLists(state()).Failure,
              HasSubstr("Feil ved lasting av deaktiverte prislister. bad config"));
  EXPECT_THAT(PriceListOverrideRows(state()), FailsWith("Feil ved lasting av egendefinerte"));
  // Filtering is asked for but the settings cannot be read: the list is shown unfiltered instead
  // of the call failing. Pricing below likewise falls back to the list's own 420.
  EXPECT_EQ(GetPriceLists(state(), 2024, 501, 777, true).Count(), 1u);
  ASSERT_OK_AND_ASSIGN(auto priced, GetAssortmentForPriceListPO(state(), Order(), 12, 110));
  EXPECT_EQ(priced.at(0).Price, 420);
}

// The settings reach the sync server with this installation's sync, and another installation of the
// organisation reads them and prices by them after its own.
TEST_F(PriceListsTest, AnotherInstallationReadsTheSettingsAfterSync) {
  const std::string disabled = R"([{"year":2024,"num":7}])";
  ASSERT_TRUE(SaveDisabledPriceLists(state(), disabled).Success);
  ASSERT_TRUE(SavePriceListOverride(state(), R"([{"num":12,"price":350}])").Success);
  ASSERT_OK(app_.Open(kShared)->TriggerSync({}));
  std::vector<pb::PBSlimFeature> pushed;
  for (const auto& [id, feature] : app_.sync().Rows(kShared)) pushed.push_back(feature);
  // One row per setting, however many entries its JSON text holds.
  ASSERT_EQ(pushed.size(), 2u);

  // This application has its own sync server, so the first one's rows must be put there before it
  // syncs.
  fixture::PlannerApp other;
  const auto other_client = std::make_shared<standin::InMemoryPlannerClient>();
  other.app().servers().PublishLayer(kShared, {{"_value"}});
  Install(other, other_client, true);
  const syncdbs::SyncClientDatabasePtr other_db = other.Open(kShared);
  // Nothing is stored here yet, so the values read after the sync must have come through it.
  EXPECT_EQ(DisabledPriceLists(other.state()).Bytes, "[]");
  other.sync().Put(kShared, pushed);
  ASSERT_OK(other_db->TriggerSync({}));

  EXPECT_EQ(DisabledPriceLists(other.state()).Bytes, disabled);
  other_client->PutPriceLists({Offer(7, "Gran"), Offer(8, "Furu")});
  const planner::PriceListResults lists = GetPriceLists(other.state(), 2024, 501, 777, true);
  ASSERT_EQ(lists.Count(), 1u);
  EXPECT_EQ(lists.Get(0).Num, 8);
  other_client->PutPriceListDetails(12, Details("Gran 2025"));
  ASSERT_OK_AND_ASSIGN(auto priced, GetAssortmentForPriceListPO(other.state(), Order(), 12, 110));
  EXPECT_EQ(priced.at(0).Price, 350);
  EXPECT_EQ(priced.at(0).PriceAnnotation, "(enhet)");
}

// A setting that has been through sync is changed again, by the installation that wrote it and by
// another one: each reads its own change back, and the change reaches the server.
TEST_F(PriceListsTest, ChangesASettingThatHasBeenSynced) {
  ASSERT_TRUE(SaveDisabledPriceLists(state(), R"([{"year":2024,"num":7}])").Success);
  ASSERT_OK(app_.Open(kShared)->TriggerSync({}));
  const std::string changed = R"([{"year":2024,"num":8}])";
  ASSERT_TRUE(SaveDisabledPriceLists(state(), changed).Success);
  EXPECT_EQ(DisabledPriceLists(state()).Bytes, changed);
  ASSERT_OK(app_.Open(kShared)->TriggerSync({}));
  std::vector<pb::PBSlimFeature> pushed;
  for (const auto& [id, feature] : app_.sync().Rows(kShared)) pushed.push_back(feature);
  // Saving again changes the stored row instead of adding one: two saves and two syncs leave a
  // single row on the server.
  ASSERT_EQ(pushed.size(), 1u);

  fixture::PlannerApp other;
  other.app().servers().PublishLayer(kShared, {{"_value"}});
  Install(other, std::make_shared<standin::InMemoryPlannerClient>(), true);
  const syncdbs::SyncClientDatabasePtr other_db = other.Open(kShared);
  other.sync().Put(kShared, pushed);
  ASSERT_OK(other_db->TriggerSync({}));
  // The count above says nothing of the content; this read shows that the server held the second
  // value, not the first.
  EXPECT_EQ(DisabledPriceLists(other.state()).Bytes, changed);
  const std::string again = R"([{"year":2025,"num":9}])";
  // Here a row received by sync is overwritten, not one that this installation wrote, and the new
  // value is read back without another sync.
  ASSERT_TRUE(SaveDisabledPriceLists(other.state(), again).Success);
  EXPECT_EQ(DisabledPriceLists(other.state()).Bytes, again);
  ASSERT_OK_AND_ASSIGN(const std::vector<PriceListRow> rows, DisabledPriceListRows(other.state()));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].num, 9);
}

}  // namespace
}  // namespace ovra::pricelists
