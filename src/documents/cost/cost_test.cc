/*
 * Checks the cost functions against tables of inputs with exact amounts, and then against random
 * texts. Parsing is tested first, next the area-priced measures through one shared table, then
 * ditch cleaning and planting. Amounts are compared as doubles without a tolerance, so a change in
 * the order of the arithmetic can fail a test. Where the log matters, a capture is opened just
 * before the calls it is to observe.
 */
#include "documents/cost/cost.h"

#include <cmath>
#include <random>

#include <gmock/gmock.h>

#include "testing/check/log_capture.h"

namespace ovra::cost {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(ParseFloat, DecimalTexts) {
  struct Case {
    std::string text;
    double value;
    bool warns;
  };
  // The last column parts a blank text, which is 0 in silence, from an unreadable one, which is 0
  // with a warning. "1e999" is too large and warns, while "1e-400" is too small to hold and
  // becomes 0 quietly.
  const Case cases[] = {
      {"12,5", 12.5, false}, {"12.5", 12.5, false}, {"+3", 3, false},     {"-1,5e2", -150, false},
      {"", 0, false},        {"   ", 0, false},     {" 12,5", 0, true},   {"1.234,5", 0, true},
      {"abc", 0, true},      {"inf", 0, true},      {"NaN", 0, true},     {"0x1p3", 0, true},
      {"1e999", 0, true},    {"12,5 ", 0, true},    {"1e-400", 0, false},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps one text's warning from failing the next case that expects
    // none.
    const fixture::LogCapture log;
    const double value = parseFloat(c.text);
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_FALSE(std::isnan(value));
    if (c.warns) {
      // The warning counts characters and size() counts bytes; the two agree because the texts in
      // the table are ASCII.
      EXPECT_THAT(log.Text(), HasSubstr(Sprintf("WARN Unable to parse float value: a text of %d "
                                                "characters",
                                                c.text.size())))
          << c.text;
    } else {
      EXPECT_THAT(log.Lines(), IsEmpty()) << c.text;
    }
  }
  {
    // What the user typed in place of hours may be anything, a name and a phone number too.
    const fixture::LogCapture log;
    EXPECT_EQ(getHours(3, "Ring Kari Nordmann 91234567"), 0);
    // The hours do not enter a price per decare, yet the trace still mentions them, by length
    // alone.
    GetMarkberedningCost("Per dekar", 250, 1.5, 2, "Kari Nordmann");
    EXPECT_THAT(log.Text(), HasSubstr("hours_decimal2 <13 characters>"));
    EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("Nordmann")));
    EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("91234567")));
  }
  EXPECT_EQ(parseFloatWithFallback("", "4"), 4);
  EXPECT_EQ(parseFloatWithFallback("x", "4"), 0);  // Not blank, so no fallback.
  EXPECT_EQ(getHours(3, "2,5"), 2.5);
  EXPECT_EQ(getHours(3, " "), 3);
}

using AreaCost = double (*)(std::string_view, int64_t, double, int64_t, std::string_view);

TEST(AreaPricedCosts, EveryPriceModel) {
  // The six functions share one signature, so a single table can be run against each of them.
  const AreaCost functions[] = {&GetForhandsryddingCost, &GetMarkberedningCost,
                                &GetUngskogpleieCost,    &GetSaaingCost,
                                &GetSkogskadeCost,       &GetSproytingCost};
  struct Case {
    std::string model;
    int64_t price;
    double area;
    int64_t hours;
    std::string hours_decimal;
    double cost;
  };
  // The first row is 250 * 12.5 = 3125. Matching is exact, so "per dekar" in lower case costs 0,
  // as does "Per meter", which these measures do not know.
  const Case cases[] = {
      {"Per dekar", 250, 12.5, 3, "", 3125}, {"Timespris", 600, 12.5, 3, "2,5", 1500},
      {"Timespris", 600, 12.5, 3, "", 1800}, {"Timespris", 600, 1, 3, "x", 0},
      {"per dekar", 250, 12.5, 3, "", 0},    {"", 250, 12.5, 3, "", 0},
      {"Per meter", 250, 12.5, 3, "", 0},    {"Per dekar", 0, 12.5, 3, "", 0},
  };
  for (const AreaCost function : functions) {
    for (const Case& c : cases) {
      EXPECT_EQ(function(c.model, c.price, c.area, c.hours, c.hours_decimal), c.cost) << c.model;
    }
  }
  // Opened after the loop, so it holds the lines of the one call below and nothing from the table.
  const fixture::LogCapture log;
  GetMarkberedningCost("per dekar", 250, 1.5, 2, "1,5");
  EXPECT_THAT(log.Lines(),
              ::testing::ElementsAre("DEBUG Getting markberedning cost or price_model per dekar, "
                                     "price 250, area 1.5, hours 2, hours_decimal2 <3 characters>",
                                     "DEBUG Unknown price model 'per dekar'"));
}

TEST(GrofterenskCost, ByMetreOrHour) {
  // 15 * 120 metres = 1800, and the hours are ignored; by the hour below, 500 * 1.5 = 750 and the
  // metres are ignored.
  EXPECT_EQ(GetGrofterenskCost("Per meter", 15, 120, 3, "2"), 1800);
  EXPECT_EQ(GetGrofterenskCost("Timespris", 500, 120, 3, "1,5"), 750);
  EXPECT_EQ(GetGrofterenskCost("Per dekar", 15, 120, 3, ""), 0);
}

TEST(PlantingCost, PriceModelsLinesAndCarrying) {
  struct Case {
    std::string name;
    PlantingCostInput input;
    double cost;
  };
  // Fields that a row leaves out keep their defaults. An empty price_model is not "Timespris", so
  // such a row is priced per plant.
  const Case cases[] = {
      {"by the hour, plants always count",
       {.plant_prices = {"3,5"},
        .price_model = "Timespris",
        .work_prices = {"400", "900"},
        .planted = {100, 0, 0, 0},
        .hours = 2},
       800 + 350},
      {"by the hour, decimal hours win",
       {.price_model = "Timespris", .work_prices = {"400"}, .hours = 2, .hours_decimal = "0,5"},
       200},
      {"per plant, line 2 falls back to line 1's work price",
       {.work_prices = {"4", ""}, .planted = {100, 50, 0, 0}},
       600},
      {"per plant, every line its own prices",
       {.plant_prices = {"1", "2", "3", "4"},
        .price_model = "Per plante",
        .work_prices = {"1", "1,5", " ", "2"},
        .planted = {10, 10, 10, 10}},
       (10 + 20 + 30 + 40) + (10 + 15 + 10 + 20)},
      {"carrying charged only with the flag 1",
       {.carry_flag = 1, .carry_hour_price = 500, .hours_carried_plants = 1.5},
       750},
      {"flag 0", {.carry_flag = 0, .carry_hour_price = 500, .hours_carried_plants = 1.5}, 0},
      {"flag 2", {.carry_flag = 2, .carry_hour_price = 500, .hours_carried_plants = 1.5}, 0},
      {"bad texts count as 0",
       {.plant_prices = {"x"}, .work_prices = {"4,0,0"}, .planted = {10, 0, 0, 0}},
       0},
  };
  for (const Case& c : cases) EXPECT_EQ(GetPlantingCost(c.input), c.cost) << c.name;
}

// Carrying is added last to the sum of work and plants, as binary doubles.
TEST(PlantingCost, OrderOfAdditions) {
  // One plant and a carrying price of 1 pass 0.1, 0.2 and 0.3 through unchanged, and none of them
  // is exact in binary.
  const PlantingCostInput input{.plant_prices = {"0,1"},
                                .carry_flag = 1,
                                .carry_hour_price = 1,
                                .work_prices = {"0,2"},
                                .planted = {1, 0, 0, 0},
                                .hours_carried_plants = 0.3};
  EXPECT_EQ(GetPlantingCost(input), 0.3 + (0.2 + 0.1));
  // Shows that these values do tell the two orders apart: one sum is 0.6000000000000001, the other
  // 0.6.
  EXPECT_NE(GetPlantingCost(input), (0.3 + 0.2) + 0.1);
}

}  // namespace
}  // namespace ovra::cost

namespace ovra::cost {
namespace {

// Texts made of the characters of numbers and a few others read as finite numbers or 0.
TEST(ParseFloat, RandomTextsNeverGiveNaNOrInfinity) {
  // The fixed seed gives the same texts in every run, so a failure can be repeated.
  std::mt19937 random(7);
  // The letters allow "inf", "nan" and hexadecimal forms such as "0x1p3" to turn up among the
  // texts.
  constexpr std::string_view kAlphabet = "0123456789.,+-eEinfaxp x\t";
  const fixture::LogCapture log;  // Keeps the warnings out of the output.
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 0 to 11, so the empty text is covered too.
    std::string text(random() % 12, ' ');
    for (char& c : text) c = kAlphabet[random() % kAlphabet.size()];
    const double value = parseFloat(text);
    ASSERT_TRUE(std::isfinite(value)) << text;
    const double cost = GetPlantingCost(
        {.plant_prices = {text, text, text, text}, .work_prices = {text}, .planted = {1, 2, 3, 4}});
    ASSERT_TRUE(std::isfinite(cost)) << text;
  }
}

}  // namespace
}  // namespace ovra::cost
