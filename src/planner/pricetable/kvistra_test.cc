/*
 * Checks formatting, number reading and summing by themselves, then runs addKvistraContractFields
 * on whole data maps, as that function builds on the other three. It edits the map it is given, so
 * a test fills a map, makes the call and reads the results from the same map. Entries that must be
 * left out are checked with count, because data[key] would add a missing key.
 */
#include "planner/pricetable/kvistra.h"

#include <gmock/gmock.h>

#include <cmath>

#include "base/value/json.h"

namespace ovra::planner {
namespace {

// Sets just the two fields that the tested functions read.
PriceListContractRow Row(int64_t volume, std::string price) {
  return {.Price = std::move(price), .Volume = volume};
}

// Halves such as 12.5 and 13.5 are exact in binary, so they show the tie rule itself: 12 and 14,
// where rounding up would give 13 and 14. With -999.4 the sign must not be counted as a digit when
// grouping.
TEST(KvistraAmount, GroupsDigitsAndRoundsHalfToEven) {
  for (const auto& [amount, decimals, want] : std::vector<std::tuple<double, int, std::string>>{
           {999, 0, "999"},
           {1000, 0, "1 000"},
           {0.5, 0, "0"},
           {12.5, 0, "12"},
           {13.5, 0, "14"},
           {1234.5, 2, "1 234,50"},
           {1234567.891, 2, "1 234 567,89"},
           {-1234, 0, "-1 234"},
           {-999.4, 0, "-999"},
       }) {
    EXPECT_EQ(formatKvistraAmount(amount, decimals), want) << amount;
  }
}

TEST(KvistraNumbers, ReadNumbersAndTexts) {
  // "inf" can be parsed but is not finite, "12a" has a character left over, and a flag is not
  // taken as 1.
  const ValueMap map = {{"int", int64_t{4}}, {"double", 2.5}, {"text", " 250,5 "}, {"bad", "12a"},
                        {"null", nullptr},   {"inf", "inf"},  {"flag", true},      {"empty", ""}};
  EXPECT_EQ(contractNumber(map, "int"), 4.0);
  EXPECT_EQ(contractNumber(map, "double"), 2.5);
  EXPECT_EQ(contractNumber(map, "text"), 250.5);
  for (const char* key : {"bad", "null", "inf", "flag", "empty", "missing"}) {
    EXPECT_EQ(contractNumber(map, key), std::nullopt) << key;
  }
}

TEST(KvistraSummary, WeighsPricesByVolume) {
  // The last two rows have no positive volume, so their unreadable prices do no harm. 25050 and
  // 90000 make 115050, which over 400 is 287.625.
  const auto summary = estimatedPriceSummary(
      {Row(100, "250,5*"), Row(300, " 300 "), Row(0, "unreadable"), Row(-5, "*1")});
  ASSERT_TRUE(summary);
  EXPECT_DOUBLE_EQ(summary->totalValue, 100 * 250.5 + 300 * 300);
  EXPECT_DOUBLE_EQ(summary->averagePrice, (100 * 250.5 + 300 * 300) / 400);
  // An asterisk in front is not taken off, so the price is no number and the estimate is void.
  EXPECT_FALSE(estimatedPriceSummary({Row(10, "*250")}));
  EXPECT_FALSE(estimatedPriceSummary({Row(10, "-1")}));
  EXPECT_FALSE(estimatedPriceSummary({Row(0, "100")}));
  EXPECT_EQ(asterixTextForPriceTable({Row(1, "100"), Row(1, "413*")}),
            "* Basispris ut fra pristabell. ");
  EXPECT_EQ(asterixTextForPriceTable({Row(1, "100")}), "");
}

// The contract's map is written as JSON, which holds no infinity or NaN: a price read as one, or
// sums beyond the range of a double, make no estimate rather than a map that cannot be written.
TEST(KvistraFields, LeaveOutEstimatesThatAreNotFinite) {
  // These parse as numbers, so it is the check for a finite value that turns them down.
  for (const char* price : {"inf", "-inf", "nan", "Infinity"}) {
    EXPECT_FALSE(estimatedPriceSummary({Row(10, price)})) << price;
  }
  // 10 times 1e308 is already beyond the largest double, about 1.8e308.
  EXPECT_FALSE(estimatedPriceSummary({Row(10, "1e308"), Row(10, "1e308")}));

  struct Case {
    const char* name;
    ValueMap data;
    std::vector<PriceListContractRow> rows;
  };
  // The first two cases stop at the summary, so no income is written. The third overflows in a
  // product, 1e306 times 1000, and the fourth in a sum, as 1.7e308 fits once but not twice.
  const std::vector<Case> cases = {
      {"price", {{"_estimatedCostModelVersion", 2.0}}, {Row(10, "inf*")}},
      {"income", {}, {Row(int64_t{1} << 62, "1e300")}},
      {"measuring fee",
       {{"_estimatedCostModelVersion", 2.0},
        {"estimatedMeasuringFeePerCubicMeter", 1e306},
        {"head", ValueMap{{"ForestryFundPercentage", 10.0}}}},
       {Row(1000, "300")}},
      {"lump sums",
       {{"_estimatedCostModelVersion", 2.0},
        {"estimatedRiggingCost", 1.7e308},
        {"otherEstimatedCosts", 1.7e308}},
       {Row(1000, "300")}},
  };
  // Taken by value, since the call writes into the map and cases is const.
  for (Case c : cases) {
    addKvistraContractFields(c.data, c.rows);
    // A streamed message is evaluated only when the check fails, so error() is not called on a
    // good result.
    EXPECT_TRUE(ToJson(c.data).has_value()) << c.name << ": " << ToJson(c.data).error().text();
    for (const auto& [key, value] : c.data) {
      if (const double* number = value.IfDouble()) {
        EXPECT_TRUE(std::isfinite(*number)) << c.name << ": " << key;
      }
    }
  }
}

TEST(KvistraFields, OlderModelShowsPriceBasisAndIncome) {
  ValueMap data = {
      {"contractPriceBasis", "fast pris"},
      {"head", ValueMap{{"OperationCost", 95.0}}},
      {"additionalFields",
       ValueMap{{"productionResponsible", " Kjøper "}, {"estimatedRelayingCost", "12,5"}}},
  };
  // The row with the empty price has no volume and is passed over. The others make 30000 and
  // 20000, so 50000 over 200, an average of 250.
  addKvistraContractFields(data, {Row(100, "300"), Row(100, "200*"), Row(0, "")});
  EXPECT_EQ(data["buyerPerformsHarvesting"], Value(true));
  EXPECT_EQ(data["timberPurchaseOnly"], Value(false));
  EXPECT_EQ(data["productionResponsible"], Value(" Kjøper "));  // Copied up.
  EXPECT_EQ(data["contractUsesFixedPrice"], Value(false));      // Case counts.
  EXPECT_EQ(data["contractUsesCurrentPriceList"], Value(false));
  EXPECT_EQ(data["operationCost_formatted"], Value("95"));
  EXPECT_EQ(data["estimatedRelayingCost"], Value(12.5));
  // The text is rounded to even while the number beside it keeps its decimals.
  EXPECT_EQ(data["estimatedRelayingCost_formatted"], Value("12"));
  // In the older model a cost that is not given gets no text; the newer one would write 0.
  EXPECT_EQ(data.count("otherEstimatedCosts_formatted"), 0u);
  EXPECT_EQ(data["estimatedTotalIncome"], Value(50000.0));
  EXPECT_EQ(data["estimatedAveragePrice_formatted"], Value("250,00"));
  EXPECT_EQ(data["estimatedTotalIncome_formatted"], Value("50 000"));
  EXPECT_EQ(data["priceListTotalSum_formatted"], Value("200"));
  EXPECT_EQ(data.count("hasEstimatedCostSummary"), 0u);
}

TEST(KvistraFields, NewerModelEstimatesCostsAndNet) {
  ValueMap data = {
      {"_estimatedCostModelVersion", 2.0},
      {"contractPriceBasis", "Fast pris"},
      {"estimatedRiggingCost", -5.0},  // Negative: 0, whatever the additional fields say.
      {"head", ValueMap{{"OperationCost", 100.0}, {"ForestryFundPercentage", 10.0}}},
      {"additionalFields", ValueMap{{"estimatedMeasuringFeePerCubicMeter", 5.0},
                                    {"estimatedRelayingCost", 20.0},
                                    {"estimatedRiggingCost", 1000.0},
                                    {"otherEstimatedCosts", "500"}}},
  };
  // 5, 20 and 100 on a volume of 1000 make 125000, and the lump sum of 500 brings the costs to
  // 125500. Taken from an income of 300000, that leaves 174500.
  addKvistraContractFields(data, {Row(1000, "300")});
  EXPECT_EQ(data["contractUsesFixedPrice"], Value(true));
  EXPECT_EQ(data["hasEstimatedCostSummary"], Value(true));
  EXPECT_EQ(data["estimatedRiggingCost"], Value(0.0));
  EXPECT_EQ(data["estimatedSignageCost"], Value(0.0));
  EXPECT_EQ(data["estimatedSignageCost_formatted"], Value("0"));
  EXPECT_EQ(data["estimatedMeasuringFeeTotal"], Value(5000.0));
  EXPECT_EQ(data["estimatedRelayingCostTotal"], Value(20000.0));
  EXPECT_EQ(data["estimatedOperationCostTotal"], Value(100000.0));
  EXPECT_EQ(data["estimatedTotalCosts"], Value(125500.0));
  EXPECT_EQ(data["estimatedNetBeforeForestryFund"], Value(174500.0));
  // 10 percent of the income of 300000, not of the 174500 left after costs.
  EXPECT_EQ(data["estimatedForestryFundAmount"], Value(30000.0));
  EXPECT_EQ(data["estimatedNetAfterForestryFund"], Value(144500.0));
  EXPECT_EQ(data["estimatedNetAfterForestryFund_formatted"], Value("144 500"));
  EXPECT_EQ(data["otherEstimatedCosts_formatted"], Value("500"));
  EXPECT_EQ(data["operationCost_formatted"], Value("100"));

  // The forest owner harvests: costs are left out but the measuring fee, and without the
  // forestry-fund share there is no net after it.
  data = {{"productionResponsible", " skogeier "},
          {"_estimatedCostModelVersion", "2"},
          {"head", ValueMap{{"OperationCost", 100.0}}},
          {"additionalFields",
           ValueMap{{"estimatedMeasuringFeePerCubicMeter", 5.0}, {"estimatedRelayingCost", 20.0}}}};
  // The version is a text this time, and the responsible party is in lower case with a blank in
  // front; both are still recognised.
  addKvistraContractFields(data, {Row(1000, "300")});
  EXPECT_EQ(data["timberPurchaseOnly"], Value(true));
  EXPECT_EQ(data["additionalFields"].Get("productionResponsible_Skogeier"), Value(true));
  EXPECT_EQ(data["operatingCostsExcluded"], Value(true));
  // The 20 among the additional fields is not copied up but replaced by 0, so the total costs are
  // 5 times 1000 alone.
  EXPECT_EQ(data["estimatedRelayingCost"], Value(0.0));
  EXPECT_EQ(data["estimatedTotalCosts"], Value(5000.0));
  EXPECT_EQ(data.count("estimatedForestryFundAmount"), 0u);
  EXPECT_EQ(data.count("estimatedNetAfterForestryFund"), 0u);

  // Without a row of positive volume nothing of the estimate is set.
  data = {{"_estimatedCostModelVersion", 2.0}};
  // The function returns before it reads the costs, so not even their zeros are written.
  addKvistraContractFields(data, {Row(0, "300")});
  EXPECT_EQ(data.count("priceListTotalSum_formatted"), 0u);
  EXPECT_EQ(data.count("hasEstimatedCostSummary"), 0u);
  EXPECT_EQ(data.count("estimatedSignageCost"), 0u);
}

}  // namespace
}  // namespace ovra::planner
