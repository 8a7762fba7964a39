// The built-in tables and edit configurations.
#include "zedavudav/adminconfig/built_in.h"

#include <initializer_list>

namespace ovra::adminconfig {
namespace {

// Each flag has its own bit, so a row can combine them and Table() can test them one by one. H |
// S, as on "TotalAreal", is 1 | 2 = 3. The enum is unscoped so that such a combination converts to
// the unsigned member without a cast.
enum Flags : unsigned {
  H = 1U << 0,  // Hidden until the user shows it.
  S = 1U << 1,  // Summable.
  C = 1U << 2,  // Read from the job's measure.
  X = 1U << 3,  // Computed.
};

// One row of the tables below, written as a brace list, so the order of these members is part of
// how each row reads. {"area", "Areal (daa)", S, 2} is a summable column with two decimals.
// Decimals can be given only after flags. The views point at string literals, which last as long
// as the program.
struct Column {
  std::string_view name;
  std::string_view title;
  unsigned flags = 0;
  int64_t decimals = 0;
};

// Expands the short rows into the configuration's own strings and booleans. Columns keep the order
// of the rows. The texts are copied, so the result does not depend on the list, which ends with
// the call.
TableConfig Table(std::string_view app_feature, std::string_view sort_field,
                  std::initializer_list<Column> columns) {
  TableConfig table{.AppFeature = std::string(app_feature),
                    .DefaultSortField = std::string(sort_field)};
  for (const Column& column : columns) {
    // Each boolean comes from one bit. "count" in "Plantelager" has S | X, which is 2 | 8 = 10, so
    // it becomes Summable and Custom but neither hidden nor Child. Designated initialisers must
    // follow the order in which the struct declares its members, so a new one has to go in at its
    // declared place.
    table.Fields.push_back({.Name = std::string(column.name),
                            .Title = std::string(column.title),
                            .HideByDefault = (column.flags & H) != 0,
                            .Summable = (column.flags & S) != 0,
                            .DecimalPlaces = column.decimals,
                            .Child = (column.flags & C) != 0,
                            .Custom = (column.flags & X) != 0});
  }
  return table;
}

using Names = std::initializer_list<std::string_view>;

// The two texts have the same type, and so do the two lists, so a call with either pair swapped
// still compiles.
EditConfig Edit(std::string_view app_feature, std::string_view collection_suffix, Names order,
                Names action, bool default_editing) {
  // EditConfig has virtual functions and is therefore no aggregate: its members cannot be named in
  // a brace list as those of TableConfig are, and are assigned one by one.
  EditConfig config;
  config.AppFeature = app_feature;
  config.CollectionSuffix = collection_suffix;
  // The list holds views; assign() makes a string of each.
  config.OrderFields.assign(order.begin(), order.end());
  config.ActionFields.assign(action.begin(), action.end());
  config.DefaultEditing = default_editing;
  return config;
}

// At namespace scope the array behind such a list lasts as long as the program, so the list can be
// passed by value without copying the names. No name here is also in kJobActionFields, so a job's
// field matches at most one of the two lists.
const Names kJobOrderFields = {
    "forestOwnerName",     "forestOwnerCity", "forestOwnerPhone", "plannerContactName",
    "plannerContactPhone", "muniName",        "muniNum",          "gridNum",
    "holdingNum",
};

// clang-format off
const Names kJobActionFields = {
    "forestowner_covers_cost_for_300_m_Boolean", "hour_price_to_carry_plants", "price_model",
    "price", "plant_type_comment", "plant_type_comment_2", "plant_treatment_comment",
    "plant_treatment_comment_2", "dead_plants_perc", "plant_type_2_percent", "plant_equipment",
    "_title", "hoydelag", "teignr", "delivery_place", "road_dist", "keys", "forestOwnerComment",
    "num_plants", "refnr_plants", "teignavn", "bestand", "plant_type_1_percent", "job_type",
    "tree_kind", "tree_kind_2", "proveniens", "proveniens_2", "plant_treatment",
    "plant_treatment_2", "work_price_Decimal2", "plant_price_Decimal2", "plant_price_2_Decimal2",
    "tree_kind_3", "plant_type_3", "plant_treatment_3", "proveniens_3", "plant_price_3_Decimal2",
    "plants_per_da_3", "plant_type_comment_3", "plant_treatment_comment_3", "tree_kind_4",
    "plant_type_4", "plant_treatment_4", "proveniens_4", "plant_price_4_Decimal2",
    "plants_per_da_4", "plant_type_comment_4", "plant_treatment_comment_4", "markslag", "area",
    "bonitet", "plant_type", "plant_type_2", "elevation", "soil_preparation_Boolean",
    "plants_denser_Boolean", "plants_per_da", "plants_per_da_2", "start", "comment",
    "bio_Boolean", "bioComment", "herit_Boolean", "heritComment", "recreational_Boolean",
    "recreationalComment", "bufferZone_Boolean", "bufferZoneComment", "grofterensk",
    "machine_type", "machine_type_comment", "type_mb", "type_mb_comment",
    "timing_relative_to_planting", "equipment_type", "execution_type", "spray_target",
    "number_of_sprayings",
};
// clang-format on

}  // namespace

// The rows stand in the order in which the columns are handed on. The second argument is a
// column's name, not its title, and that column may be hidden by default: "Skogkultur" sorts by
// "_modified_Date", which has H. Letter case differs between tables, "nickname" in "Plantelager"
// but "nickName" in "Skogkultur", so a row copied from one to the other needs its name checked.
std::vector<TableConfig> BuiltInTables() {
  // clang-format off
  return {
      Table("PlantelagerTelling", "_created_Date", {
          {"_created_Date", "Registrert"},
          {"_createdBy", "Opprettet av"},
          {"_workTeamOrgNum", "Org num"},
          {"delta", "Endring"},
          {"comment", "Kommentar"},
      }),
      Table("Plantelager", "region", {
          {"region", "Region"},
          {"nickname", "Kallenavn"},
          {"_modified_Date", "Endret"},
          {"responsible", "Ansvarlig"},
          {"count", "Antall planter", S | X},
      }),
      Table("Skogkultur", "_modified_Date", {
          {"nickName", "Kallenavn", H},
          {"forestOwnerName", "Skogeier"},
          {"_job_nr", "Ordrenr", C},
          {"special_status_order", "Status ordre"},
          {"plannerContactName", "Planlegger (VK)"},
          {"_type", "Tiltakstype", C},
          {"_verifiedSent_Date", "Kontrakt", X},
          {"_created_Date", "Opprettet"},
          {"_modified_Date", "Endret", H},
          {"special_invoice_comment", "Kommentar til faktura", H},
          {"special_status_work", "Status arbeid", H},
          {"special_coordinator", "Koordinator", H},
          {"region", "Region", H},
          {"special_workTeamOrgName", "Entrep org navn", H},
          {"muniName", "Kommune", H},
          {"start_time_first_geom", "Oppstart første tiltak", H},
      }),
      Table("_Skogkultur_And_Sluttrapport_", "__sluttrapport_modified_Date", {
          {"__sluttrapport_modified_Date", "Rapport sist redigert", X},
          {"nickName", "Kallenavn", H},
          {"forestOwnerName", "Skogeier"},
          {"_job_nr", "Ordrenr", C},
          {"special_status_order", "Status ordre"},
          {"plannerContactName", "Planlegger (VK)"},
          {"_type", "Tiltakstype", C},
      }),
      Table("Egenkontroll", "DbCreated", {
          {"Ordrenummer", "Ordrenummer"},
          {"DbCreated", "Opprettet"},
          {"Skogeier", "Skogeier"},
          {"CreatedBy", "Opprettet av"},
          {"Adresse", "Adresse"},
          {"Postnummer", "Postnummer", H},
          {"Poststed", "Poststed", H},
          {"Gardsnummer", "Gardsnummer", H},
          {"Bruksnummer", "Bruksnummer", H},
          {"TotalAreal", "Total Areal", H | S},
          {"ProduktivtAreal", "Produktivt Areal", H | S},
          {"UproduktivtAreal", "Uproduktivt Areal", H | S},
      }),
      Table("Incident", "createddate", {
          {"ordernum", "Ordrenummer"},
          {"createddate", "Opprettet"},
          {"title", "Tittel"},
          {"description", "Beskrivelse"},
          {"createdby", "Opprettet av"},
          {"category", "Kategori"},
          {"casetypecode", "Sakstype"},
          {"severity", "Alvorlighetsgrad"},
          {"attachments", "Vedlegg"},
      }),
      Table("PlantingSeason", "", {
          {"forestOwnerName", "Navn"},
          {"municipality", "Kommune"},
          {"period", "Tidsperiode"},
          {"plantingType", "Type"},
          {"estimatedPlants", "Estimert antall planter", S},
          {"plantsPerDecare", "Planter/daa"},
          {"provenance", "Proveniens"},
          {"area", "Areal (daa)", S, 2},
          {"treeSpecies", "Treslag"},
          {"plantType", "Plantetype"},
          {"jobNumber", "Oppdragsnummer"},
          {"dataQualityNote", "Datamerknad", H},
          {"parentGlobalId", "Kontrakt GlobalID", H},
      }),
  };
  // clang-format on
}

// ZedaVudavConfig::Get() takes the first entry that matches the end of a collection's name.
// "ABPlantelagerTelling" therefore gets "Telling" and not "Plantelager", which stands in the
// middle. At present no ending here is the end of another, so the order decides nothing; if one is
// added that is, the longer must come first. "Plantelager" has "comment" in both lists, so it
// passes both field checks.
std::vector<EditConfig> BuiltInEditConfigs() {
  // A job collection's name ends with "RAravadaded", not with its app feature.
  return {
      Edit("Telling", "", {}, {}, true),
      Edit("DoneWork", "", {}, {}, true),
      Edit("Plantelager", "", {"nickname", "region", "responsible", "comment"},
           {"referencenumber", "_deltasum", "comment", "proveniens", "plant_type",
            "plant_treatment_comment", "tree_kind", "plant_age"},
           false),
      Edit("Skogkultur", "RAravadaded", kJobOrderFields, kJobActionFields, false),
      Edit("Fakturalinje", "", {}, {"description", "unit", "count", "price", "sum"}, false),
  };
}

}  // namespace ovra::adminconfig
