// The billing tables of one silviculture order: for each kind of measure a summary table with one
// priced row per measure and, for most kinds, a total row. The admin service's billing report
// copies each table into a table section of its report.
//
// Cells print amounts and areas with two decimals ("%.2f" of the exact value, half to even), whole
// numbers as digits, and 0 as an empty cell; spraying prints some columns otherwise. Totals add the
// unrounded amounts, so a total may differ by 0.01 from the sum of its printed cells.
//
// Nothing here fails: bad decimal texts count as 0 and are logged. The structure is a plain value;
// threads may read one at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/value/record.h"
#include "documents/billing/records.h"
#include "model/records/table_struct.h"

namespace ovra::billing {

// The price rows behind the tables, each built first and then printed.
struct PlantingPriceRow {
  std::string Title, Bonitet, Hoydelag, Refnr, Model;
  int64_t PlantedPlants1 = 0;
  double PricePerPlant1 = 0;
  int64_t PlantedPlants2 = 0;
  double PricePerPlant2 = 0;
  int64_t PlantedPlants3 = 0;
  double PricePerPlant3 = 0;
  int64_t PlantedPlants4 = 0;
  double PricePerPlant4 = 0;
  double NumHours = 0, WorkPrice = 0, WorkPrice2 = 0, WorkPrice3 = 0, WorkPrice4 = 0;
  int64_t CarryPrice = 0;
  double CarryHours = 0, Sum = 0, Area = 0;
};

struct plantesalgPriceTableRow {
  std::string Title, DeliveryPlace, TreeKind, PlantType;
  int64_t NumPlants = 0;
  double PlantPrice = 0, Sum = 0;
  std::string Comment;
};

struct saaingPriceTableRow {
  std::string Title, Bonitet, Refnr, TreeKind;
  double Area = 0;
  int64_t GramPerDaa = 0;
  std::string Model;
  double Price = 0, NumHours = 0, Sum = 0;
};

// Pre-clearing and soil preparation share this row; young-forest tending adds the tree kind.
struct AreaPriceRow {
  std::string Title, Bonitet, Refnr, TreeKind, Model;
  double Price = 0, NumHours = 0, Sum = 0, Area = 0;
};
using ForhandsryddingPriceRow = AreaPriceRow;
using MarkberedningPriceRow = AreaPriceRow;
using UngskogpleiePriceRow = AreaPriceRow;

struct sproytingPriceTableRow {
  std::string TimingRelativeToPlanting, EquipmentType, ExecutionType, SprayTarget,
      NumberOfSprayings, Title, PriceModel;
  int64_t Price = 0;
  double NumHours = 0, Area = 0, Sum = 0;
};

struct gjodslingPriceTableRow {
  std::string Title, Bonitet, Refnr;
  double Area = 0;
  int64_t KgPerDaa = 0;
  std::string FertilizerType, Model;
  double Price = 0, NumHours = 0, Sum = 0;
};

struct OQSkogkulturStructs {
  std::vector<OQPForhandsryddingGeom> Forhandsrydding;
  std::vector<OQPGjodslingGeom> Gjodsling;
  std::vector<OQPMarkberedningGeom> Markberedning;
  std::vector<OQPPlantingGeom> Planting;
  std::vector<OQPPlantesalgGeom> Plantesalg;
  std::vector<OQPSaaingGeom> Saaing;
  std::vector<OQPUngskogpleieGeom> Ungskogpleie;
  std::vector<OQDoneWork> DoneWork;
  std::vector<OQPSproytingGeom> Sproyting;

  // The first done work of the measure, by exact global id; null when it has none.
  const OQDoneWork* DoneWorkFor(std::string_view global_id) const;

  // Planting has 17, 20 or 23 columns: those of plant lines 3 and 4 only when a row has plants
  // there. The total row is always present.
  model::TableStruct GetPlantingSummaryTable() const;
  model::TableStruct GetPlantesalgSummaryTable() const;
  model::TableStruct GetSaaingSummaryTable() const;
  model::TableStruct GetForhandsryddingSummaryTable() const;
  model::TableStruct GetMarkberedningSummaryTable() const;
  model::TableStruct GetUngskogpleieSummaryTable() const;
  model::TableStruct GetSproytingSummaryTable() const;
  model::TableStruct GetGjodslingSummaryTable() const;
  // One two-column table for each fertilisation measure, with or without done work.
  std::vector<model::TableStruct> GetGjodslingPerDelomradeTable() const;

  // The first non-empty text under that JSON key among the records of the lists, visited in the
  // order of their names; empty when there is none.
  std::string FindFirstGeomValueForField(std::string_view field) const;

  // The row builders, the total row last where there is one.
  std::vector<PlantingPriceRow> getPlantingPriceTableRows() const;
  std::vector<plantesalgPriceTableRow> getPlantesalgPriceTableRows() const;
  std::vector<saaingPriceTableRow> getSaaingPriceTableRows() const;
  std::vector<ForhandsryddingPriceRow> getForhandsryddingPriceTableRows() const;
  std::vector<MarkberedningPriceRow> getMarkberedningPriceTableRows() const;
  std::vector<UngskogpleiePriceRow> getUngskogpleiePriceTableRows() const;
  std::vector<sproytingPriceTableRow> getSproytingPriceTableRows() const;
  std::vector<gjodslingPriceTableRow> getGjodslingPriceTableRows() const;
};
RECORD(OQSkogkulturStructs) = {
    FIELD(Forhandsrydding), FIELD(Gjodsling),  FIELD(Markberedning),
    FIELD(Planting),        FIELD(Plantesalg), FIELD(Saaing),
    FIELD(Ungskogpleie),    FIELD(DoneWork),   FIELD(Sproyting),
};

// The decimal-text rules of the tables. floatOrZero reads an empty text as 0 and otherwise reads
// "," as "."; a text that does not read is logged and gives 0. floatWithFallback reads the fallback
// when the text is blank.
double floatOrZero(std::string_view text);
double floatWithFallback(std::string_view text, std::string_view fallback);

// A plant line's reference and tree kind, both trimmed, joined by a space; either alone; or empty.
std::string plantRefTreeKindLabel(std::string_view refnr, std::string_view tree_kind);
// Appends the line's label unless its tree kind is blank or the label empty.
void appendPlantRefTreeKindLabel(std::vector<std::string>& labels, std::string_view refnr,
                                 std::string_view tree_kind);

}  // namespace ovra::billing
