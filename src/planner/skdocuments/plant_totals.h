// How many plants of each tree kind and plant type a silviculture job needs, over its planting
// measures: the summary of its work orders and the plant table of its forest-owner contract.
//
//   TotalPlantsTable table;
//   for (const auto& geometry : features.features()) accumulateTotalPlantsTable(*col, geometry,
//   table); for (const TotalPlants& row : table.Rows("no")) ...
//
// A table is a plain value for one document and one thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/record.h"
#include "model/collection/collection.h"
#include "model/records/model_with_geom.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

// A planting measure: an area with a planned density and up to four tree kinds, each with its
// plant type and share.
struct PPlantingGeomCommon : model::ModelWithGeom {
  double AREA = 0;  // Decares.
  std::string TREE_KIND;
  std::string PLANT_TYPE;
  int64_t PLANT_TYPE_1_PERCENT = 0;
  std::string PROVENIENS;
  std::string PLANT_TREATMENT;
  std::string TREE_KIND_2;
  std::string PLANT_TYPE_2;
  int64_t PLANT_TYPE_2_PERCENT = 0;
  std::string PROVENIENS_2;
  std::string PLANT_TREATMENT_2;
  std::string TREE_KIND_3;
  std::string PLANT_TYPE_3;
  int64_t PLANT_TYPE_3_PERCENT = 0;
  std::string PROVENIENS_3;
  std::string PLANT_TREATMENT_3;
  std::string TREE_KIND_4;
  std::string PLANT_TYPE_4;
  int64_t PLANT_TYPE_4_PERCENT = 0;
  std::string PROVENIENS_4;
  std::string PLANT_TREATMENT_4;
  std::string JOB_TYPE;  // "Suppleringsplanting" for supplementary planting.
  std::string PRICE_MODEL;
  int64_t PLANTS_PER_DA = 0;
  int64_t NUM_PLANTS = 0;        // Sold to the forest owner.
  int64_t ESTIMATED_AREA = 0;    // Decares; counts in place of AREA when above 0.
  int64_t DEAD_PLANTS_PERC = 0;  // Of a supplementary planting: the share to replace.
};
RECORD(PPlantingGeomCommon) = {
    FIELD(AREA, "area"),
    FIELD(TREE_KIND, "tree_kind"),
    FIELD(PLANT_TYPE, "plant_type"),
    FIELD(PLANT_TYPE_1_PERCENT, "plant_type_1_percent"),
    FIELD(PROVENIENS, "proveniens"),
    FIELD(PLANT_TREATMENT, "plant_treatment"),
    FIELD(TREE_KIND_2, "tree_kind_2"),
    FIELD(PLANT_TYPE_2, "plant_type_2"),
    FIELD(PLANT_TYPE_2_PERCENT, "plant_type_2_percent"),
    FIELD(PROVENIENS_2, "proveniens_2"),
    FIELD(PLANT_TREATMENT_2, "plant_treatment_2"),
    FIELD(TREE_KIND_3, "tree_kind_3"),
    FIELD(PLANT_TYPE_3, "plant_type_3"),
    FIELD(PLANT_TYPE_3_PERCENT, "plant_type_3_percent"),
    FIELD(PROVENIENS_3, "proveniens_3"),
    FIELD(PLANT_TREATMENT_3, "plant_treatment_3"),
    FIELD(TREE_KIND_4, "tree_kind_4"),
    FIELD(PLANT_TYPE_4, "plant_type_4"),
    FIELD(PLANT_TYPE_4_PERCENT, "plant_type_4_percent"),
    FIELD(PROVENIENS_4, "proveniens_4"),
    FIELD(PLANT_TREATMENT_4, "plant_treatment_4"),
    FIELD(JOB_TYPE, "job_type"),
    FIELD(PRICE_MODEL, "price_model"),
    FIELD(PLANTS_PER_DA, "plants_per_da"),
    FIELD(NUM_PLANTS, "num_plants"),
    FIELD(ESTIMATED_AREA, "estimated_area"),
    FIELD(DEAD_PLANTS_PERC, "dead_plants_perc"),
};

// The measure as that record; an attribute that does not fit its member fails.
Result<PPlantingGeomCommon> ReadPlantingGeom(const model::Collection& col,
                                             const pb::PBSlimFeature& geometry);

// The plants the measure needs: plants per decare times the estimated area when that is above 0,
// else times the area, rounded; of a supplementary planting the share of dead plants of that.
// Rounding is to the nearest whole number, halves away from zero. A number that is not finite, or
// a result beyond 64 bits, counts 0 and is logged.
int64_t PlannedPlantCount(const PPlantingGeomCommon& geom);

// `percent` of `count`, rounded as above; 0, logged, beyond 64 bits.
int64_t PercentOf(int64_t percent, int64_t count);

// One row of the totals, by the names the contract template reads.
struct TotalPlants {
  std::string PlantType;
  int64_t Count = 0;
};
RECORD(TotalPlants) = {
    FIELD(PlantType, "PlantType"),
    FIELD(Count, "Count"),
};

class TotalPlantsTable {
 public:
  // Adds `count` under the name without its surrounding blanks. An empty name and a count of 0
  // are ignored. Names compare exactly.
  void acceptPlantType(std::string_view name, int64_t count);
  void addArea(double decares);

  // "Estimert antall NAME" for every count above 0, in the order of the names; a total row when
  // there are two or more; the area row when there is area. English where the language, in lower
  // case, contains "en".
  std::vector<TotalPlants> Rows(std::string_view language) const;

  const std::map<std::string, TotalPlants, std::less<>>& types() const { return types_; }
  double area() const { return area_; }

 private:
  std::map<std::string, TotalPlants, std::less<>> types_;
  double area_ = 0;
};

// Adds one measure of a collection whose name ends in "PlantingGeom"; others are ignored, as is
// one that cannot be read (logged).
void accumulateTotalPlantsTable(const model::Collection& col, const pb::PBSlimFeature& geometry,
                                TotalPlantsTable& table);

}  // namespace ovra::planner
