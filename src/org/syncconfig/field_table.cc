// The field apps' collections: only what the user's work team has been assigned.
//
// Plant sale, the one job type that can be off for a company, is never in a field app, so the table
// is the same for every organisation.
#include "base/language/language.h"
#include "base/text/unicode.h"
#include "org/companies/registry.h"
#include "org/geomjobtypes/job_types.h"
#include "org/syncconfig/tables.h"

namespace ovra::syncconfig {
namespace {

using geomjobtypes::GeomJobType;

std::vector<GeomJobType> FieldJobTypes() {
  std::vector<GeomJobType> types = geomjobtypes::AllJobTypes();
  std::erase_if(types, std::mem_fn(&GeomJobType::IsDisabledForVozuVarora));
  return types;
}

// `fields`, and then the work-team attribute of each job type.
std::vector<std::string> devadavWorkTypeIndexFields(std::vector<std::string> fields = {}) {
  for (const GeomJobType& type : FieldJobTypes()) fields.push_back(type.WorkTeamOrgNumField());
  return fields;
}

std::vector<Child> devadavGeomChildRelations() {
  std::vector<Child> children;
  for (const GeomJobType& type : FieldJobTypes()) {
    children.push_back({"P" + type.GeomColTorso + "Geom", "", type.WorkTeamOrgNumField()});
  }
  return children;
}

std::vector<Equals> legacyWorkTeamOrgNumFilter() {
  std::vector<Equals> ors;
  for (const std::string& field : devadavWorkTypeIndexFields())
    ors.push_back({field, kOrgNumPlaceholder});
  return ors;
}

Equals AlwaysVisible() { return {"_visibilityMode", "always"}; }
Filter ByParent() { return {.by_parent = true, .ors = {AlwaysVisible()}}; }

Row Job() {
  Row row = {.name = "RAravadaded",
             .alias = "Skogkulturkontrakt",
             .feature = "Skogkultur",
             .bucket = "raravadaded",
             .flags = kNoPush | kSendAllIds,
             .index = devadavWorkTypeIndexFields(),
             .filter = Filter{.without_active_job = true, .ors = legacyWorkTeamOrgNumFilter()},
             .children = devadavGeomChildRelations(),
             .full_text = {"_job_nrs", "forestOwnerName"}};
  row.filter->ors.push_back({"_accessGrants", kAccessGrantsPlaceholder});
  for (const char* name : {"RegistreringerPunkt", "RegistreringerLinjer", "RegistreringerFlater"}) {
    row.children.push_back({name, "", kWorkTeam});
  }
  return row;
}

Row JobGeometry(const char* name, const char* alias, const std::string& code) {
  return {.name = name,
          .alias = alias,
          .feature = "SkogkulturGeom",
          .flags = kNoPush,
          .index = {kParentId, kWorkTeam + code},
          .filter = ByParent()};
}

// What belongs to a job as a whole, whichever of its types the team works on.
Row OfWholeJob(const char* name, const char* alias, const char* feature) {
  return {.name = name,
          .alias = alias,
          .feature = feature,
          .index = devadavWorkTypeIndexFields({kParentId}),
          .filter = ByParent()};
}

Row EndReport(const char* name, const char* alias, const char* feature = "") {
  return {
      .name = name, .alias = alias, .feature = feature, .index = {kWorkTeam}, .filter = ByParent()};
}

Table Templates() {
  // clang-format off
  return {
      {.name = "Session", .alias = "Session", .feature = "Session", .bucket = "session",
       .flags = kNoPull, .filter = Filter{.ors = {AlwaysVisible()}}},
      Job(),
      {.name = "SKOrgConfig",
       .alias = "Planleggers prioritering av oppdrag for en entreprenørorganisasjon",
       .feature = "SkogkulturOrgConfig", .flags = kNoMap, .index = {"orgNum"},
       .filter = Filter{.without_active_job = true, .ors = {{"orgNum", kOrgNumPlaceholder}}}},

      JobGeometry("PPlantingGeom", "Planting", "PL"),
      JobGeometry("PForhandsryddingGeom", "Forhåndsrydding", "FR"),
      JobGeometry("PSaaingGeom", "Såing", "SA"),
      JobGeometry("PSkogskadeGeom", "Skogskade", "SS"),
      JobGeometry("PInfrastrukturGeom", "Infrastruktur", "IS"),
      JobGeometry("PMarkberedningGeom", "Markberedning", "MB"),
      {.name = "Sporlogg", .alias = "Sporlogg", .index = {kParentId}, .filter = ByParent()},
      JobGeometry("PUngskogpleieGeom", "Ungskogpleie", "UP"),
      JobGeometry("PGrofterenskGeom", "Grøfterensk", "GR"),
      JobGeometry("PGjodslingGeom", "Gjødsling", "GJ"),
      JobGeometry("PSproytingGeom", "Sprøyting", "SP"),
      JobGeometry("PGravearbeidGeom", "Gravearbeid", "GA"),
      JobGeometry("PSporskaderettingGeom", "Sporskaderetting", "SR"),
      JobGeometry("PStammekvistingGeom", "Stammekvisting", "SK"),

      OfWholeJob("RegistreringerPunkt", "Registreringer punkt", "RegistreringerPunkt"),
      OfWholeJob("RegistreringerLinjer", "Registreringer linjer", "RegistreringerLinjer"),
      OfWholeJob("RegistreringerFlater", "Registreringer flater", "RegistreringerFlater"),

      {.name = "Org", .alias = "Felles attributter for en skogkultur entrep org",
       .index = {kWorkTeam}, .filter = Filter{.ors = {{kWorkTeam, kOrgNumPlaceholder}}}},
      {.name = "Sluttrapport", .alias = "Attributter for en SK-ordre", .index = {kWorkTeam},
       .filter = Filter{.without_active_job = true, .ors = {{kWorkTeam, kOrgNumPlaceholder}}}},

      EndReport("SluttrapportMarkberedning", "Skogkultur sluttrapport markberedning"),
      EndReport("SluttrapportPlanting", "Skogkultur sluttrapport planting", "SluttrapportPlanting"),
      EndReport("SluttrapportUngskogpleie", "Skogkultur sluttrapport ungskogpleie"),
      EndReport("SluttrapportForhandsrydding", "Skogkultur sluttrapport forhåndsrydding"),
      EndReport("SluttrapportGrofterensk", "Skogkultur sluttrapport grøfterensk"),
      EndReport("SluttrapportGjodsling", "Skogkultur sluttrapport gjødsling"),
      EndReport("SluttrapportGravearbeid", "Skogkultur sluttrapport gravearbeid"),
      EndReport("SluttrapportSaaing", "Skogkultur sluttrapport såing"),
      EndReport("SluttrapportSporskaderetting", "Skogkultur sluttrapport sporskaderetting"),
      EndReport("SluttrapportSproyting", "Skogkultur sluttrapport sprøyting"),
      EndReport("SluttrapportStammekvisting", "Skogkultur sluttrapport stammekvisting"),

      {.name = "DoneWork", .alias = "Utført arbeid", .feature = "DoneWork",
       .index = {kWorkTeam, kParentId, "_subCollection"}, .filter = ByParent()},
      {.name = "PlantingMottakskontroll", .alias = "Mottakskontroll",
       .bucket = "plantingmottakskontroll", .index = {kWorkTeam, kParentId}, .filter = ByParent()},

      {.name = "Plantelager", .alias = "Plantelager", .feature = "Plantelager",
       .bucket = "plantelager", .batch = 1000,
       .children = {{"PlantelagerPlanter", "_locationGlobalId", ""}}},
      {.name = "PlantelagerPlanter", .alias = "Plantelager planter",
       .feature = "PlantelagerPlanter", .bucket = "plantelagerplanter", .batch = 1000,
       .flags = kNoMap, .index = {"_locationGlobalId"},
       .children = {{"PlantelagerTelling", "_plantsGlobalId", ""}}},
      {.name = "PlantelagerTelling", .alias = "Plantelager telling",
       .feature = "PlantelagerTelling", .bucket = "plantelagertelling", .batch = 1000,
       .flags = kNoMap, .index = {"_locationGlobalId", "_plantsGlobalId", kParentId}},
  };
  // clang-format on
}

Table devaDavSyncConfigTellingCollectionTemplates() {
  const bool norwegian = language::Current() == "no";
  Table table;
  for (const GeomJobType& type : FieldJobTypes()) {
    if (!type.SupportsCountReporting) continue;
    const std::string name = type.GeomColTorso + "Telling";
    table.push_back(
        {.name = name,
         .alias = norwegian ? "Kontrolltelling " + type.AliasNO : "Control count " + type.AliasEN,
         .bucket = text::ToLower(name),
         .index = {kParentId, kWorkTeam},
         .filter = ByParent()});
  }
  return table;
}

Table StandCollections() {
  return {OfWholeJob("EHStand", "Tjodla bestand", "Stand"),
          OfWholeJob("EVStand", "Tjodla bestand", "Stand")};
}

Table devadavSyncConfigInventoryCollections() {
  const auto owners =
      companies::FilterByFeature(companies::CompanyRegistry(), companypb::HAS_INVENTORY);
  Table table;
  for (const std::string& prefix : companies::Prefixes(owners)) {
    // clang-format off
    table.insert(table.end(), {
        {.name = prefix + "InventoryPlace", .alias = "Plantelager", .flags = kNoPush},
        {.name = prefix + "InventoryProduct", .alias = "Plantelager produkt", .flags = kNoPush,
         .index = {"_inventoryPlaceGlobalId"}},
        {.name = prefix + "InventoryTransaction", .alias = "Plantelager transaksjon",
         .index = {kParentId}, .filter = ByParent()},
    });
    // clang-format on
  }
  return table;
}

}  // namespace

SyncConfig devadavSyncConfig(SyncConfig config) {
  config.OrganizationsWithAccessToAllFeatures = defaultAllFeatureAccessConfigs();
  AppendRows(Templates(), config.IsBeta, config.CollectionTemplates);
  AppendRows(devaDavSyncConfigTellingCollectionTemplates(), config.IsBeta,
             config.CollectionTemplates);
  AppendRows(StandCollections(), config.IsBeta, config.Collections);
  AppendRows(devadavSyncConfigInventoryCollections(), config.IsBeta, config.Collections);
  return config;
}

pb::ConfigSyncCollection FieldSessionCollection(std::string_view collection, bool is_test) {
  std::vector<pb::ConfigSyncCollection> rows;
  AppendRows({Templates().front()}, is_test, rows);
  rows.front().set_name(std::string(collection));
  return rows.front();
}

}  // namespace ovra::syncconfig
