/*
 * Counts the plants of planting measures and gathers them into the totals table of a document.
 * accumulateTotalPlantsTable is called for each measure with the same table: it reads the measure,
 * works out its planned count, splits that over up to four kinds and adds the area. Rows then
 * turns the sums into captioned lines. Bad numbers are logged and counted as 0, and running sums
 * saturate, so one odd measure cannot stop a document.
 */
#include "planner/skdocuments/plant_totals.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/number.h"
#include "store/typed/typed_records.h"

namespace ovra::planner {
namespace {

constexpr std::string_view kSupplementaryPlanting = "Suppleringsplanting";
constexpr std::string_view kPlantSale = "Plantesalg";

// A double that a whole count is made of: 0, logged, when it is no finite number in range.
int64_t WholeCount(double number, std::string_view what) {
  const double rounded = std::round(number);
  // The check has to precede the cast, since casting a double outside the range of int64_t is
  // undefined. 2^63 is the first positive value that no longer fits.
  if (!std::isfinite(rounded) || std::abs(rounded) >= 0x1p63) {
    log::Warnf("Plant count of %v is out of range (%v), counted as 0", what, number);
    return 0;
  }
  return static_cast<int64_t>(rounded);
}

int64_t Product(int64_t a, int64_t b, std::string_view what) {
  int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) {
    log::Warnf("Plant count of %v overflows (%v × %v), counted as 0", what, a, b);
    return 0;
  }
  return product;
}

// Refers to strings of the geometry it was made from, so it must not outlive that struct.
struct Slot {
  const std::string& tree_kind;
  const std::string& plant_type;
  int64_t percent;
};

int64_t SlotOneShare(const PPlantingGeomCommon& g) {
  // A stored share wins. Otherwise slot one gets what the others leave: shares of 30 and 10 leave
  // 60. When the others sum to 0 or to more than 100, it gets 100.
  if (g.PLANT_TYPE_1_PERCENT != 0) return g.PLANT_TYPE_1_PERCENT;
  // Summed wide, so that no stored share can overflow the sum.
  const __int128 sum = static_cast<__int128>(g.PLANT_TYPE_2_PERCENT) + g.PLANT_TYPE_3_PERCENT +
                       g.PLANT_TYPE_4_PERCENT;
  return sum >= 1 && sum <= 100 ? 100 - static_cast<int64_t>(sum) : 100;
}

}  // namespace

Result<PPlantingGeomCommon> ReadPlantingGeom(const model::Collection& col,
                                             const pb::PBSlimFeature& geometry) {
  return store::StructForFeature<PPlantingGeomCommon>(col, geometry);
}

int64_t PercentOf(int64_t percent, int64_t count) {
  // The 128-bit product cannot overflow, so only the result needs a range check. Halves round away
  // from zero: 33 percent of 250 is 8250, plus 50 is 8300, and a hundredth of that is 83. Working
  // on the magnitude makes -82.5 become -83 likewise.
  const __int128 product = static_cast<__int128>(percent) * count;
  const __int128 magnitude = (product < 0 ? -product : product) + 50;
  const __int128 rounded = (product < 0 ? -1 : 1) * (magnitude / 100);
  if (rounded > INT64_MAX || rounded < INT64_MIN) {
    log::Warnf("Plant count overflows (%v %% of %v), counted as 0", percent, count);
    return 0;
  }
  return static_cast<int64_t>(rounded);
}

int64_t PlannedPlantCount(const PPlantingGeomCommon& g) {
  // A positive estimated area takes precedence over the measured one and keeps the sum in whole
  // numbers. The measured area may be a fraction, so 2.5 decares with 201 plants each, 502.5,
  // become 503.
  int64_t count = g.ESTIMATED_AREA > 0
                      ? Product(g.PLANTS_PER_DA, g.ESTIMATED_AREA, "the estimated area")
                      : WholeCount(g.AREA * static_cast<double>(g.PLANTS_PER_DA), "the area");
  // Supplementary planting replaces only the dead plants: 30 percent of 2000 gives 600. Without a
  // stored percentage the full count stands.
  if (g.JOB_TYPE == kSupplementaryPlanting && g.DEAD_PLANTS_PERC > 0) {
    count = PercentOf(g.DEAD_PLANTS_PERC, count);
  }
  return count;
}

void TotalPlantsTable::acceptPlantType(std::string_view name, int64_t count) {
  // The caller joins kind and type with a blank, so a kind without a type arrives as "Gran " and
  // is counted as "Gran".
  const std::string_view trimmed = text::Trim(name, " ");
  if (text::TrimSpace(trimmed).empty() || count == 0) return;
  auto entry = types_.find(trimmed);
  if (entry == types_.end()) {
    types_.emplace(std::string(trimmed), TotalPlants{std::string(trimmed), count});
    return;
  }
  entry->second.Count = SaturatingAdd(entry->second.Count, count);
}

void TotalPlantsTable::addArea(double decares) {
  if (!std::isfinite(decares)) {
    log::Warnf("Area %v of a planting is no number, counted as 0", decares);
    return;
  }
  area_ += decares;
}

std::vector<TotalPlants> TotalPlantsTable::Rows(std::string_view language) const {
  // Matches "en" as well as "engelsk"; other languages get the Norwegian captions.
  const bool english = text::ToLower(language).contains("en");
  std::vector<TotalPlants> rows;
  int64_t total = 0;
  for (const auto& [name, entry] : types_) {
    if (entry.Count <= 0) continue;
    rows.push_back(
        {Sprintf("%s %s", english ? "Total number of" : "Estimert antall", name), entry.Count});
    total = SaturatingAdd(total, entry.Count);
  }
  // A sum of a single kind would only repeat its row.
  if (rows.size() >= 2) {
    rows.push_back(
        {english ? "Estimated total number of plants" : "Estimert totalt antall planter", total});
  }
  if (area_ > 0) {
    rows.push_back({english ? "Total area (decares)" : "Totalt areal (daa)",
                    WholeCount(area_, "the total area")});
  }
  return rows;
}

void accumulateTotalPlantsTable(const model::Collection& col, const pb::PBSlimFeature& geometry,
                                TotalPlantsTable& table) {
  if (!col.Name.ends_with("PlantingGeom")) return;
  const Result<PPlantingGeomCommon> read = ReadPlantingGeom(col, geometry);
  if (!read) {
    log::Warnf("Unable to get struct for PPlantingGeomCommon: %v", read.error());
    return;
  }
  const PPlantingGeomCommon& g = *read;
  const int64_t count = PlannedPlantCount(g);
  // Added before the slots are looked at, so a planting without any plants still counts towards
  // the total area.
  table.addArea(g.AREA);
  const std::array<Slot, 4> slots = {{
      {g.TREE_KIND, g.PLANT_TYPE, SlotOneShare(g)},
      {g.TREE_KIND_2, g.PLANT_TYPE_2, g.PLANT_TYPE_2_PERCENT},
      {g.TREE_KIND_3, g.PLANT_TYPE_3, g.PLANT_TYPE_3_PERCENT},
      {g.TREE_KIND_4, g.PLANT_TYPE_4, g.PLANT_TYPE_4_PERCENT},
  }};
  for (const Slot& slot : slots) {
    // A slot without a tree kind is skipped even when it has a share. One with a kind but a share
    // of 0 gives a count of 0, which acceptPlantType drops.
    if (text::TrimSpace(slot.tree_kind).empty() || count <= 0) continue;
    table.acceptPlantType(slot.tree_kind + " " + slot.plant_type, PercentOf(slot.percent, count));
  }
  // Plants for sale are a count of their own, outside the percentages, and come as one more kind
  // in the table and its sum.
  if (g.NUM_PLANTS > 0) table.acceptPlantType(kPlantSale, g.NUM_PLANTS);
}

}  // namespace ovra::planner
