/*
 * Checks which report collection, report id and template a geometry collection name and the
 * ongoing flag lead to, and which names give no setup.
 */
#include "documents/fieldcontrol/fieldcontrol.h"

#include <gtest/gtest.h>

namespace ovra::fieldcontrol {
namespace {

TEST(FieldControl, NamesTheReportOfAPlantingOrTendingMeasure) {
  struct Case {
    std::string_view collection;
    bool ongoing;
    std::string report_collection, report_id, template_name;
  };
  // The id is built from the first argument, the measure and the state: "a1" with a completed
  // planting gives "a1_Planting_Completed".
  const Case cases[] = {
      {"UMPPlantingGeom", true, "UMSluttrapportPlanting", "a1_Planting_Ongoing",
       "OvrakontrollOngoing"},
      {"HVPPlantingGeom", false, "HVPOvrakontrollPlanting", "a1_Planting_Completed",
       "OvrakontrollCompleted"},
      {"UMPUngskogpleieGeom", false, "UMPOvrakontrollUngskogpleie", "a1_Ungskogpleie_Completed",
       "OvrakontrollCompleted"},
      // The planning mark and the ending are not looked at.
      {"HVXUngskogpleieXXXX", true, "HVPOvrakontrollUngskogpleie", "a1_Ungskogpleie_Ongoing",
       "OvrakontrollOngoing"},
  };
  for (const Case& c : cases) {
    const std::optional<fieldcontrol::Setup> setup =
        SetupForSkogkulturGeom("a1", c.collection, c.ongoing);
    // ASSERT, not EXPECT: the lines below dereference the optional, so the test must end here when
    // it is empty.
    ASSERT_TRUE(setup.has_value()) << c.collection;
    EXPECT_EQ(setup->ReportCollection, c.report_collection);
    EXPECT_EQ(setup->ReportGlobalID, c.report_id);
    EXPECT_EQ(setup->TemplateName, c.template_name);
  }
}

TEST(FieldControl, KnowsNoOtherCollection) {
  // Near misses: another measure, no prefix, too short a name, no measure, a letter too many, a
  // letter missing.
  for (std::string_view name : {"UMPMarkberedningGeom", "PlantingGeom", "UM", "", "UMPGeom",
                                "UMPPlantingGeomX", "UMPUngskogpleieGem"}) {
    EXPECT_FALSE(SetupForSkogkulturGeom("a1", name, true).has_value()) << name;
  }
}

}  // namespace
}  // namespace ovra::fieldcontrol
