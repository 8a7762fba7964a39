// The tables of planting, plant sales and sowing, and the done-work lookup that all tables share.
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "documents/billing/cells.h"
#include "documents/billing/skogkultur.h"
#include "documents/cost/cost.h"

namespace ovra::billing {
namespace {

// The plant-line cells that the table shows for one row.
void AppendLine(std::vector<std::string>& cells, int64_t planted, double price, double work_price) {
  // The three cells go in the order count, plant price, work price, the same as the three headers
  // that GetPlantingSummaryTable writes for each plant line; change one and the other must follow.
  cells.push_back(Cell(planted));
  cells.push_back(Cell(price));
  cells.push_back(Cell(work_price));
}

void AddPlantingDoneWork(const OQPPlantingGeom& geom, const OQDoneWork& done,
                         PlantingPriceRow& row) {
  std::vector<std::string> labels;
  if (std::string first = plantRefTreeKindLabel(done.REFNR_PLANTS, done.TREE_KIND);
      !first.empty()) {
    labels.push_back(std::move(first));
  }
  appendPlantRefTreeKindLabel(labels, done.REFNR_PLANTS_2, done.TREE_KIND_2);
  appendPlantRefTreeKindLabel(labels, done.REFNR_PLANTS_3, done.TREE_KIND_3);
  appendPlantRefTreeKindLabel(labels, done.REFNR_PLANTS_4, done.TREE_KIND_4);
  row.Refnr = text::Join(labels, " / ");

  row.PlantedPlants1 = done.NUM_PLANTED;
  if (!done.TREE_KIND_2.empty()) {
    row.PlantedPlants2 = done.NUM_PLANTED_2;
    row.PricePerPlant2 = floatOrZero(geom.PLANT_PRICE_2_DECIMAL2);
    row.WorkPrice2 = floatWithFallback(geom.WORK_PRICE_2_DECIMAL2, geom.WORK_PRICE_DECIMAL2);
  }
  if (!done.TREE_KIND_3.empty()) {
    row.PlantedPlants3 = done.NUM_PLANTED_3;
    row.PricePerPlant3 = floatOrZero(geom.PLANT_PRICE_3_DECIMAL2);
    row.WorkPrice3 = floatWithFallback(geom.WORK_PRICE_3_DECIMAL2, geom.WORK_PRICE_DECIMAL2);
  }
  if (!done.TREE_KIND_4.empty()) {
    row.PlantedPlants4 = done.NUM_PLANTED_4;
    row.PricePerPlant4 = floatOrZero(geom.PLANT_PRICE_4_DECIMAL2);
    row.WorkPrice4 = floatWithFallback(geom.WORK_PRICE_4_DECIMAL2, geom.WORK_PRICE_DECIMAL2);
  }
  row.NumHours = done.getHours();
  // Replaces the planned area that the caller put in the row, also when the reported area is 0.
  row.Area = done.AREA;
  row.CarryHours = done.HOURS_CARRIED_PLANTS;
  // Comes last because the counts are read from the row, where a line without a tree kind is still
  // 0. Prices are passed as the stored texts, and the carry flag is the measure's, not the done
  // work's field of the same name. With 1000 and 200 plants, plant prices 3.5 and 2, work price 4
  // and 1.5 carrying hours at 500, the sum is 750 + 4800 + 3900 = 9450.
  row.Sum = cost::GetPlantingCost({
      .plant_prices = {geom.PLANT_PRICE_DECIMAL2, geom.PLANT_PRICE_2_DECIMAL2,
                       geom.PLANT_PRICE_3_DECIMAL2, geom.PLANT_PRICE_4_DECIMAL2},
      .price_model = geom.PRICE_MODEL,
      .carry_flag = geom.FORESTOWNER_COVERS_COST_FOR_300_M_BOOLEAN,
      .carry_hour_price = geom.HOUR_PRICE_TO_CARRY_PLANTS,
      .work_prices = {geom.WORK_PRICE_DECIMAL2, geom.WORK_PRICE_2_DECIMAL2,
                      geom.WORK_PRICE_3_DECIMAL2, geom.WORK_PRICE_4_DECIMAL2},
      .planted = {row.PlantedPlants1, row.PlantedPlants2, row.PlantedPlants3, row.PlantedPlants4},
      .hours = done.HOURS,
      .hours_decimal = done.HOURS_DECIMAL2,
      .hours_carried_plants = done.HOURS_CARRIED_PLANTS,
  });
}

// A plant sale's price: "," read as "."; a text that does not read is 0, without a word.
double PlantSalePrice(std::string_view text) {
  // "2,75" is read as 2.75. floatOrZero reads the planting prices in the same way but logs a text
  // it cannot read.
  const Result<double> price = text::ParseFiniteDouble(text::ReplaceAll(text, ",", "."));
  return price ? *price : 0;
}

}  // namespace

// Searches the list from the front on each call. The pointer leads into DoneWork, so it holds only
// until that vector is changed or destroyed.
const OQDoneWork* OQSkogkulturStructs::DoneWorkFor(std::string_view global_id) const {
  for (const OQDoneWork& done : DoneWork) {
    if (done.P_GLOBALID == global_id) return &done;
  }
  return nullptr;
}

// Builds one row for each planned measure, with or without reported work, and adds only the rows
// with reported work to the total.
std::vector<PlantingPriceRow> OQSkogkulturStructs::getPlantingPriceTableRows() const {
  std::vector<PlantingPriceRow> rows;
  PlantingPriceRow total;
  for (const OQPPlantingGeom& geom : Planting) {
    // The reference is good only until the next emplace_back, which may move the rows; it is not
    // used beyond its own pass of the loop.
    PlantingPriceRow& row = rows.emplace_back();
    row.Title = TitleWithStand(geom.GetStand(), geom.P_TITLE);
    row.Bonitet = geom.BONITET;
    row.Hoydelag = geom.HOYDELAG;
    // Each model other than cost::kTimespris, an empty one included, is shown as "Per plante".
    row.Model = geom.PRICE_MODEL == cost::kTimespris ? "Timespris" : "Per plante";
    row.PricePerPlant1 = floatOrZero(geom.PLANT_PRICE_DECIMAL2);
    row.WorkPrice = floatOrZero(geom.WORK_PRICE_DECIMAL2);
    row.CarryPrice = geom.HOUR_PRICE_TO_CARRY_PLANTS;
    row.Area = geom.AREA;
    const OQDoneWork* done = DoneWorkFor(geom.P_GLOBALID);
    // The row stays in the table with its planned prices and area but is kept out of the total.
    // With 10 decares done on one measure and 3 planned on another without work, the total area is
    // 10.
    if (done == nullptr) continue;
    AddPlantingDoneWork(geom, *done, row);
    // On overflow AddPlants returns 0, so the running total starts again from 0 at that row. The
    // four lines are added apart, so an overflow in one leaves the others intact.
    total.PlantedPlants1 = AddPlants(total.PlantedPlants1, row.PlantedPlants1);
    total.PlantedPlants2 = AddPlants(total.PlantedPlants2, row.PlantedPlants2);
    total.PlantedPlants3 = AddPlants(total.PlantedPlants3, row.PlantedPlants3);
    total.PlantedPlants4 = AddPlants(total.PlantedPlants4, row.PlantedPlants4);
    total.NumHours += row.NumHours;
    total.Area += row.Area;
    total.CarryHours += row.CarryHours;
    total.Sum += row.Sum;
  }
  // The total is added even when nothing is planned, which gives one row of empty cells. Its texts
  // and prices were never set, so those cells print empty.
  rows.push_back(total);
  return rows;
}

// Goes through the rows twice: first to learn which plant lines are in use, then to print. The
// columns must be settled before the first row is printed, since the headers and all rows need the
// same width.
model::TableStruct OQSkogkulturStructs::GetPlantingSummaryTable() const {
  const std::vector<PlantingPriceRow> rows = getPlantingPriceTableRows();
  bool has3 = false;
  bool has4 = false;
  for (const PlantingPriceRow& row : rows) {
    has3 |= row.PlantedPlants3 != 0;
    has4 |= row.PlantedPlants4 != 0;
  }
  const bool show3 = has3 || has4;

  model::TableStruct table;
  table.Headers = {"Tiltak",        "Bonitet",    "Refnr & treslag", "Høydelag",
                   "Areal (da)",    "Prismodell", "Ant. pl 1",       "Pris/pl 1",
                   "Arbeidspris 1", "Ant. pl 2",  "Pris/pl 2",       "Arbeidspris 2"};
  if (show3) table.Headers.insert(table.Headers.end(), {"Ant. pl 3", "Pris/pl 3", "Arbeidspris 3"});
  if (has4) table.Headers.insert(table.Headers.end(), {"Ant. pl 4", "Pris/pl 4", "Arbeidspris 4"});
  // The closing headers are added after the optional ones, in the same sequence as the cells are
  // pushed below.
  table.Headers.insert(table.Headers.end(),
                       {"Tot pl", "Arbeidstimer", "Timer bæring", "Pris/t bæring", "Sum"});

  for (const PlantingPriceRow& row : rows) {
    std::vector<std::string> cells = {row.Title,    row.Bonitet,    row.Refnr,
                                      row.Hoydelag, Cell(row.Area), row.Model};
    AppendLine(cells, row.PlantedPlants1, row.PricePerPlant1, row.WorkPrice);
    AppendLine(cells, row.PlantedPlants2, row.PricePerPlant2, row.WorkPrice2);
    if (show3) AppendLine(cells, row.PlantedPlants3, row.PricePerPlant3, row.WorkPrice3);
    if (has4) AppendLine(cells, row.PlantedPlants4, row.PricePerPlant4, row.WorkPrice4);
    // The lines are added in pairs, and a pair that overflows counts 0 while the other still
    // counts. For 1000 and 200 plants the cell is 1200.
    cells.push_back(Cell(AddPlants(AddPlants(row.PlantedPlants1, row.PlantedPlants2),
                                   AddPlants(row.PlantedPlants3, row.PlantedPlants4))));
    cells.push_back(Cell(row.NumHours));
    cells.push_back(Cell(row.CarryHours));
    cells.push_back(Cell(row.CarryPrice));
    cells.push_back(Cell(row.Sum));
    table.Rows.push_back({std::move(cells)});
  }
  return table;
}

// Sales have no done work to look up: each sale gives a row and counts in the total.
std::vector<plantesalgPriceTableRow> OQSkogkulturStructs::getPlantesalgPriceTableRows() const {
  std::vector<plantesalgPriceTableRow> rows;
  plantesalgPriceTableRow total;
  for (const OQPPlantesalgGeom& sale : Plantesalg) {
    plantesalgPriceTableRow& row = rows.emplace_back();
    row.Title = sale.P_TITLE;
    row.DeliveryPlace = sale.DELIVERY_PLACE;
    row.TreeKind = sale.TREE_KIND;
    row.PlantType = sale.PLANT_TYPE;
    row.NumPlants = sale.NUM_PLANTS;
    row.PlantPrice = PlantSalePrice(sale.PLANT_PRICE_DECIMAL2);
    // Uses the unrounded price, so the sum may differ from the printed price times the count.
    row.Sum = row.PlantPrice * static_cast<double>(sale.NUM_PLANTS);
    row.Comment = sale.COMMENT;
    total.NumPlants = AddPlants(total.NumPlants, row.NumPlants);
    total.Sum += row.Sum;
  }
  // Unlike planting and sowing, an empty list gives no total row, so the table then has headers
  // only.
  if (!rows.empty()) rows.push_back(total);
  return rows;
}

model::TableStruct OQSkogkulturStructs::GetPlantesalgSummaryTable() const {
  model::TableStruct table;
  table.Headers = {"Tiltak",       "Leveringssted", "Treslag", "Plantetype",
                   "Ant. planter", "Pris/plante",   "Sum",     "Kommentar"};
  for (const plantesalgPriceTableRow& row : getPlantesalgPriceTableRows()) {
    // In the total row the price was left at 0, so its cell is empty between the count and the
    // sum.
    table.Rows.push_back({{row.Title, row.DeliveryPlace, row.TreeKind, row.PlantType,
                           Cell(row.NumPlants), Cell(row.PlantPrice), Cell(row.Sum), row.Comment}});
  }
  return table;
}

// Only measures with reported work get a row. The lookup comes before emplace_back, so a skipped
// measure leaves no half-filled row behind.
std::vector<saaingPriceTableRow> OQSkogkulturStructs::getSaaingPriceTableRows() const {
  std::vector<saaingPriceTableRow> rows;
  saaingPriceTableRow total;
  for (const OQPSaaingGeom& geom : Saaing) {
    const OQDoneWork* done = DoneWorkFor(geom.P_GLOBALID);
    if (done == nullptr) continue;
    saaingPriceTableRow& row = rows.emplace_back();
    // An area of 0 in the report means the planned one: 0 reported and 4 planned gives 4. It must
    // be set before the sum, which is computed from row.Area.
    row.Area = done->AREA != 0 ? done->AREA : geom.AREA;
    row.Sum = cost::GetSaaingCost(geom.PRICE_MODEL, geom.PRICE, row.Area, done->HOURS,
                                  done->HOURS_DECIMAL2);
    row.Title = geom.P_TITLE;
    row.Bonitet = geom.BONITET;
    // Here Refnr holds the stand rather than a plant reference, and the title is printed without
    // the "B" prefix.
    row.Refnr = geom.GetStand();
    row.TreeKind = done->TREE_KIND;
    row.GramPerDaa = geom.GRAM_PER_DAA;
    // The model is shown as stored, while the planting rows map it to one of two fixed texts.
    row.Model = geom.PRICE_MODEL;
    row.Price = static_cast<double>(geom.PRICE);
    row.NumHours = done->getHours();
    total.Area += row.Area;
    total.NumHours += row.NumHours;
    total.Sum += row.Sum;
  }
  // Added even when no measure has reported work; the table then has this one row.
  rows.push_back(total);
  return rows;
}

model::TableStruct OQSkogkulturStructs::GetSaaingSummaryTable() const {
  model::TableStruct table;
  table.Headers = {"Tiltak",     "Bonitet", "Refnr & treslag", "Areal (da)", "Gram/daa",
                   "Prismodell", "Pris",    "Arbeidstimer",    "Sum"};
  for (const saaingPriceTableRow& row : getSaaingPriceTableRows()) {
    // JoinPresent leaves no stray space when the stand or the tree kind is missing; stand 7 with
    // "Furu" prints "7 Furu".
    table.Rows.push_back(
        {{row.Title, row.Bonitet, JoinPresent(row.Refnr, row.TreeKind, " "), Cell(row.Area),
          Cell(row.GramPerDaa), row.Model, Cell(row.Price), Cell(row.NumHours), Cell(row.Sum)}});
  }
  return table;
}

}  // namespace ovra::billing
