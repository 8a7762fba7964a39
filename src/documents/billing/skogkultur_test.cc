/*
 * Checks the billing tables from JSON orders to printed cells. Most tests parse an order with
 * Order, build a table and compare its rows as texts through RowsOf, which also checks their
 * width. Some change the parsed order first, and those about warnings hold a LogCapture while the
 * table is built. The expected sums are worked out by hand from the numbers in the JSON, so a
 * change to a fixture means new sums in the tests that use it.
 */
#include "documents/billing/skogkultur.h"

#include <gmock/gmock.h>

#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::billing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Cells = std::vector<std::string>;

// The result is taken without a check, so the text must be valid JSON for this record; lists that
// are left out stay empty.
OQSkogkulturStructs Order(std::string_view json) {
  return ParseJson<OQSkogkulturStructs>(json).value();
}

// Compares the width of each row with the headers on the way, so a column added to only one of
// them fails in each test that comes through here.
std::vector<Cells> RowsOf(const model::TableStruct& table) {
  std::vector<Cells> rows;
  for (const model::TableStructRow& row : table.Rows) {
    EXPECT_EQ(row.Cells.size(), table.Headers.size());
    rows.push_back(row.Cells);
  }
  return rows;
}

// Line 2 falls back to line 1's work price; the carrying is charged by the measure's flag.
constexpr char kPlanting[] = R"({
  "Planting": [
    {"_globalId": "p1", "_title": "Planting 1", "bestand_str": "12", "bonitet": "14",
     "hoydelag": "2", "price_model": "Per plante", "plant_price_Decimal2": "3,5",
     "plant_price_2_Decimal2": "2", "work_price_Decimal2": "4", "work_price_2_Decimal2": "",
     "area": 10.5, "hour_price_to_carry_plants": 500,
     "forestowner_covers_cost_for_300_m_Boolean": 1},
    {"_globalId": "p2", "_title": "Planting 2", "price_model": "Timespris",
     "work_price_Decimal2": "450", "area": 3}
  ],
  "DoneWork": [
    {"_globalId": "p1", "area": 10, "num_planted": 1000, "refnr_plants": " R1 ",
     "tree_kind": "Gran", "num_planted_2": 200, "tree_kind_2": "Furu", "refnr_plants_2": "",
     "refnr_plants_3": "R3", "tree_kind_3": " ", "hours": 5, "hours_carried_plants": 1.5,
     "forestowner_covers_cost_for_300_m_Boolean": 0}
  ]
})";

// One measure has done work and the other none, which shows both kinds of row and what the total
// leaves out.
TEST(PlantingTable, SeventeenColumnsCellByCell) {
  const model::TableStruct table = Order(kPlanting).GetPlantingSummaryTable();
  EXPECT_THAT(table.Headers,
              ElementsAre("Tiltak", "Bonitet", "Refnr & treslag", "Høydelag", "Areal (da)",
                          "Prismodell", "Ant. pl 1", "Pris/pl 1", "Arbeidspris 1", "Ant. pl 2",
                          "Pris/pl 2", "Arbeidspris 2", "Tot pl", "Arbeidstimer", "Timer bæring",
                          "Pris/t bæring", "Sum"));
  // Sum: carrying 500 × 1.5 + (work 1200 × 4 + plants 1000 × 3.5 + 200 × 2).
  EXPECT_THAT(RowsOf(table),
              ElementsAre(Cells{"B12 Planting 1", "14", "R1 Gran / Furu", "2", "10.00",
                                "Per plante", "1000", "3.50", "4.00", "200", "2.00", "4.00", "1200",
                                "5.00", "1.50", "500", "9450.00"},
                          Cells{"B0 Planting 2", "", "", "", "3.00", "Timespris", "", "", "450.00",
                                "", "", "", "", "", "", "", ""},
                          Cells{"", "", "", "", "10.00", "", "1000", "", "", "200", "", "", "1200",
                                "5.00", "1.50", "", "9450.00"}));
}

TEST(PlantingTable, LinesThreeAndFourOnlyWhenPlanted) {
  OQSkogkulturStructs order = Order(kPlanting);
  order.DoneWork[0].TREE_KIND_3 = "Bjørk";
  order.DoneWork[0].NUM_PLANTED_3 = 10;
  order.Planting[0].PLANT_PRICE_3_DECIMAL2 = "1";
  EXPECT_EQ(order.GetPlantingSummaryTable().Headers.size(), 20);
  const Cells first = order.GetPlantingSummaryTable().Rows[0].Cells;
  EXPECT_THAT(Cells(first.begin() + 12, first.begin() + 15), ElementsAre("10", "1.00", "4.00"));
  EXPECT_EQ(first[2], "R1 Gran / Furu / R3 Bjørk");
  EXPECT_EQ(first.back(), "9500.00");  // 750 + (1210 × 4 + (3500 + 400 + 10)).

  // The count of 10 stays in NUM_PLANTED_3 on purpose: without a tree kind it must not be shown or
  // priced.
  order.DoneWork[0].TREE_KIND_3 = "";
  order.DoneWork[0].TREE_KIND_4 = "Lerk";
  order.DoneWork[0].NUM_PLANTED_4 = 5;
  const model::TableStruct table = order.GetPlantingSummaryTable();
  ASSERT_EQ(table.Headers.size(), 23);
  EXPECT_EQ(table.Headers[15], "Ant. pl 4");
  const Cells row = table.Rows[0].Cells;
  EXPECT_THAT(Cells(row.begin() + 12, row.begin() + 18), ElementsAre("", "", "", "5", "", "4.00"));
  // The total row has the same layout as the others, so the same index holds its count.
  EXPECT_EQ(table.Rows.back().Cells[15], "5");
}

// Counts are stored numbers of any size; a sum beyond 64 bits counts 0 and is logged.
TEST(PlantingTable, ASumOfPlantCountsThatOverflowsCountsZero) {
  // Set up before the tables are built, so that it catches their warnings.
  const fixture::LogCapture log;
  OQSkogkulturStructs order = Order(kPlanting);
  order.DoneWork[0].NUM_PLANTED = INT64_MAX;
  // Both measures now report the largest count, so adding the second to the total must overflow.
  // Copying an element of the vector into itself is allowed by push_back.
  order.DoneWork.push_back(order.DoneWork[0]);
  // The copy needs the second measure's id; DoneWorkFor takes the first match, so under "p1" it
  // would not be found.
  order.DoneWork.back().P_GLOBALID = "p2";
  const Cells total = order.GetPlantingSummaryTable().Rows.back().Cells;
  EXPECT_EQ(total[6], "");
  EXPECT_EQ(total[9], "400");
  EXPECT_EQ(total[12], "400");
  EXPECT_THAT(log.Text(), HasSubstr("A plant count sum overflows 64 bits, using 0"));

  // The sales add up through the same function: the largest count and one more overflow.
  const model::TableStruct sales = Order(R"({"Plantesalg": [
      {"_title": "a", "num_plants": 9223372036854775807}, {"_title": "b", "num_plants": 1}]})")
                                       .GetPlantesalgSummaryTable();
  EXPECT_EQ(sales.Rows.back().Cells[4], "");
}

// A price field holds whatever was typed there; the warning gives its length alone.
TEST(PlantingTable, AnUnreadablePriceIsLoggedByItsLength) {
  // Must be alive while the table is built, as the price is read and the warning written there.
  const fixture::LogCapture log;
  OQSkogkulturStructs order = Order(kPlanting);
  order.Planting[0].PLANT_PRICE_DECIMAL2 = "Ola 912 34 567";
  const Cells row = order.GetPlantingSummaryTable().Rows.front().Cells;
  // An unreadable price counts as 0 and so gives an empty cell; the rest of the row is still
  // built.
  EXPECT_EQ(row[7], "");
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to parse <14 characters>"));
  // The typed text may hold personal details, so no part of it may reach the log.
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("Ola")));
}

TEST(PlantingTable, EmptyListHasOneEmptyTotalRow) {
  EXPECT_THAT(RowsOf(Order("{}").GetPlantingSummaryTable()), ElementsAre(Cells(17, "")));
  EXPECT_THAT(RowsOf(Order("{}").GetForhandsryddingSummaryTable()), ElementsAre(Cells(8, "")));
  EXPECT_THAT(Order("{}").GetPlantesalgSummaryTable().Rows, IsEmpty());
  EXPECT_THAT(Order("{}").GetSproytingSummaryTable().Rows, IsEmpty());
  EXPECT_THAT(Order("{}").GetGjodslingSummaryTable().Rows, IsEmpty());
}

// The double nearest to 2.675 lies just below it and prints 2.67. The value 0.125 is held exactly,
// so it is a true tie and goes to the even digit, 0.12.
TEST(PlantesalgTable, PricesPrintHalfToEvenOfTheBinaryValue) {
  const fixture::LogCapture log;
  const model::TableStruct table = Order(R"({"Plantesalg": [
    {"_title": "Salg 1", "delivery_place": "Lager", "tree_kind": "Gran",
     "plant_type": "Plugg", "num_plants": 1000, "plant_price_Decimal2": "2,75", "comment": "ok"},
    {"_title": "Salg 2", "num_plants": 10, "plant_price_Decimal2": "abc"},
    {"_title": "Salg 3", "num_plants": 1, "plant_price_Decimal2": "2,675"},
    {"_title": "Salg 4", "num_plants": 1, "plant_price_Decimal2": "0.125"}]})")
                                       .GetPlantesalgSummaryTable();
  // The total price cell is empty, and the counts give 1000 + 10 + 1 + 1 = 1012. The sum adds the
  // unrounded 2750 + 2.675 + 0.125, while the printed cells would give 2752.79.
  EXPECT_THAT(
      RowsOf(table),
      ElementsAre(Cells{"Salg 1", "Lager", "Gran", "Plugg", "1000", "2.75", "2750.00", "ok"},
                  Cells{"Salg 2", "", "", "", "10", "", "", ""},
                  Cells{"Salg 3", "", "", "", "1", "2.67", "2.67", ""},
                  Cells{"Salg 4", "", "", "", "1", "0.12", "0.12", ""},
                  // 2752.8 exactly would print .80; the unrounded parts give .80 too.
                  Cells{"", "", "", "", "1012", "", "2752.80", ""}));
  // The price "abc" gave an empty cell without a warning, which is where sales differ from
  // planting.
  EXPECT_THAT(log.Lines(), IsEmpty());
}

// The first measure reports 0 decares and takes its planned 4, so the sum is 150 × 4 = 600. The
// second has no done work and must not appear.
TEST(SaaingTable, OnlyWithDoneWorkAndTheMeasuresAreaWhenNoneIsDone) {
  const model::TableStruct table = Order(R"({
    "Saaing": [
      {"_globalId": "s1", "_title": "Såing 1", "bestand": 7, "bonitet": "11", "area": 4,
       "price_model": "Per dekar", "price": 150, "gram_per_daa": 30},
      {"_globalId": "s2", "_title": "Såing 2", "area": 9, "price_model": "Per dekar", "price": 1}],
    "DoneWork": [{"_globalId": "s1", "area": 0, "tree_kind": "Furu", "hours": 2}]})")
                                       .GetSaaingSummaryTable();
  EXPECT_THAT(RowsOf(table), ElementsAre(Cells{"Såing 1", "11", "7 Furu", "4.00", "30", "Per dekar",
                                               "150.00", "2.00", "600.00"},
                                         Cells{"", "", "", "4.00", "", "", "", "2.00", "600.00"}));
}

// One order for the three tables that share AreaPriceRow, with a decimal hour text, an unreadable
// one, a price model in the wrong case and a measure without done work.
TEST(AreaTables, PreClearingSoilPreparationAndTending) {
  const fixture::LogCapture log;
  const OQSkogkulturStructs order = Order(R"({
    "Forhandsrydding": [
      {"_globalId": "f1", "_title": "Rydding", "bestand_str": "3", "bonitet": "17",
       "price_model": "Timespris", "price": 600, "area": 5},
      {"_globalId": "f2", "_title": "Rydding 2", "price_model": "per dekar", "price": 200,
       "area": 2},
      {"_globalId": "f3", "_title": "Rydding 3", "price_model": "Per dekar", "price": 200,
       "area": 2.5}],
    "Markberedning": [
      {"_globalId": "m1", "_title": "Flekk", "price_model": "Per dekar", "price": 95, "area": 8}],
    "Ungskogpleie": [
      {"_globalId": "u1", "_title": "Pleie", "bestand_str": "4", "tree_kind": "Gran",
       "price_model": "Per dekar", "price": 300, "area": 6}],
    "DoneWork": [
      {"_globalId": "f1", "area": 4.5, "refnr_plants": "R1", "refnr_plants_2": "R2",
       "hours": 3, "hours_Decimal2": "2,5"},
      {"_globalId": "f2", "area": 2, "refnr_plants_2": "R2", "hours": 1},
      {"_globalId": "m1", "area": 7.25, "hours_Decimal2": "bad"},
      {"_globalId": "u1", "area": 5.5, "refnr_plants": "R9"}]})");
  // The first row uses the 2.5 hours of the text, not the stored 3: 600 × 2.5 = 1500. The second
  // has an unknown model, shown as "Per dekar" but with no sum. The third has no done work, so its
  // 2.50 decares are not in the total of 4.5 + 2 = 6.50.
  EXPECT_THAT(
      RowsOf(order.GetForhandsryddingSummaryTable()),
      ElementsAre(
          Cells{"B3 Rydding", "17", "R1/R2", "4.50", "Timespris", "600.00", "2.50", "1500.00"},
          Cells{"B0 Rydding 2", "", "R2", "2.00", "Per dekar", "200.00", "1.00", ""},
          Cells{"B0 Rydding 3", "", "", "2.50", "Per dekar", "200.00", "", ""},
          Cells{"", "", "", "6.50", "", "", "3.50", "1500.00"}));
  // The hours "bad" print empty, but the price is per decare, so the sum still comes out as 95 ×
  // 7.25 = 688.75.
  EXPECT_THAT(RowsOf(order.GetMarkberedningSummaryTable()),
              ElementsAre(Cells{"B0 Flekk", "", "", "7.25", "Per dekar", "95.00", "", "688.75"},
                          Cells{"", "", "", "7.25", "", "", "", "688.75"}));
  const model::TableStruct tending = order.GetUngskogpleieSummaryTable();
  EXPECT_EQ(tending.Headers[2], "Refnr & treslag");
  // The sum uses the 5.5 decares done, not the 6 planned: 300 × 5.5 = 1650.
  EXPECT_THAT(RowsOf(tending), ElementsAre(Cells{"B4 Pleie", "", "R9 Gran", "5.50", "Per dekar",
                                                 "300.00", "", "1650.00"},
                                           Cells{"", "", "", "5.50", "", "", "", "1650.00"}));
  // What was typed for the hours is given by its length alone.
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to parse float value: a text of 3 characters"));
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("bad")));
  // The comparison of price models is case-sensitive, so "per dekar" is reported as unknown, at
  // debug level only.
  EXPECT_THAT(log.Text(), HasSubstr("DEBUG Unknown price model 'per dekar'"));
}

// Spraying prints a price or sum of 0 as "0", an area of 0 as "0.00", and hours and sums in a
// short form. The measure without done work is left out.
TEST(SproytingTable, PrintsItsOwnWay) {
  const model::TableStruct table = Order(R"({
    "Sproyting": [
      {"_globalId": "a", "_title": "Sprøyting 1", "price_model": "Timespris", "price": 1000000,
       "timing_relative_to_planting": "Før", "equipment_type": "Rygg", "execution_type": "Flate",
       "spray_target": "Gras", "number_of_sprayings": "2"},
      {"_globalId": "b", "_title": "Sprøyting 2", "price_model": "Per dekar", "price": 0},
      {"_globalId": "c", "_title": "Uten utført"}],
    "DoneWork": [{"_globalId": "a", "hours_Decimal2": "2,5"},
                 {"_globalId": "b", "area": 1.5, "hours": 1}]})")
                                       .GetSproytingSummaryTable();
  EXPECT_EQ(table.Headers.size(), 11);
  // The sum 1000000 × 2.5 prints as "2.5e+06", while the price, a whole number, keeps its digits.
  // The total adds the hours 2.5 + 1 = 3.5.
  EXPECT_THAT(
      RowsOf(table),
      ElementsAre(Cells{"Sprøyting 1", "Før", "Rygg", "Flate", "Gras", "2", "0.00", "Timespris",
                        "1000000", "2.5", "2.5e+06"},
                  Cells{"Sprøyting 2", "", "", "", "", "", "1.50", "Per dekar", "0", "1", "0"},
                  Cells{"SUM", "", "", "", "", "", "1.50", "", "", "3.5", "2.5e+06"}));
}

// Stored areas and prices may multiply or add up beyond what a double holds: such a cell is empty,
// as in the other tables, rather than "+Inf".
TEST(SproytingTable, ANumberBeyondADoubleGivesAnEmptyCell) {
  // A double ends near 1.8e308, so 1e308 × 10 becomes infinite, and so does the sum of the two
  // areas.
  const model::TableStruct table = Order(R"({
    "Sproyting": [{"_globalId": "a", "_title": "A", "price_model": "Per dekar", "price": 10},
                  {"_globalId": "b", "_title": "B", "price_model": "Per dekar", "price": 0}],
    "DoneWork": [{"_globalId": "a", "area": 1e308, "hours": 1},
                 {"_globalId": "b", "area": 1e308, "hours": 2}]})")
                                       .GetSproytingSummaryTable();
  // An ASSERT, because the lines below index the rows and must not run with fewer.
  ASSERT_EQ(table.Rows.size(), 3);
  EXPECT_EQ(table.Rows[0].Cells[10], "");
  // The price is 0, so this sum is a real 0, which must stay distinct from the empty cell of an
  // infinite one.
  EXPECT_EQ(table.Rows[1].Cells[10], "0");
  // The area and the sum of the total are both infinite and print empty, while the hours, 1 + 2,
  // are still shown.
  EXPECT_THAT(table.Rows[2].Cells, ElementsAre("SUM", "", "", "", "", "", "", "", "", "3", ""));
}

// The titles are out of order on purpose, so that sorting shows. The third measure has no done
// work, and the planting record serves the field lookup test further down.
constexpr char kFertilisation[] = R"({
  "Gjodsling": [
    {"_globalId": "b", "_title": "B", "_type": "gjødsling", "bestand": 5, "area": 3,
     "price_model": "Per dekar", "price": 100, "kg_per_daa": 40, "fertilizer_type": "NPK",
     "bonitet": "14", "markslag": "Barskog", "hoydelag": "3"},
    {"_globalId": "a", "_title": "A", "area": 4, "price_model": "x", "price": 100},
    {"_globalId": "c", "_title": "C", "area": 1, "price": 10}],
  "Planting": [{"_globalId": "p", "_type": "planting"}],
  "DoneWork": [{"_globalId": "b", "area": 2.5, "hours_Decimal2": "1,5"},
               {"_globalId": "a", "area": 0, "hours": 2}]
})";

// Covers both fertilisation outputs from one order, as they differ in sorting and in which
// measures they include.
TEST(GjodslingTables, SortedByTitleWithSumRowAndPerSubArea) {
  const OQSkogkulturStructs order = Order(kFertilisation);
  // A comes first though it is stored second, and C is left out for lack of done work. A reports 0
  // decares and takes its planned 4, so its sum is 100 × 4 = 400 even under the model "x".
  EXPECT_THAT(RowsOf(order.GetGjodslingSummaryTable()),
              ElementsAre(Cells{"A", "", "0", "4.00", "", "", "x", "100.00", "2.00", "400.00"},
                          Cells{"B", "14", "5", "2.50", "40", "NPK", "Per dekar", "100.00", "1.50",
                                "250.00"},
                          Cells{"SUM", "", "", "6.50", "", "", "", "", "3.50", "650.00"}));

  // These tables keep the stored order B, A, C and include the measure without done work.
  const std::vector<model::TableStruct> parts = order.GetGjodslingPerDelomradeTable();
  ASSERT_EQ(parts.size(), 3);
  EXPECT_THAT(parts[0].Headers, ElementsAre("Delområde: B", ""));
  // Planned and actual stand apart: 3 decares at 100 give 300.00, and the 2.5 done give 250.00
  // below the blank row.
  EXPECT_THAT(
      RowsOf(parts[0]),
      ElementsAre(Cells{"Egenskap", "Verdi"}, Cells{"Bestand", "5"}, Cells{"Høydelag", "3"},
                  Cells{"Bonitet", "14"}, Cells{"Markslag", "Barskog"}, Cells{"Areal (da)", "3.00"},
                  Cells{"Kg per daa", "40"}, Cells{"Gjødseltype", "NPK"},
                  Cells{"Prismodell", "Per dekar"}, Cells{"Pris per daa", "100"},
                  Cells{"Total pris", "300.00"}, Cells{"", ""}, Cells{"Utført areal (da)", "2.50"},
                  Cells{"Arbeidstimer", "1.50"}, Cells{"Faktisk sum", "250.00"}));
  // The blank row and the three rows on done work are missing, so 15 rows become 11 and the last
  // is the planned total, 1 × 10.
  EXPECT_EQ(parts[2].Rows.size(), 11);  // Without done work.
  EXPECT_EQ(parts[2].Rows.back().Cells[1], "10.00");
}

// Both lists have a record with "_type", so the answer shows which list is visited first:
// Gjodsling comes before Planting by name.
TEST(FindFirstGeomValueForField, ListsInTheOrderOfTheirNames) {
  EXPECT_EQ(Order(kFertilisation).FindFirstGeomValueForField("_type"), "gjødsling");
  OQSkogkulturStructs order = Order(kFertilisation);
  // With that list empty the search moves on to Planting.
  order.Gjodsling.clear();
  EXPECT_EQ(order.FindFirstGeomValueForField("_type"), "planting");
  // An unknown key gives the same empty text as an order without records, so the caller cannot
  // tell the two apart.
  EXPECT_EQ(order.FindFirstGeomValueForField("nothing"), "");
  EXPECT_EQ(Order("{}").FindFirstGeomValueForField("_type"), "");
}

}  // namespace
}  // namespace ovra::billing
