// The tables of pre-clearing, soil preparation, young-forest tending, spraying and fertilisation,
// and the search for a field's first value.
#include <algorithm>
#include <cmath>

#include "base/format/format.h"
#include "base/value/json_util.h"
#include "documents/billing/cells.h"
#include "documents/billing/skogkultur.h"
#include "documents/cost/cost.h"

namespace ovra::billing {
namespace {

using AreaCost = double (*)(std::string_view, int64_t, double, int64_t, std::string_view);

// Gives one row for each measure, in the order of the list, and a total row at the end, even when
// the list is empty. A measure without done work keeps its planned area and price but does not
// count in the total: with 10 da done and 5 da not done, the rows show 10 and 5 and the total 10.
template <class Geom>
std::vector<AreaPriceRow> AreaPriceRows(const OQSkogkulturStructs& order,
                                        const std::vector<Geom>& measures, AreaCost cost) {
  std::vector<AreaPriceRow> rows;
  AreaPriceRow total;
  for (const Geom& geom : measures) {
    // The reference holds only until the vector grows, so it must not outlive this turn of the
    // loop.
    AreaPriceRow& row = rows.emplace_back();
    row.Title = TitleWithStand(geom.GetStand(), geom.P_TITLE);
    row.Bonitet = geom.BONITET;
    row.Model = geom.PRICE_MODEL == cost::kTimespris ? "Timespris" : "Per dekar";
    row.Price = static_cast<double>(geom.PRICE);
    row.Area = geom.AREA;
    // Tested at compile time, so that a measure type without this field still builds; its rows
    // keep the default.
    if constexpr (requires { geom.TREE_KIND; }) row.TreeKind = geom.TREE_KIND;
    const OQDoneWork* done = order.DoneWorkFor(geom.P_GLOBALID);
    if (done == nullptr) continue;
    // From here the reported work replaces the plan: the area is overwritten, while title, model
    // and price stay the measure's.
    row.Refnr = JoinPresent(done->REFNR_PLANTS, done->REFNR_PLANTS_2, "/");
    row.NumHours = done->getHours();
    row.Area = done->AREA;
    // The cost function takes the two hour fields as they were reported, not the result of
    // getHours() that the row shows.
    row.Sum = cost(geom.PRICE_MODEL, geom.PRICE, done->AREA, done->HOURS, done->HOURS_DECIMAL2);
    total.NumHours += row.NumHours;
    total.Sum += row.Sum;
    total.Area += row.Area;
  }
  rows.push_back(total);
  return rows;
}

// With the tree kind, the third column of young-forest tending joins it to the reference.
model::TableStruct AreaPriceTable(const std::vector<AreaPriceRow>& rows, bool with_tree_kind) {
  // The cells must follow the order of the headers, as nothing but position ties them together.
  // The total is the last of the rows and is printed like the others.
  model::TableStruct table;
  table.Headers = {"Tiltak",       "Bonitet",    with_tree_kind ? "Refnr & treslag" : "Refnr",
                   "Areal (da)",   "Prismodell", "Pris",
                   "Arbeidstimer", "Sum"};
  for (const AreaPriceRow& row : rows) {
    table.Rows.push_back(
        {{row.Title, row.Bonitet,
          with_tree_kind ? JoinPresent(row.Refnr, row.TreeKind, " ") : row.Refnr, Cell(row.Area),
          row.Model, Cell(row.Price), Cell(row.NumHours), Cell(row.Sum)}});
  }
  return table;
}

// The first list element that is an object holding the field as a non-empty text.
std::string FirstTextIn(const ValueList& list, std::string_view field) {
  // A number or an empty text does not end the search: for the values 3, "" and "G14" the answer
  // is "G14".
  for (const Value& element : list) {
    if (const std::string* text = element.Get(field).IfText(); text && !text->empty()) {
      return *text;
    }
  }
  return "";
}

// Spraying's own printing: an area with two decimals, 0 too.
std::string SprayArea(double area) { return std::isfinite(area) ? Sprintf("%.2f", area) : ""; }

// Spraying's hours and sums in their shortest form, 0 too.
std::string SprayShortest(double value) { return std::isfinite(value) ? FormatDouble(value) : ""; }

}  // namespace

// This and the next two differ in the list and the cost function they hand over; that function
// decides how price model, area and hours become a sum.
std::vector<ForhandsryddingPriceRow> OQSkogkulturStructs::getForhandsryddingPriceTableRows() const {
  return AreaPriceRows(*this, Forhandsrydding, &cost::GetForhandsryddingCost);
}

std::vector<MarkberedningPriceRow> OQSkogkulturStructs::getMarkberedningPriceTableRows() const {
  return AreaPriceRows(*this, Markberedning, &cost::GetMarkberedningCost);
}

std::vector<UngskogpleiePriceRow> OQSkogkulturStructs::getUngskogpleiePriceTableRows() const {
  return AreaPriceRows(*this, Ungskogpleie, &cost::GetUngskogpleieCost);
}

model::TableStruct OQSkogkulturStructs::GetForhandsryddingSummaryTable() const {
  return AreaPriceTable(getForhandsryddingPriceTableRows(), false);
}

model::TableStruct OQSkogkulturStructs::GetMarkberedningSummaryTable() const {
  return AreaPriceTable(getMarkberedningPriceTableRows(), false);
}

model::TableStruct OQSkogkulturStructs::GetUngskogpleieSummaryTable() const {
  return AreaPriceTable(getUngskogpleiePriceTableRows(), true);
}

// Unlike the rows of AreaPriceRows, these leave out a measure without done work and end without a
// total; the table adds that itself.
std::vector<sproytingPriceTableRow> OQSkogkulturStructs::getSproytingPriceTableRows() const {
  std::vector<sproytingPriceTableRow> rows;
  for (const OQPSproytingGeom& geom : Sproyting) {
    const OQDoneWork* done = DoneWorkFor(geom.P_GLOBALID);
    if (done == nullptr) continue;
    rows.push_back({
        .TimingRelativeToPlanting = geom.TimingRelativeToPlanting,
        .EquipmentType = geom.EquipmentType,
        .ExecutionType = geom.ExecutionType,
        .SprayTarget = geom.SprayTarget,
        .NumberOfSprayings = geom.NumberOfSprayings,
        .Title = geom.P_TITLE,
        .PriceModel = geom.PRICE_MODEL,
        .Price = geom.PRICE,
        .NumHours = done->getHours(),
        .Area = done->AREA,
        .Sum = cost::GetSproytingCost(geom.PRICE_MODEL, geom.PRICE, done->AREA, done->HOURS,
                                      done->HOURS_DECIMAL2),
    });
  }
  return rows;
}

// Spraying prints its area always with two decimals, its price as digits (0 too), and hours and
// sums in their shortest form; what is not a finite number gives an empty cell, as elsewhere.
model::TableStruct OQSkogkulturStructs::GetSproytingSummaryTable() const {
  model::TableStruct table;
  table.Headers = {"Tiltak",
                   "Tidspunkt",
                   "Utstyr",
                   "Utførelse",
                   "Hva skal sprøytes",
                   "Antall sprøytinger",
                   "Areal",
                   "Prismodell",
                   "Pris",
                   "Arbeidstimer",
                   "Sum"};
  const std::vector<sproytingPriceTableRow> rows = getSproytingPriceTableRows();
  double area = 0;
  double hours = 0;
  double sum = 0;
  for (const sproytingPriceTableRow& row : rows) {
    table.Rows.push_back(
        {{row.Title, row.TimingRelativeToPlanting, row.EquipmentType, row.ExecutionType,
          row.SprayTarget, row.NumberOfSprayings, SprayArea(row.Area), row.PriceModel,
          std::to_string(row.Price), SprayShortest(row.NumHours), SprayShortest(row.Sum)}});
    // Adds the unrounded values, so the total can differ from the sum of the printed areas: 1.004
    // twice prints as 1.00 and 1.00, but the total as 2.01. A value that is not finite leaves the
    // cell of its total empty too.
    area += row.Area;
    hours += row.NumHours;
    sum += row.Sum;
  }
  // Without done work the table has its headers alone, with no row of zeros.
  if (!rows.empty()) {
    table.Rows.push_back({{"SUM", "", "", "", "", "", SprayArea(area), "", "", SprayShortest(hours),
                           SprayShortest(sum)}});
  }
  return table;
}

std::vector<gjodslingPriceTableRow> OQSkogkulturStructs::getGjodslingPriceTableRows() const {
  std::vector<gjodslingPriceTableRow> rows;
  for (const OQPGjodslingGeom& geom : Gjodsling) {
    const OQDoneWork* done = DoneWorkFor(geom.P_GLOBALID);
    if (done == nullptr) continue;
    // When the reported area is 0 the planned one is used: 40 da planned at a price of 25 then
    // gives the sum 1000. The price model is passed on for printing and does not enter the sum.
    const double area = done->AREA != 0 ? done->AREA : geom.AREA;
    rows.push_back({
        .Title = geom.P_TITLE,
        .Bonitet = geom.BONITET,
        .Refnr = geom.GetStand(),
        .Area = area,
        .KgPerDaa = geom.KG_PER_DAA,
        .FertilizerType = geom.FERTILIZER_TYPE,
        .Model = geom.PRICE_MODEL,
        .Price = static_cast<double>(geom.PRICE),
        .NumHours = done->getHours(),
        .Sum = area * static_cast<double>(geom.PRICE),
    });
  }
  // Titles are compared byte by byte, so "Felt 10" comes before "Felt 2"; measures with the same
  // title keep their order in the list.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.Title < b.Title; });
  return rows;
}

model::TableStruct OQSkogkulturStructs::GetGjodslingSummaryTable() const {
  model::TableStruct table;
  table.Headers = {"Tiltak",      "Bonitet",    "Refnr", "Areal (da)",   "Kg/daa",
                   "Gjødseltype", "Prismodell", "Pris",  "Arbeidstimer", "Sum"};
  const std::vector<gjodslingPriceTableRow> rows = getGjodslingPriceTableRows();
  gjodslingPriceTableRow total;
  for (const gjodslingPriceTableRow& row : rows) {
    table.Rows.push_back(
        {{row.Title, row.Bonitet, row.Refnr, Cell(row.Area), Cell(row.KgPerDaa), row.FertilizerType,
          row.Model, Cell(row.Price), Cell(row.NumHours), Cell(row.Sum)}});
    total.Area += row.Area;
    total.NumHours += row.NumHours;
    total.Sum += row.Sum;
  }
  if (!rows.empty()) {
    table.Rows.push_back(
        {{"SUM", "", "", Cell(total.Area), "", "", "", "", Cell(total.NumHours), Cell(total.Sum)}});
  }
  return table;
}

// Gives one table of two columns for each measure, done or not, in the order of the list rather
// than by title. Done work adds its own rows below the plan.
std::vector<model::TableStruct> OQSkogkulturStructs::GetGjodslingPerDelomradeTable() const {
  std::vector<model::TableStruct> tables;
  for (const OQPGjodslingGeom& geom : Gjodsling) {
    model::TableStruct& table = tables.emplace_back();
    table.Headers = {"Delområde: " + geom.P_TITLE, ""};
    const double price = static_cast<double>(geom.PRICE);
    // The headers carry the measure's title, so the column names become the first ordinary row.
    table.Rows = {
        {{"Egenskap", "Verdi"}},
        {{"Bestand", geom.GetStand()}},
        {{"Høydelag", geom.HOYDELAG}},
        {{"Bonitet", geom.BONITET}},
        {{"Markslag", geom.MARKSLAG}},
        {{"Areal (da)", Cell(geom.AREA)}},
        {{"Kg per daa", Cell(geom.KG_PER_DAA)}},
        {{"Gjødseltype", geom.FERTILIZER_TYPE}},
        {{"Prismodell", geom.PRICE_MODEL}},
        {{"Pris per daa", Cell(geom.PRICE)}},
        {{"Total pris", Cell(geom.AREA * price)}},
    };
    const OQDoneWork* done = DoneWorkFor(geom.P_GLOBALID);
    if (done == nullptr) continue;
    table.Rows.push_back({{"", ""}});
    table.Rows.push_back({{"Utført areal (da)", Cell(done->AREA)}});
    table.Rows.push_back({{"Arbeidstimer", Cell(done->getHours())}});
    table.Rows.push_back({{"Faktisk sum", Cell(done->AREA * price)}});
  }
  return tables;
}

// Turns the whole order into a map at each call, then goes through its lists in turn. The empty
// answer stands both for a field that is not found and for an order that cannot be converted, so a
// caller cannot tell these apart.
std::string OQSkogkulturStructs::FindFirstGeomValueForField(std::string_view field) const {
  const Result<ValueMap> lists = StructToMap(*this);
  if (!lists) return "";
  for (const auto& [name, list] : *lists) {  // In the order of the names.
    // Single values of the order itself are passed over; just the elements of its lists are
    // searched.
    if (const ValueList* elements = list.IfList()) {
      if (std::string found = FirstTextIn(*elements, field); !found.empty()) return found;
    }
  }
  return "";
}

}  // namespace ovra::billing
