/*
 * Checks how planting measures become plant counts and document rows. Most cases describe a
 * measure as a map of attribute values, which Geometry turns into a feature of a fixture
 * collection; RowsOf runs such features through accumulateTotalPlantsTable into a single table and
 * returns its rows, so reading, counting, share splitting and labelling are exercised together.
 * The count of one measure, the rounding and the trimming of names are also called directly, for
 * inputs that are awkward to reach by that path.
 */
#include "planner/skdocuments/plant_totals.h"

#include <gmock/gmock.h>

#include <limits>

#include "testing/collection/collection.h"

namespace ovra::planner {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;

std::vector<fixture::FieldSpec> PlantingFields() {
  std::vector<fixture::FieldSpec> fields = {{"area", "Double"},
                                            {"job_type"},
                                            {"price_model"},
                                            {"plants_per_da", "Integer"},
                                            {"num_plants", "Integer"},
                                            {"estimated_area", "Integer"},
                                            {"dead_plants_perc", "Integer"}};
  for (const std::string suffix : {"", "_2", "_3", "_4"}) {
    fields.push_back({"tree_kind" + suffix});
    fields.push_back({"plant_type" + suffix});
    fields.push_back({"proveniens" + suffix});
    fields.push_back({"plant_treatment" + suffix});
    // Only the share of the first slot is numbered: the empty suffix gives plant_type_1_percent,
    // "_2" gives plant_type_2_percent.
    fields.push_back(
        {"plant_type" + (suffix.empty() ? std::string("_1") : suffix) + "_percent", "Integer"});
  }
  return fields;
}

// The default name ends in "PlantingGeom", which the accumulation requires; another name gives the
// same fields in a collection that must be ignored.
model::CollectionPtr Planting(std::string_view name = "UMPPlantingGeom") {
  return fixture::CollectionOf(fixture::LayerWith(PlantingFields(), name));
}

// The values are built against `col`, so the feature is to be read with that same collection.
pb::PBSlimFeature Geometry(const model::Collection& col, const ValueMap& attributes) {
  pb::PBSlimFeature feature;
  *feature.mutable_values() = fixture::ValuesOf(col, attributes);
  return feature;
}

std::vector<TotalPlants> RowsOf(const std::vector<ValueMap>& geometries,
                                std::string_view language = "no") {
  const auto col = Planting();
  TotalPlantsTable table;
  for (const ValueMap& attributes : geometries) {
    accumulateTotalPlantsTable(*col, Geometry(*col, attributes), table);
  }
  return table.Rows(language);
}

auto Row(std::string_view name, int64_t count) {
  return ::testing::AllOf(Field(&TotalPlants::PlantType, std::string(name)),
                          Field(&TotalPlants::Count, count));
}

const ValueMap kGranP60 = {{"area", 10.0},
                           {"plants_per_da", 200},
                           {"tree_kind", "Gran"},
                           {"plant_type", "P60"},
                           {"plant_type_1_percent", 100}};

TEST(PlantTotals, OneKindOfPlantWithItsArea) {
  // 10 decares at 200 plants each make 2000. The upper-case "EN" below checks that the language is
  // lowered before it is searched for "en".
  EXPECT_THAT(RowsOf({kGranP60}),
              ElementsAre(Row("Estimert antall Gran P60", 2000), Row("Totalt areal (daa)", 10)));
  EXPECT_THAT(RowsOf({kGranP60}, "EN"),
              ElementsAre(Row("Total number of Gran P60", 2000), Row("Total area (decares)", 10)));
}

TEST(PlantTotals, TheFirstShareIsWhatTheOthersLeave) {
  struct Case {
    int64_t share_2, share_3;
    int64_t first;
  };
  // The measure plans 10 * 100 = 1000 plants and stores 0 as its first share. Shares of 30 and 20
  // leave 50 percent, so 500; 150 and -100 also sum to 50. Where the others sum to more than 100,
  // or their sum does not fit 64 bits, the first kind is expected to get the full 1000.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  for (const Case& c : {Case{30, 20, 500}, Case{60, 60, 1000}, Case{0, 0, 1000},
                        Case{150, -100, 500}, Case{kMax, kMax, 1000}}) {
    ValueMap g = {{"area", 10.0},
                  {"plants_per_da", 100},
                  {"tree_kind", "Gran"},
                  {"plant_type", "P60"},
                  {"plant_type_1_percent", 0},
                  {"tree_kind_2", "Furu"},
                  {"plant_type_2", "P90"},
                  {"plant_type_2_percent", c.share_2},
                  {"tree_kind_3", "Bjørk"},
                  {"plant_type_3_percent", c.share_3}};
    // Contains, because the rows of the other kinds differ from case to case.
    EXPECT_THAT(RowsOf({g}), ::testing::Contains(Row("Estimert antall Gran P60", c.first)))
        << c.share_2;
  }
  // A tree kind without a share gives nothing; one without a plant type counts under its name.
  ValueMap g = {{"area", 10.0},          {"plants_per_da", 100},
                {"tree_kind", "Gran"},   {"plant_type_1_percent", 70},
                {"tree_kind_2", "Furu"}, {"plant_type_2", "P90"}};
  EXPECT_THAT(RowsOf({g}),
              ElementsAre(Row("Estimert antall Gran", 700), Row("Totalt areal (daa)", 10)));
}

TEST(PlantTotals, NamesAddUpExactlyAndATotalFollows) {
  ValueMap lower = kGranP60;
  lower["tree_kind"] = "gran";
  // Plants sold without a planned density count under "Plantesalg". "gran" sorts after it, since
  // lower-case letters follow upper-case ones. The total is 4000 + 100 + 2000 and the area 3 * 10
  // + 2 * 2.5.
  ValueMap sale = {{"area", 2.5}, {"num_plants", 50}};
  EXPECT_THAT(
      RowsOf({kGranP60, kGranP60, lower, sale, sale}),
      ElementsAre(Row("Estimert antall Gran P60", 4000), Row("Estimert antall Plantesalg", 100),
                  Row("Estimert antall gran P60", 2000),
                  Row("Estimert totalt antall planter", 6100), Row("Totalt areal (daa)", 35)));
}

TEST(PlantTotals, TheCountOfOneMeasure) {
  struct Case {
    ValueMap attributes;
    int64_t count;
  };
  // The first case is 20 percent of 100 * 10. In the second the estimated 12 decares replace 11.6,
  // so 1200 and not 1160. The last two exceed 64 bits, one through each kind of area.
  const Case cases[] = {
      {{{"plants_per_da", 100},
        {"area", 10.0},
        {"job_type", "Suppleringsplanting"},
        {"dead_plants_perc", 20}},
       200},
      {{{"plants_per_da", 100}, {"area", 11.6}, {"estimated_area", 12}}, 1200},
      {{{"plants_per_da", 100}, {"area", 0.125}}, 13},  // 12.5 rounds away from zero
      {{{"plants_per_da", std::numeric_limits<int64_t>::max()}, {"estimated_area", 3}}, 0},
      {{{"plants_per_da", std::numeric_limits<int64_t>::max()}, {"area", 1e300}}, 0},
  };
  const auto col = Planting();
  for (const Case& c : cases) {
    const auto read = ReadPlantingGeom(*col, Geometry(*col, c.attributes));
    ASSERT_TRUE(read) << read.error().text() << Value(c.attributes).String();
    EXPECT_EQ(PlannedPlantCount(*read), c.count) << Value(c.attributes).String();
  }
  // Filled in by hand, so that a NaN area reaches the count without passing through a collection.
  PPlantingGeomCommon not_a_number;
  not_a_number.PLANTS_PER_DA = 1;
  not_a_number.AREA = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(PlannedPlantCount(not_a_number), 0);
  EXPECT_EQ(PercentOf(50, 3), 2);
  EXPECT_EQ(PercentOf(std::numeric_limits<int64_t>::max(), 1000), 0);
}

TEST(PlantTotals, OnlyPlantingMeasuresWithAreaOrPlantsCount) {
  // Without a density there are no plants, only the area row, where 12.5 rounds to 13.
  EXPECT_THAT(RowsOf({{{"area", 12.5}, {"tree_kind", "Gran"}}}),
              ElementsAre(Row("Totalt areal (daa)", 13)));
  EXPECT_THAT(RowsOf({{{"area", 0.0}}}), IsEmpty());

  const auto other = Planting("UMPMarkberedningGeom");
  TotalPlantsTable table;
  accumulateTotalPlantsTable(*other, Geometry(*other, kGranP60), table);
  EXPECT_THAT(table.Rows("no"), IsEmpty());
  // The blanks around the name are cut; the blank name is then empty and the zero count adds
  // nothing, so one row remains.
  table.acceptPlantType("  Gran P60 ", 5);
  table.acceptPlantType(" ", 5);
  table.acceptPlantType("Furu", 0);
  EXPECT_THAT(table.Rows("no"), ElementsAre(Row("Estimert antall Gran P60", 5)));
  EXPECT_THAT(table.Rows("no"), ElementsAre(Row("Estimert antall Gran P60", 5)));  // Unchanged.
}

}  // namespace
}  // namespace ovra::planner
