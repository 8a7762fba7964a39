// Where the field-control report of a planned silviculture measure lives: its collection, the
// global id of its feature and its template, worked out from the measure alone, so that the admin
// service and the planner find or make the same report. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovra::fieldcontrol {

struct Setup {
  std::string ReportCollection;
  std::string ReportGlobalID;
  std::string TemplateName;
};

// For a measure of a collection named PREFIX "P" TORSO "Geom", where the torso is "Planting" or
// "Ungskogpleie"; none for any other collection. `ongoing` while the measure is going on.
std::optional<Setup> SetupForSkogkulturGeom(std::string_view global_id,
                                            std::string_view collection_name, bool ongoing);

}  // namespace ovra::fieldcontrol
