/*
 * Makes a layer document for a collection from its name alone. The name picks the first entry of a
 * table that fits, which gives the geometry type and the fields special to that kind. Fields are
 * laid in three rounds, the common ones, those of the kind and those of the caller, and a later
 * round replaces a field of the same name. Types with templates, a renderer and the id fields are
 * then added. A separate helper makes rectangular stands.
 */
#include "testing/app/layers.h"

#include <algorithm>
#include <string>

#include "base/value/json.h"
#include "org/geomjobtypes/job_types.h"

namespace ovra::fixture {
namespace {

using Fields = std::vector<FieldSpec>;

// One row of the table: a piece of text to look for anywhere in the collection's name, the
// geometry type without its "esriGeometry" prefix, and the fields that come on top of the common
// ones.
struct Kind {
  std::string_view name_contains;
  std::string_view shape;
  Fields fields;
};

// For each job type, the attribute `prefix` followed by its short form.
Fields PerJobType(Fields fields, std::string_view prefix, const std::string& type = "String") {
  // A job type with the short form "PL" turns the prefix "_workTeamOrgNum" into
  // "_workTeamOrgNumPL". The fields follow the list of job types, so a new type gets its field
  // without a change here.
  for (const auto& job_type : geomjobtypes::AllJobTypes()) {
    fields.push_back({std::string(prefix) + job_type.TwoLetterShortForm, type});
  }
  return fields;
}

// The work team's number is there both plain and once per job type, as the outer call appends the
// latter to the list.
Fields CommonFields() {
  // clang-format off
  return PerJobType({
      {"_type"}, {"_createdBy"}, {"_created_Date", "Double"}, {"_modifiedBy"},
      {"_modified_Date", "Double"}, {"_parentGlobalId"}, {"_subCollection"}, {"_workTeamOrgNum"},
      {"_visibilityMode"}, {"comment"}}, "_workTeamOrgNum");
  // clang-format on
}

// The first that fits counts.
std::vector<Kind> Kinds() {
  // clang-format off
  const Fields registration = {{"_geomGlobalId"}, {"bestand_str"}, {"tema"}, {"_headId"}};
  // Shared by the rows for the fund's measures below, so a change here reaches them all.
  const Fields fund_measure = {
      {"_hovedkode"}, {"tiltaksdato_Date", "Double"}, {"beskrivelse"}, {"hoh"}, {"arbeidskraft"},
      {"kostnad", "Double"}, {"antall", "Integer"}, {"bonitet"}, {"markslag"}, {"treslag"},
      {"antall_gran", "Integer"}, {"antall_furu", "Integer"}, {"antall_lauv", "Integer"},
      {"planting_etter_markberedning"}, {"tetthet_etter_supplering"}, {"froparti_id"},
      {"_title"}, {"title"}, {"h_hidden"}};
  // The order matters, since a name can contain several of these texts. "UMSkogfondSaaing"
  // contains both "SkogfondSaaing" and "Skogfond", and would get the invoice fields if the shorter
  // one came first. The last row has an empty text, which every name contains, so it must stay
  // last and must not be removed: the search relies on finding something.
  return {
      {"RAravadaded", "Point", PerJobType({
          {"_job_nrs"}, {"forestOwnerName"}, {"nickName"}, {"muniName"}, {"muniNum"},
          {"plannerOrgNum"}, {"_accessGrants"}, {"_connectedFeatures"}, {"_plantelagerGlobalId"},
          {"_defaultInventoryPlaceGlobalId"}, {"_UMPPlantingGeom_status"}},
          "orderPrioNum", "Integer")},
      {"Geom", "Polygon", {
          {"_title"}, {"bestand_str"}, {"tree_kind"}, {"proveniens"}, {"plant_type"},
          {"_plants_total", "Integer"}}},
      {"Plantelager", "Point", {
          {"name"}, {"_locationGlobalId"}, {"_plantsGlobalId"}, {"count", "Integer"}}},
      {"Telling", "Point", {
          {"_geomGlobalId"}, {"_geomSubType"}, {"bestand_str"}, {"count", "Integer"},
          {"height_cleared_trees_Decimal2"}}},
      {"DoneWork", "Polygon", {
          {"_title"}, {"bestand_str"}, {"tree_kind"}, {"requiredControlCounts"},
          {"missingControlCounts"}, {"avg_height_cleared_trees_Decimal2"},
          {"numPlanted", "Integer"}}},
      {"Sluttrapport", "Point", {
          {"workStatus"}, {"_workTeamOrgWorkers"}, {"_workTeamOrgTeams"},
          {"_signed_Boolean", "Integer"}}},
      {"RegistreringerPunkt", "Point", registration},
      {"RegistreringerLinjer", "Polyline", registration},
      {"RegistreringerFlater", "Polygon", registration},
      {"Sporlogg", "Polyline", {{"_headId"}}},
      {"Stand", "Polygon", {{"bestand_str"}}},
      {"Tommerdrift", "Polygon", {}},
      {"SKOrgConfig", "Point", PerJobType({{"orgNum"}}, "_orderPrio")},
      {"InventoryProduct", "Point", {
          {"_inventoryPlaceGlobalId"}, {"productName"}, {"numPlants", "Integer"}}},
      {"Session", "Point", {
          {"tema"}, {"_orgNum"}, {"_orderId"}, {"_geomGlobalId"}, {"_release"},
          {"_buildNum", "Integer"}, {"_android_Boolean", "Integer"}, {"_headId"},
          {"_sensitiveArterLogin"}, {"_osVer"}, {"_sdLogin"}, {"_oqLogin"}, {"_ssid"},
          {"_investigationMessage"}, {"_goOs"}, {"_goArch"}, {"_urlRewrites"}, {"_deviceModel"}}},
      // The forest fund's records: one collection per kind of measure, then the invoices.
      {"SkogfondNyplanting", "Point", fund_measure},
      {"SkogfondSuppleringsplanting", "Point", fund_measure},
      {"SkogfondMarkberedning", "Point", fund_measure},
      {"SkogfondForhandsryddTynning", "Point", fund_measure},
      {"SkogfondUngskogpleie", "Point", fund_measure},
      {"SkogfondGrofteBekkerensk", "Point", fund_measure},
      {"SkogfondSaaing", "Point", fund_measure},
      {"SkogfondSkogskade", "Point", fund_measure},
      {"Skogfond", "Point", {
          {"invoice"}, {"forestowneremail"}, {"copyemail"}, {"komnr"}, {"gardsnr", "Integer"},
          {"bruksnr", "Integer"}, {"festenr", "Integer"}, {"skogeiernavn"}, {"skogfondskonto"}}},
      // A purchase order: its JSON, what works it, and a few shadow fields of its own.
      {"Ordre", "Point", {
          {"_headId"}, {"_value"}, {"_serviceOrderId"}, {"_workTeamOrgNumHOGST"},
          {"_workTeamOrgNumLASS"}, {"_orderId"}, {"_forwarderOrderId"},
          {"approved_Boolean", "Integer"}, {"contractDate_Date", "Double"}, {"note"},
          {"forwardedDate_Date", "Double"}, {"forwardNoticeDate_Date", "Double"}}},
      {"", "Point", {{"name"}}},
  };
  // clang-format on
}

// A replaced field keeps its place in the list, and new ones go to the end. As each addition is
// seen by the next search, a name that occurs twice in `more` ends up as one field, with the later
// definition.
void AddOrReplace(Fields& fields, const Fields& more) {
  for (const FieldSpec& field : more) {
    const auto same = std::ranges::find(fields, field.name, &FieldSpec::name);
    if (same == fields.end()) {
      fields.push_back(field);
    } else {
      *same = field;
    }
  }
}

// Needs the layer's name to be set, as track logs get two types and other layers one. Each name
// serves as the type's id, its label and the "_type" that the template gives a new feature, so
// that a feature made from it falls under its own type.
void AddTemplates(featurelayer::FeatureLayerInfo& layer) {
  const std::vector<std::string> names =
      layer.Name.ends_with("Sporlogg")
          ? std::vector<std::string>{"Gravemaskin/markberedning", "Sporlogg, markberedning"}
          : std::vector<std::string>{"Standard"};
  ValueList types;
  for (const std::string& name : names) {
    const ValueMap prototype = {{"attributes", ValueMap{{"_type", name}}}};
    const ValueMap feature_template = {{"name", name}, {"prototype", prototype}};
    types.emplace_back(
        ValueMap{{"id", name}, {"name", name}, {"templates", ValueList{feature_template}}});
  }
  // The types are written as JSON and read into the layer that already has its name and fields.
  // This counts on ReadJson leaving alone what the document does not mention.
  ReadJson(ToJson(ValueMap{{"typeIdField", "_type"}, {"types", types}}).value(), layer).value();
}

}  // namespace

featurelayer::FeatureLayerInfo AppLayer(std::string_view collection, const Fields& more) {
  // Kept in a local variable because `kind` refers into it until the end of the function.
  const std::vector<Kind> kinds = Kinds();
  const Kind& kind = *std::ranges::find_if(
      kinds, [&](const Kind& candidate) { return collection.contains(candidate.name_contains); });
  Fields fields = CommonFields();
  // The fields of the kind go before those of the caller, so the caller has the last word. A
  // `more` with "count" as "Double" would replace the "Integer" one of a "Telling" collection.
  AddOrReplace(fields, kind.fields);
  AddOrReplace(fields, more);
  featurelayer::FeatureLayerInfo layer = LayerWith(fields, collection);
  // The shape "Polygon" becomes "esriGeometryPolygon".
  layer.GeometryType = "esriGeometry" + std::string(kind.shape);
  // The orders collection finds its features by head id.
  if (kind.name_contains == "Ordre") layer.GlobalIdField = "_headId";
  AddTemplates(layer);
  // The feature server refuses a layer without these two.
  layer.ObjectIdField = "OBJECTID";
  // Draws by "_type", the same attribute that tells the types apart, with one symbol entry for the
  // "Standard" type.
  layer.DrawingInfo.Renderer = {.Type = "uniqueValue",
                                .Field1 = "_type",
                                .UniqueValueInfos = {{.Label = "Standard", .Value = "Standard"}}};
  return layer;
}

// The ring is closed by repeating the first point. From (300000, 6700000) with 100 by 100 it runs
// east to (300100, 6700000), north to (300100, 6700100), west to (300000, 6700100) and back. Width
// and height should be positive: if just one were negative, the ring would run clockwise.
geometry::Geometry Rectangle(geometry::Point corner, double width, double height) {
  const auto [x, y] = corner;
  const geometry::Ring counter_clockwise = {
      {x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}, {x, y}};
  return geometry::MultiPolygon{{geometry::Polygon{{counter_clockwise}}}};
}

}  // namespace ovra::fixture
