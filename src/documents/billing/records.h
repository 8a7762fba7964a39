// The content of one silviculture order as its billing tables read it: the planning record of
// each measure and the work reported for it.
//
// The records are filled from the attribute maps of the order's features through a JSON copy, so
// each JSON key is the attribute it takes; a missing attribute leaves the zero value. The geometry
// that every record carries is not read here. (The forest-fund module keeps records of the same
// names with other fields; the two are never exchanged.)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "model/records/model_with_geom.h"

namespace ovra::billing {

// The work reported for one measure, which it names by its global id.
struct OQDoneWork : model::ModelWithGeom {
  // Must equal the measure's own P_GLOBALID exactly, as DoneWorkFor compares the two texts as they
  // are.
  std::string P_GLOBALID;
  double AREA = 0;  // Decares done.
  std::string TREE_KIND;
  std::string PLANT_TYPE;
  // A stored number of any size, so counts are added through AddPlants, which checks for overflow.
  int64_t NUM_PLANTED = 0;
  std::string REFNR_PLANTS;
  std::string TREE_KIND_2;
  std::string PLANT_TYPE_2;
  int64_t NUM_PLANTED_2 = 0;
  std::string REFNR_PLANTS_2;
  std::string TREE_KIND_3;
  std::string PLANT_TYPE_3;
  int64_t NUM_PLANTED_3 = 0;
  std::string REFNR_PLANTS_3;
  std::string TREE_KIND_4;
  std::string PLANT_TYPE_4;
  int64_t NUM_PLANTED_4 = 0;
  std::string REFNR_PLANTS_4;
  // Whole hours, read only when HOURS_DECIMAL2 is blank; use getHours rather than this field for
  // the table's hours.
  int64_t HOURS = 0;
  // Kept as text because it may hold a decimal comma, as in "2,5", and because blank has to be
  // told from 0.
  std::string HOURS_DECIMAL2;
  std::string P_PARENTGLOBALID;
  // The planting sum does not read this one: it takes the field of the same name from
  // OQPPlantingGeom.
  int64_t FORESTOWNER_COVERS_COST_FOR_300_M_BOOLEAN = 0;
  // Priced by the measure's HOUR_PRICE_TO_CARRY_PLANTS: 1.5 hours at 500 gives 750.
  double HOURS_CARRIED_PLANTS = 0;
  int64_t METERS_GROFTERENSK = 0;

  // HOURS_DECIMAL2 when it is not blank, else HOURS.
  double getHours() const;
};
// Each key is written out because it can't be derived from the member name: P_GLOBALID is
// "_globalId", and the decimal texts keep a capital D, as in "hours_Decimal2".
RECORD(OQDoneWork) = {
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(AREA, "area"),
    FIELD(TREE_KIND, "tree_kind"),
    FIELD(PLANT_TYPE, "plant_type"),
    FIELD(NUM_PLANTED, "num_planted"),
    FIELD(REFNR_PLANTS, "refnr_plants"),
    FIELD(TREE_KIND_2, "tree_kind_2"),
    FIELD(PLANT_TYPE_2, "plant_type_2"),
    FIELD(NUM_PLANTED_2, "num_planted_2"),
    FIELD(REFNR_PLANTS_2, "refnr_plants_2"),
    FIELD(TREE_KIND_3, "tree_kind_3"),
    FIELD(PLANT_TYPE_3, "plant_type_3"),
    FIELD(NUM_PLANTED_3, "num_planted_3"),
    FIELD(REFNR_PLANTS_3, "refnr_plants_3"),
    FIELD(TREE_KIND_4, "tree_kind_4"),
    FIELD(PLANT_TYPE_4, "plant_type_4"),
    FIELD(NUM_PLANTED_4, "num_planted_4"),
    FIELD(REFNR_PLANTS_4, "refnr_plants_4"),
    FIELD(HOURS, "hours"),
    FIELD(HOURS_DECIMAL2, "hours_Decimal2"),
    FIELD(P_PARENTGLOBALID, "_parentGlobalId"),
    FIELD(FORESTOWNER_COVERS_COST_FOR_300_M_BOOLEAN, "forestowner_covers_cost_for_300_m_Boolean"),
    FIELD(HOURS_CARRIED_PLANTS, "hours_carried_plants"),
    FIELD(METERS_GROFTERENSK, "meters_grofterensk"),
};

// The plan for one planting, holding its prices for up to four plant lines. How many were planted,
// and of what kind, comes from the done work with the same global id.
struct OQPPlantingGeom : model::ModelWithGeom {
  // Planned area, shown only while no work is reported; after that the row takes the reported
  // area.
  double AREA = 0;
  // Goes before the number in BESTAND, which GetStand reads only when this text is empty.
  std::string BESTAND_STR;
  int64_t BESTAND = 0;
  std::string BONITET;
  std::string HOYDELAG;
  std::string PLANT_PRICE_2_DECIMAL2;
  std::string PLANT_PRICE_3_DECIMAL2;
  std::string PLANT_PRICE_4_DECIMAL2;
  std::string PLANT_PRICE_DECIMAL2;
  // Compared exactly with cost::kTimespris for the table's text, so the spelling matters.
  std::string PRICE_MODEL;
  std::string P_GLOBALID;
  std::string P_TITLE;
  std::string P_TYPE;
  std::string WORK_PRICE_DECIMAL2;
  std::string WORK_PRICE_2_DECIMAL2;
  std::string WORK_PRICE_3_DECIMAL2;
  std::string WORK_PRICE_4_DECIMAL2;
  int64_t PLANTS_PER_DA = 0;
  // Handed to the cost calculation as its carry flag.
  int64_t FORESTOWNER_COVERS_COST_FOR_300_M_BOOLEAN = 0;
  // A whole amount, so the cell prints it without decimals: "500".
  int64_t HOUR_PRICE_TO_CARRY_PLANTS = 0;

  // Never empty: without a stand text or number it gives "0".
  std::string GetStand() const;
};
RECORD(OQPPlantingGeom) = {
    FIELD(AREA, "area"),
    FIELD(BESTAND_STR, "bestand_str"),
    FIELD(BESTAND, "bestand"),
    FIELD(BONITET, "bonitet"),
    FIELD(HOYDELAG, "hoydelag"),
    FIELD(PLANT_PRICE_2_DECIMAL2, "plant_price_2_Decimal2"),
    FIELD(PLANT_PRICE_3_DECIMAL2, "plant_price_3_Decimal2"),
    FIELD(PLANT_PRICE_4_DECIMAL2, "plant_price_4_Decimal2"),
    FIELD(PLANT_PRICE_DECIMAL2, "plant_price_Decimal2"),
    FIELD(PRICE_MODEL, "price_model"),
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_TITLE, "_title"),
    FIELD(P_TYPE, "_type"),
    FIELD(WORK_PRICE_DECIMAL2, "work_price_Decimal2"),
    FIELD(WORK_PRICE_2_DECIMAL2, "work_price_2_Decimal2"),
    FIELD(WORK_PRICE_3_DECIMAL2, "work_price_3_Decimal2"),
    FIELD(WORK_PRICE_4_DECIMAL2, "work_price_4_Decimal2"),
    FIELD(PLANTS_PER_DA, "plants_per_da"),
    FIELD(FORESTOWNER_COVERS_COST_FOR_300_M_BOOLEAN, "forestowner_covers_cost_for_300_m_Boolean"),
    FIELD(HOUR_PRICE_TO_CARRY_PLANTS, "hour_price_to_carry_plants"),
};

// A sale of plants. It has no stand, and its table shows the title alone and takes count and price
// from here rather than from done work.
struct OQPPlantesalgGeom : model::ModelWithGeom {
  std::string P_GLOBALID;
  std::string P_TITLE;
  std::string P_TYPE;
  std::string P_HEADID;
  int64_t P_JOB_NR = 0;
  std::string DELIVERY_PLACE;
  std::string START;
  // Multiplied by the price for the row's sum, and added to the total with an overflow check.
  int64_t NUM_PLANTS = 0;
  std::string TREE_KIND;
  std::string PLANT_TYPE;
  std::string PLANT_TYPE_COMMENT;
  std::string PROVENIENS;
  std::string PLANT_TREATMENT;
  std::string PLANT_TREATMENT_COMMENT;
  // Read by PlantSalePrice, so "2,75" is 2.75 and an unreadable text is 0 without a log line.
  std::string PLANT_PRICE_DECIMAL2;
  std::string COMMENT;
  std::string FORESTOWNERCOMMENT;
};
RECORD(OQPPlantesalgGeom) = {
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_TITLE, "_title"),
    FIELD(P_TYPE, "_type"),
    FIELD(P_HEADID, "_headId"),
    FIELD(P_JOB_NR, "_job_nr"),
    FIELD(DELIVERY_PLACE, "delivery_place"),
    FIELD(START, "start"),
    FIELD(NUM_PLANTS, "num_plants"),
    FIELD(TREE_KIND, "tree_kind"),
    FIELD(PLANT_TYPE, "plant_type"),
    FIELD(PLANT_TYPE_COMMENT, "plant_type_comment"),
    FIELD(PROVENIENS, "proveniens"),
    FIELD(PLANT_TREATMENT, "plant_treatment"),
    FIELD(PLANT_TREATMENT_COMMENT, "plant_treatment_comment"),
    FIELD(PLANT_PRICE_DECIMAL2, "plant_price_Decimal2"),
    FIELD(COMMENT, "comment"),
    FIELD(FORESTOWNERCOMMENT, "forestOwnerComment"),
};

// The plan for one sowing. It appears in the table only when there is done work with its global
// id.
struct OQPSaaingGeom : model::ModelWithGeom {
  std::string P_GLOBALID;
  std::string P_TITLE;
  std::string BESTAND_STR;
  int64_t BESTAND = 0;
  // Used when the reported area is 0.
  double AREA = 0;
  std::string BONITET;
  std::string PRICE_MODEL;
  // Whole in storage but copied to a double for the row, so 150 prints as "150.00".
  int64_t PRICE = 0;
  // Stays a whole number in the row and prints as digits, such as "30".
  int64_t GRAM_PER_DAA = 0;
  std::string MARKSLAG;

  std::string GetStand() const;
};
RECORD(OQPSaaingGeom) = {
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_TITLE, "_title"),
    FIELD(BESTAND_STR, "bestand_str"),
    FIELD(BESTAND, "bestand"),
    FIELD(AREA, "area"),
    FIELD(BONITET, "bonitet"),
    FIELD(PRICE_MODEL, "price_model"),
    FIELD(PRICE, "price"),
    FIELD(GRAM_PER_DAA, "gram_per_daa"),
    FIELD(MARKSLAG, "markslag"),
};

// The plan for one pre-clearing. Its table also lists a measure without done work, with the
// planned area, but leaves that area out of the total.
struct OQPForhandsryddingGeom : model::ModelWithGeom {
  std::string P_GLOBALID;
  std::string P_TITLE;
  std::string BESTAND_STR;
  int64_t BESTAND = 0;
  std::string PRICE_MODEL;
  // With the model "Timespris" this is the price of an hour: 600 for 2.5 hours gives 1500.
  int64_t PRICE = 0;
  double AREA = 0;
  std::string BONITET;

  std::string GetStand() const;
};
RECORD(OQPForhandsryddingGeom) = {
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_TITLE, "_title"),
    FIELD(BESTAND_STR, "bestand_str"),
    FIELD(BESTAND, "bestand"),
    FIELD(PRICE_MODEL, "price_model"),
    FIELD(PRICE, "price"),
    FIELD(AREA, "area"),
    FIELD(BONITET, "bonitet"),
};

// The plan for one soil preparation, priced on the area reported: 8 planned and 7.25 done at 95
// gives 688.75.
struct OQPMarkberedningGeom : model::ModelWithGeom {
  std::string P_GLOBALID;
  std::string P_TITLE;
  std::string BESTAND_STR;
  int64_t BESTAND = 0;
  double AREA = 0;
  std::string BONITET;
  std::string PRICE_MODEL;
  int64_t PRICE = 0;

  std::string GetStand() const;
};
RECORD(OQPMarkberedningGeom) = {
    FIELD(P_GLOBALID, "_globalId"),    FIELD(P_TITLE, "_title"), FIELD(BESTAND_STR, "bestand_str"),
    FIELD(BESTAND, "bestand"),         FIELD(AREA, "area"),      FIELD(BONITET, "bonitet"),
    FIELD(PRICE_MODEL, "price_model"), FIELD(PRICE, "price"),
};

// The plan for one tending of young forest.
struct OQPUngskogpleieGeom : model::ModelWithGeom {
  std::string P_GLOBALID;
  std::string P_TITLE;
  std::string BESTAND_STR;
  int64_t BESTAND = 0;
  double AREA = 0;
  std::string BONITET;
  std::string PRICE_MODEL;
  int64_t PRICE = 0;
  // The table's tree kind comes from this plan while the plant reference comes from the done work,
  // as in "R9 Gran".
  std::string TREE_KIND;

  std::string GetStand() const;
};
RECORD(OQPUngskogpleieGeom) = {
    FIELD(P_GLOBALID, "_globalId"),    FIELD(P_TITLE, "_title"), FIELD(BESTAND_STR, "bestand_str"),
    FIELD(BESTAND, "bestand"),         FIELD(AREA, "area"),      FIELD(BONITET, "bonitet"),
    FIELD(PRICE_MODEL, "price_model"), FIELD(PRICE, "price"),    FIELD(TREE_KIND, "tree_kind"),
};

// The plan for one fertilisation. It feeds both the summary table and a table of its own for each
// measure, where the planned and the actual sum stand apart.
struct OQPGjodslingGeom : model::ModelWithGeom {
  std::string P_GLOBALID;
  std::string P_TITLE;
  std::string P_TYPE;
  std::string BESTAND_STR;
  int64_t BESTAND = 0;
  // Gives the planned total in the measure's own table: 3 decares at 100 is 300.00, whatever area
  // was done.
  double AREA = 0;
  std::string BONITET;
  std::string PRICE_MODEL;
  int64_t PRICE = 0;
  int64_t KG_PER_DAA = 0;
  std::string FERTILIZER_TYPE;
  std::string MARKSLAG;
  // Shown in the measure's own table, as MARKSLAG is, but not in the summary.
  std::string HOYDELAG;

  std::string GetStand() const;
};
RECORD(OQPGjodslingGeom) = {
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_TITLE, "_title"),
    FIELD(P_TYPE, "_type"),
    FIELD(BESTAND_STR, "bestand_str"),
    FIELD(BESTAND, "bestand"),
    FIELD(AREA, "area"),
    FIELD(BONITET, "bonitet"),
    FIELD(PRICE_MODEL, "price_model"),
    FIELD(PRICE, "price"),
    FIELD(KG_PER_DAA, "kg_per_daa"),
    FIELD(FERTILIZER_TYPE, "fertilizer_type"),
    FIELD(MARKSLAG, "markslag"),
    FIELD(HOYDELAG, "hoydelag"),
};

// The plan for one spraying. It has neither area nor stand, so the area in its table is the one
// from the done work.
struct OQPSproytingGeom : model::ModelWithGeom {
  std::string P_GLOBALID;
  std::string P_TITLE;
  std::string PRICE_MODEL;
  // Printed as digits even when it is 0, unlike the prices of the other tables.
  int64_t PRICE = 0;
  std::string TimingRelativeToPlanting;
  std::string EquipmentType;
  std::string ExecutionType;
  std::string SprayTarget;
  // A text, not a count; it is shown as stored.
  std::string NumberOfSprayings;
};
// The last five members are named in another style than their keys, so each pair has to be matched
// by hand.
RECORD(OQPSproytingGeom) = {
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_TITLE, "_title"),
    FIELD(PRICE_MODEL, "price_model"),
    FIELD(PRICE, "price"),
    FIELD(TimingRelativeToPlanting, "timing_relative_to_planting"),
    FIELD(EquipmentType, "equipment_type"),
    FIELD(ExecutionType, "execution_type"),
    FIELD(SprayTarget, "spray_target"),
    FIELD(NumberOfSprayings, "number_of_sprayings"),
};

}  // namespace ovra::billing
