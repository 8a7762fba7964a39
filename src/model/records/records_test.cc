/*
 * Tests several small record types together: the typed records with a geometry, plant counts,
 * report tables, property numbers, connected features and work-order file names. Each test builds
 * its input in place and needs nothing from the others.
 */
#include "base/value/json.h"
#include "geo/geometry/wkb.h"
#include "model/records/connected_features.h"
#include "model/records/gbnr.h"
#include "model/records/inventory_records.h"
#include "model/records/job_records.h"
#include "model/records/order_records.h"
#include "model/records/table_struct.h"
#include "model/records/work_order_file.h"
#include "testing/check/check.h"

namespace ovra::model {
namespace {

// Sets an id and a point, then counts the JSON keys. The count fails when a field is added or
// dropped, or when the geometry slips in among the attributes.
template <ModelWithGeomInterface T>
void ExpectOnlyAttributesInJson(size_t count) {
  T record;
  record.P_GLOBALID = "id";
  EXPECT_EQ(record.GetGeometryBytes(), "");
  record.SetGeometry(geometry::Point{1, 2});
  EXPECT_EQ(geometry::UnmarshalWkb(record.GetGeometryBytes()), *record.GetGeometry());

  const Value json = ParseJson(ToJson(record).value()).value();
  EXPECT_EQ(json.Get("_globalId"), "id");
  EXPECT_EQ(json.AsMap().size(), count) << ConstRef(record).TypeName();
}

TEST(TypedRecords, KeepTheirGeometryOutOfTheirAttributes) {
  ExpectOnlyAttributesInJson<OQFakturalinje>(13);
  ExpectOnlyAttributesInJson<OQPJobAssignment>(25);
  ExpectOnlyAttributesInJson<RAravadadedCommon>(63);
  ExpectOnlyAttributesInJson<BiologitjenesteCommon>(29);
  ExpectOnlyAttributesInJson<SkogbrannCommon>(49);
  ExpectOnlyAttributesInJson<InventoryPlaceCommon>(7);
  ExpectOnlyAttributesInJson<InventoryTransactionCommon>(18);
}

TEST(NumPlants, CountsOnePlace) {
  ASSERT_OK_AND_ASSIGN(const auto products, ParseJson<InventoryProductCommonList>(R"([
      {"_inventoryPlaceGlobalId": "a", "numPlants": 100},
      {"_inventoryPlaceGlobalId": "b", "numPlants": 20},
      {"_inventoryPlaceGlobalId": "a", "numPlants": 3}])"));
  // 100 + 3 for place "a"; the 20 of place "b" stay out.
  EXPECT_EQ(NumPlants(products, "a"), 103);
}

TEST(TableStruct, TurnsValuesIntoTexts) {
  TableStruct table;
  table.AddHeader({"Antall", "Pris"});
  // A row may be longer than the header, and 2e6 takes its short form "2e+06".
  table.AddRow(1, 2.5, "x", true, 2e6);
  table.AddRow("a", "b");
  EXPECT_EQ(ToJson(table.ToJSON().value()),
            R"({"headers":["Antall","Pris"],)"
            R"("rows":[{"cells":["1","2.5","x","true","2e+06"]},{"cells":["a","b"]}]})");
}

TEST(GBNR, ShowsALeaseholdOnlyWhenThereIsOne) {
  EXPECT_EQ((GBNR{"3001", 12, 5}.String()), "3001-12-5");
  // A leasehold of 0 that is given is shown, so its presence decides and not its value.
  EXPECT_EQ(Sprint(GBNR{"3001", 12, 5, 0}), "3001-12-5-0");
}

TEST(ConnectedFeatures, TakeOverConnectionsButNeverClearThem) {
  const auto order = [](const char* id, const char* type, bool connected) {
    return ConnectedFeaturesOrder{.GlobalID = id, .OrderType = type, .Connected = connected};
  };
  ConnectedFeatures found{{order("a", "x", false), order("a", "y", false), order("b", "x", true)}};
  // The first order matches on id and type and becomes connected. The second shares only the id
  // and stays as it was. The third keeps its connection although the other list says false.
  found.FlagExistingConnections({{order("b", "x", false), order("a", "x", true)}});
  EXPECT_TRUE(found.Orders[0].Connected);
  EXPECT_FALSE(found.Orders[1].Connected);
  EXPECT_TRUE(found.Orders[2].Connected);
}

// "03" keeps its zero in the old form, while "007" becomes "7" in the new one. With "(kopi)" at
// the end the word before the last is the date, which is no number.
TEST(WorkOrderFile, HasItsVersionInEitherNaming) {
  const std::pair<const char*, const char*> cases[] = {
      {"Arbeidsinstruks 2231 Versjon 03 12-4-2024.pdf", "3 03"},
      {"Arbeidsinstruks Versjon 3 12-4-2024.pdf (kopi)", "none"},
      {"ARBEIDSINSTRUKS__2231__007__20240412.pdf", "7 7"},
      {"ARBEIDSINSTRUKS__2231__0__99999999999999999999__5.pdf", "2231 2231"},
      {"ARBEIDSINSTRUKS__2231.pdf", "none"},
      {"arbeidsinstruks__2231__3__x.pdf", "none"},
  };
  for (const auto& [name, want] : cases) {
    const std::optional<VersionedFile> file = UmWorkOrderFileOld(name);
    EXPECT_EQ(file ? Sprintf("%v %v", file->Version, file->StringVersion) : "none", want) << name;
  }
}

}  // namespace
}  // namespace ovra::model
