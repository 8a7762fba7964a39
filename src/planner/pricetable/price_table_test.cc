/*
 * Tests the price table against an in-memory trade client, and the harvest areas against a
 * collection opened in a test app. PriceTableTest installs the client in the planner state and
 * builds a standard order that the tests alter one field at a time. HarvestAreasTest writes
 * polygons under different heads and reads each head back through featuresArray. Expected rows are
 * addressed by index, so the tests also depend on the sort by assortment number.
 */
#include "planner/pricetable/price_table.h"

#include <gmock/gmock.h>

#include <limits>

#include "org/companies/registry.h"
#include "planner/pricetable/pricetable_test.h"
#include "testing/app/layers.h"
#include "testing/check/check.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::planner {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kAreas[] = "UMHogstGeom";

// All sorts share one name. The names expected in the rows, such as "Sort 110", come from the
// order's lines and not from the price list.
rireroro::SDPriceListSort Sort(int64_t num, double price) {
  rireroro::SDPriceListSort sort;
  sort.Sortnr = num;
  sort.SortNavn = "Sort";
  sort.Pris = price;
  return sort;
}

// The constructor puts price lists 12 and 13 in the client, and Order() refers to them by number.
// A test that needs buyers must add them itself.
class PriceTableTest : public ::testing::Test {
 protected:
  PriceTableTest() {
    app_.Update([&](PlannerState& state) { state.sdClient = client_; });
    rireroro::SDPriceListDetails main_entries;
    main_entries.Description = "Gran 2024";
    main_entries.PriceListAssortments = {Sort(110, 350)};
    client_->PutPriceListDetails(12, main_entries);
    rireroro::SDPriceListDetails zero_list;
    zero_list.Description = "STANDARD KR 0";
    // 412.5 exercises both the rounding and the asterisk. The price of 0 checks that a zero is
    // shown, but without an asterisk.
    zero_list.PriceListAssortments = {Sort(120, 412.5), Sort(130, 0)};
    client_->PutPriceListDetails(13, zero_list);
  }

  // Three months of lines: an agreed price, a main-entry price, a price with the asterisk, an
  // unpriced assortment and a deleted line.
  static purchaseorder::SDPurchaseOrder Order() {
    // The lines are deliberately out of assortment order, so that an unsorted table would fail.
    purchaseorder::SDPurchaseOrder order;
    order.Head.ContractDate = "2024-03-01";
    order.Head.BuyerPartyVSYSNum = 501;
    order.Head.SellerPartyVSYSNum = 777;
    order.Head.DeliveryTypeNum = 2;
    order.Head.Products = {
        Line(300, "l-1", {{202405, 100}}),
        Line(120, "l-2", {{202407, 40}, {202407, 10}}, 13),
        Line(110, "l-3", {{202405, 30}, {202412, 20}}, 12),
        Line(130, "", {}, 13),
        Line(100, "l-5", {{202401, 5}}, 12),
    };
    // This line, 130, also has an empty id, so no additional field can belong to it.
    order.Head.Products[3].AssortmentName = "";
    // The deleted line is the only one that delivers in 202401. The "Jan. 24" column therefore
    // shows that deleted lines still contribute their months.
    order.Head.Products[4].Delete = true;
    // The empty agreed price of "l-2" must not count as a price: the line is expected to show
    // "413*" from list 13.
    order.AdditionalFields = {
        {"purchaseLineOfferPrice", ValueMap{{"l-1", 410.0}, {"l-2", ""}}},
        {"purchaseLineComments", ValueMap{{"l-3", "Levering vinter"}}},
    };
    // Forwarding comes first, so the lookup has to pass over it to reach "harvest-1", the id under
    // which the tests put buyers.
    rireroro::SDContractorOrder forwarding;
    forwarding.OrderID = "forward-1";
    forwarding.ServiceItemNum = rireroro::kServiceItemForwarding;
    rireroro::SDContractorOrder harvesting;
    harvesting.OrderID = "harvest-1";
    harvesting.ServiceItemNum = rireroro::kServiceItemHarvesting;
    order.ContractorOrders = {forwarding, harvesting};
    return order;
  }

  Result<std::vector<PriceListContractRow>> Table(const purchaseorder::SDPurchaseOrder& order,
                                                  bool lenient = false) {
    return createPriceListTableForPo(app_.env(), app_.state(), order, lenient);
  }

  fixture::PlannerApp app_;
  // The fixture keeps its own pointer to the client it installed, so a test can add answers and
  // count calls after the state has it.
  const std::shared_ptr<standin::InMemoryPlannerClient> client_ =
      std::make_shared<standin::InMemoryPlannerClient>();
};

TEST_F(PriceTableTest, RowsByAssortmentWithPricesMonthsCommentsAndBuyers) {
  client_->PutBuyersPerAssortment(
      "harvest-1", {{.AssNum = 110, .PriceList = 12, .Buyers = {"Sagbruk A", "Sagbruk B"}},
                    {.AssNum = 120, .PriceList = 99, .Buyers = {"Feil prisliste"}}});
  ASSERT_OK_AND_ASSIGN(const auto rows, Table(Order()));
  struct Want {
    int64_t ass;
    std::string name, price, price_list, comment, buyers;
    int64_t volume;
    std::vector<std::string> volumes;
  };
  // The deleted line is gone; the months are those of all lines, deleted ones too.
  const std::vector<Want> want = {
      {110,
       "Sort 110",
       "350",
       "12",
       "Levering vinter",
       "Sagbruk A, Sagbruk B",
       50,
       {"", "30", "", "20"}},
      {120, "Sort 120", "413*", "13", "", "", 50, {"", "", "50", ""}},
      {130, "ikke angitt", "0", "13", "", "", 0, {"", "", "", ""}},  // 0: no asterisk.
      {300, "Sort 300", "410", "Avtalt pris", "", "", 100, {"", "100", "", ""}},
  };
  ASSERT_EQ(rows.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const PriceListContractRow& row = rows[i];
    EXPECT_EQ(row.AssNum, want[i].ass);
    EXPECT_EQ(row.AssName, want[i].name);
    EXPECT_EQ(row.Price, want[i].price) << row.AssNum;
    EXPECT_EQ(row.PriceList, want[i].price_list) << row.AssNum;
    EXPECT_EQ(row.Comment, want[i].comment) << row.AssNum;
    EXPECT_EQ(row.Buyers, want[i].buyers) << row.AssNum;
    EXPECT_EQ(row.Volume, want[i].volume) << row.AssNum;
    std::vector<std::string> volumes;
    // Comparing the printed volumes tells an unplanned month, which is empty, from a planned
    // volume of 0.
    for (const PriceListMonth& month : row.Months) volumes.push_back(month.VolumeStr);
    EXPECT_EQ(volumes, want[i].volumes) << row.AssNum;
  }
  std::vector<std::string> names;
  // Any row would do here, as each carries the months of the whole order.
  for (const PriceListMonth& month : rows[0].Months) names.push_back(month.MonthName);
  EXPECT_THAT(names, ElementsAre("Jan. 24", "Mai 24", "Juli 24", "Des. 24"));
  EXPECT_EQ(rows[0].Months[1].Volume, 30);
  // One call serves all four rows.
  EXPECT_EQ(client_->Calls("GetBuyersPerAssortment"), 1);
}

// Covers a year below ten, months 13 and 0, which are outside the name table, and the printed form
// of agreed prices.
TEST_F(PriceTableTest, MonthNamesAndAgreedPrices) {
  rireroro::SDExtPurchaseLine line = Line(1, "l", {{200911, 7}});
  std::vector<std::string> names;
  for (const PriceListMonth& month : newPriceListMonths(line, {202405, 200911, 202413, 202400})) {
    names.push_back(month.MonthName);
  }
  EXPECT_THAT(names, ElementsAre("Mai 24", "Nov. 9", "13 24", "0 24"));

  purchaseorder::SDPurchaseOrder order;
  // A whole number prints without decimals, a fraction keeps them, and text is passed through
  // unchanged.
  for (const auto& [value, want] : std::vector<std::pair<Value, std::optional<std::string>>>{
           {410.0, "410"}, {410.5, "410.5"}, {"390", "390"}}) {
    order.AdditionalFields = {{"purchaseLineOfferPrice", ValueMap{{"l", value}}}};
    EXPECT_EQ(getOfferedPrice(line, order), want);
  }
  // The additional field is a plain string here instead of a map, so no entry can be found in it.
  order.AdditionalFields = {{"purchaseLineOfferPrice", "l"}};
  EXPECT_EQ(getOfferedPrice(line, order), std::nullopt);
  // The map does hold an entry under the empty key, which a line without an id must not pick up.
  line.LineID.reset();
  order.AdditionalFields = {{"purchaseLineOfferPrice", ValueMap{{"", 1.0}}}};
  EXPECT_EQ(getOfferedPrice(line, order), std::nullopt);
}

// The planner clears an agreed price or a comment by leaving null in its place: the line is then
// priced by its list, and has no comment.
TEST_F(PriceTableTest, AClearedAgreedPriceOrCommentIsNone) {
  purchaseorder::SDPurchaseOrder order = Order();
  order.AdditionalFields = {
      {"purchaseLineOfferPrice", ValueMap{{"l-1", 410.0}, {"l-3", Value()}}},
      {"purchaseLineComments", ValueMap{{"l-3", Value()}}},
  };
  EXPECT_EQ(getOfferedPrice(order.Head.Products[2], order), std::nullopt);
  ASSERT_OK_AND_ASSIGN(const auto rows, Table(order));
  ASSERT_EQ(rows[0].AssNum, 110);
  EXPECT_EQ(rows[0].Price, "350");
  EXPECT_EQ(rows[0].PriceList, "12");
  EXPECT_EQ(rows[0].Comment, "");
}

TEST_F(PriceTableTest, VolumesAtTheEndOfTheRangeDoNotOverflow) {
  // The trade system's volumes are outside input: a month's sum stops at the largest volume.
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  rireroro::SDExtPurchaseLine line;
  // Two entries share 202405, so their sum would overflow. 202406 has a single entry and shows
  // that the maximum itself is kept unchanged.
  for (const int64_t start : {202405, 202405, 202406}) {
    rireroro::SDExtDeliveryScheduleList entry;
    entry.PeriodStart = start;
    entry.Vol = kMost;
    line.DeliveryScheduleList.push_back(entry);
  }
  const std::vector<PriceListMonth> months = newPriceListMonths(line, {202405, 202406});
  ASSERT_EQ(months.size(), 2u);
  EXPECT_EQ(months[0].Volume, kMost);
  EXPECT_EQ(months[0].VolumeStr, std::to_string(kMost));
  EXPECT_EQ(months[1].Volume, kMost);
}

// Goes from errors that stop the table to failures that only empty a price, then switches
// organisation to show which checks depend on it.
TEST_F(PriceTableTest, FailuresOfTheTableAndOfItsLookups) {
  const bool vsys = companies::HasVsys(app_.state()->orgNum);
  // The errors expected below arise only for an organisation with the trade system, so this
  // precondition is asserted first.
  ASSERT_TRUE(vsys);
  purchaseorder::SDPurchaseOrder order = Order();
  order.Head.DeliveryTypeNum.reset();
  EXPECT_THAT(Table(order), FailsWith("ordren mangler vsysNum eller leveringstype"));
  // Lenient, the price lookups fail on the missing delivery type and only empty the prices.
  ASSERT_OK_AND_ASSIGN(auto rows, Table(order, true));
  EXPECT_EQ(rows[0].Price, "");
  // Row 3 is assortment 300, whose agreed price needs no list lookup and so survives the missing
  // delivery type.
  EXPECT_EQ(rows[3].Price, "410");
  EXPECT_EQ(rows[0].Buyers, "");  // No buyers were put: the failed lookup leaves none.

  order = Order();
  order.Head.Products.push_back(Line(140, "l-6", {}));
  EXPECT_THAT(Table(order), FailsWith("line missing price list num"));
  app_.Update([](PlannerState& state) { state.orgNum = companies::ContractorB().orgnum(); });
  ASSERT_FALSE(companies::HasVsys(app_.state()->orgNum));
  ASSERT_OK_AND_ASSIGN(rows, Table(order));
  // The sorted rows are 110, 120, 130, 140 and 300, so the new line is at index 3 and 300 stays
  // last.
  EXPECT_EQ(rows.back().AssNum, 300);
  EXPECT_EQ(rows[3].Price, "");  // 140 without a price list.
  EXPECT_EQ(rows[3].PriceList, "");

  // No lines: no rows and no error, even without a buyer.
  app_.Update([](PlannerState& state) { state.orgNum = companies::Ulvmark().orgnum(); });
  // Buyer, seller and delivery type are all unset, yet the table succeeds because they are checked
  // per line.
  purchaseorder::SDPurchaseOrder empty;
  ASSERT_OK_AND_ASSIGN(rows, Table(empty));
  EXPECT_THAT(rows, IsEmpty());
}

// A contractor order that the trade system has not numbered yet has no buyers to ask for.
TEST_F(PriceTableTest, AContractorOrderWithoutAnIdIsNotAskedForBuyers) {
  purchaseorder::SDPurchaseOrder order = Order();
  // Index 1 is the harvesting order. The forwarding order still has an id, but must not be asked
  // in its place.
  order.ContractorOrders[1].OrderID = "";
  ASSERT_OK_AND_ASSIGN(const auto rows, Table(order));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].Buyers, "");
  EXPECT_EQ(client_->Calls("GetBuyersPerAssortment"), 0);
}

// Opens the collection once per test. Each test then adds its own polygons, kept apart by head id.
class HarvestAreasTest : public ::testing::Test {
 protected:
  HarvestAreasTest() {
    app_.app().Open(kAreas, {{"_headId"},
                             {"hogstform"},
                             {"volumeGran"},
                             {"volumeFuru", "Integer"},
                             {"volumeLauv"},
                             {"environment_cleared_Boolean", "Integer"}});
    // Indexes the attribute that featuresArray filters on, before any polygon is stored.
    EXPECT_OK(app_.app().dbs().GetSyncDb(kAreas).value()->db().CreateAttributeIndexForFieldName(
        "_headId"));
  }
  // The head is written last and replaces any "_headId" in the given attributes. All polygons
  // share one rectangle, so only their attributes differ.
  void Put(std::string id, std::string head, ValueMap more) {
    more["_headId"] = std::move(head);
    app_.app().Put(kAreas, id, std::move(more),
                   fixture::Rectangle(fixture::kStandCorner, 100, 100));
  }
  HarvestAreas Areas(std::string_view head) {
    return featuresArray(app_.env(), app_.state(), head, "AVTALE", kAreas);
  }
  fixture::PlannerApp app_;
};

// Each head covers one title case: two forms, one repeated form, no form, and three forms with a
// repeat.
TEST_F(HarvestAreasTest, TitlesVolumesSeedTreesAndClearance) {
  Put("a", "h-1",
      {{"hogstform", "Flate"},
       {"volumeGran", "120"},
       {"volumeFuru", int64_t{30}},
       {"volumeLauv", "12.5"},
       {"environment_cleared_Boolean", int64_t{1}},
       {"_modified_Date", 1717243200.0}});
  Put("b", "h-1", {{"hogstform", "Tynning"}});
  Put("c", "h-2", {{"hogstform", "Foryngelseshogst"}});
  Put("d", "h-2", {{"hogstform", "Foryngelseshogst"}});
  Put("e", "h-3", {});
  // Three forms, named in the order they first appear; a clearance time beyond any calendar.
  Put("f", "h-4",
      {{"hogstform", "Tynning"},
       {"environment_cleared_Boolean", int64_t{1}},
       {"_modified_Date", 1e300}});
  Put("g", "h-4", {{"hogstform", "Flate"}});
  Put("h", "h-4", {{"hogstform", "Lukket hogst"}});
  Put("i", "h-4", {{"hogstform", "Tynning"}});

  const HarvestAreas first = Areas("h-1");
  EXPECT_EQ(first.title, "AVTALE - Sluttavvirkning/Tynning");
  ASSERT_EQ(first.features.size(), 2u);
  const auto& area = first.features[0];
  // 120 as text and 30 as an integer give 150. The text "12.5" is not a whole number and adds
  // nothing.
  EXPECT_EQ(area.Get("volumeTreslag"), Value(int64_t{150}));
  EXPECT_EQ(area.Get("showFrøtrær"), Value(true));
  // 1717243200 is noon UTC on 1 June 2024, so a device zone less than twelve hours from UTC gives
  // the same day.
  EXPECT_EQ(area.Get("miljoDate"), Value("01/06 2024"));
  // The stored attributes stay nested under "attributes", while the derived keys sit beside them
  // at the top level.
  EXPECT_EQ(area.Get("attributes").Get("hogstform"), Value("Flate"));
  // The key is left out for other forms, not set to false, and a missing key reads as null.
  EXPECT_TRUE(first.features[1].Get("showFrøtrær").IsNull());

  const HarvestAreas second = Areas("h-2");
  EXPECT_EQ(second.title, "AVTALE - Sluttavvirkning");
  for (const Value& entry : second.features) EXPECT_EQ(entry.Get("showFrøtrær"), Value(true));
  EXPECT_EQ(Areas("h-3").title, "AVTALE");
  const HarvestAreas third = Areas("h-4");
  EXPECT_EQ(third.title, "AVTALE - Tynning, Sluttavvirkning, Lukket hogst");
  ASSERT_EQ(third.features.size(), 4u);
  // For 1e300 seconds only the presence of some text is checked, not which date it shows.
  EXPECT_FALSE(third.features[0].Get("miljoDate").AsText().empty());
  // An unknown head is not a failure: the query finds no areas and the base title remains. The
  // unopened collection below gives an empty title instead.
  EXPECT_EQ(Areas("h-404").title, "AVTALE");

  const HarvestAreas none = featuresArray(app_.env(), app_.state(), "h-1", "AVTALE", "UMNone");
  EXPECT_EQ(none.title, "");
  EXPECT_THAT(none.features, IsEmpty());
}

}  // namespace
}  // namespace ovra::planner
