// The admin app's collections: everything of one company, unfiltered.
#include "base/log/log.h"
#include "org/companies/registry.h"
#include "org/geomjobtypes/job_types.h"
#include "org/syncconfig/tables.h"

namespace ovra::syncconfig {
namespace {

Row JobGeometry(const char* name) {
  return {.name = name, .feature = "SkogkulturGeom", .index = {kParentId}};
}

Row ControlCount(const char* name, const char* alias, const char* bucket) {
  return {.name = name,
          .alias = alias,
          .bucket = bucket,
          .batch = 1000,
          .flags = kNoPush,
          .index = {kParentId}};
}

Row EndReport(const char* name, const char* alias) {
  return {.name = name, .alias = alias, .batch = 1000, .flags = kNoPush | kNoMap};
}

Row FieldControl(const char* name, const char* alias, const char* bucket) {
  return {.name = name,
          .alias = alias,
          .bucket = bucket,
          .batch = 1000,
          .flags = kNoPush | kNoMap,
          .index = {kParentId}};
}

Row FieldControlCount(const char* name, const char* alias) {
  return {.name = name,
          .alias = alias,
          .batch = 1000,
          .flags = kNoPush | kNoMap,
          .index = {kParentId, "_ovrakontrollGlobalId"}};
}

std::vector<Child> zedaVudavCollectionTemplateChildren(std::string_view org_num) {
  std::vector<Child> children;
  for (const auto& type : geomjobtypes::AllJobTypes()) {
    if (type.IsDisabledForCompany(org_num)) continue;
    children.push_back({"P" + type.GeomColTorso + "Geom", kParentId, type.WorkTeamOrgNumField()});
  }
  for (const char* name : {"RegistreringerPunkt", "RegistreringerLinjer", "RegistreringerFlater"}) {
    children.push_back({name, kParentId, kWorkTeam});
  }
  return children;
}

Table Templates(std::string_view org_num) {
  // clang-format off
  Table table = {
      {.name = "RAravadaded", .feature = "Skogkultur", .bucket = "raravadaded", .flags = kNoMap,
       .index = {"_modified_Date"}, .children = zedaVudavCollectionTemplateChildren(org_num)},
      {.name = "RegistreringerPunkt", .feature = "RegistreringerPunkt", .batch = 1000,
       .index = {kParentId}},
      {.name = "RegistreringerLinjer", .feature = "RegistreringerLinjer", .index = {kParentId}},
      {.name = "RegistreringerFlater", .feature = "RegistreringerFlater", .index = {kParentId}},

      JobGeometry("PPlantingGeom"),
      JobGeometry("PUngskogpleieGeom"),
      JobGeometry("PMarkberedningGeom"),
      JobGeometry("PGrofterenskGeom"),
      JobGeometry("PForhandsryddingGeom"),
      JobGeometry("PSaaingGeom"),
      JobGeometry("PSkogskadeGeom"),
      JobGeometry("PInfrastrukturGeom"),
      JobGeometry("PGjodslingGeom"),
      JobGeometry("PSproytingGeom"),
      JobGeometry("PGravearbeidGeom"),
      JobGeometry("PSporskaderettingGeom"),
      JobGeometry("PStammekvistingGeom"),

      {.name = "SKOrgConfig", .feature = "SkogkulturOrgConfig", .flags = kNoMap},
      {.name = "DoneWork", .alias = "Utført arbeid", .feature = "DoneWork", .batch = 1000,
       .index = {kParentId, "_subCollection"}},
      {.name = "Fakturalinje", .alias = "Fakturalinje", .feature = "Fakturalinje", .batch = 1000,
       .flags = kNoMap, .index = {kParentId}},
      {.name = "PlantingMottakskontroll", .alias = "Mottakskontroll planting",
       .bucket = "plantingmottakskontroll", .batch = 1000, .flags = kNoPush, .index = {kParentId}},

      {.name = "Plantelager", .alias = "Plantelager", .feature = "Plantelager",
       .bucket = "plantelager", .batch = 1000,
       .children = {{"PlantelagerPlanter", "_locationGlobalId", ""}}},
      {.name = "PlantelagerPlanter", .alias = "Plantelager planter",
       .feature = "PlantelagerPlanter", .bucket = "plantelagerplanter", .batch = 1000,
       .flags = kNoMap, .index = {"_locationGlobalId"},
       .children = {{"PlantelagerTelling", "_plantsGlobalId", ""}}},
      {.name = "PlantelagerTelling", .alias = "Plantelager telling",
       .feature = "PlantelagerTelling", .bucket = "plantelagertelling", .batch = 1000,
       .flags = kNoMap, .index = {"_locationGlobalId", "_plantsGlobalId"}},

      ControlCount("PlantingTelling", "Telling planting", "plantingtelling"),
      ControlCount("SaaingTelling", "Telling såing", "saaingtelling"),
      ControlCount("ForhandsryddingTelling", "Telling forhåndsrydding", "forhandsryddingtelling"),
      ControlCount("MarkberedningTelling", "Telling markberedning", "markberedningtelling"),
      ControlCount("UngskogpleieTelling", "Telling ungskogpleie", "ungskogpleietelling"),

      {.name = "Sluttrapport", .alias = "Status fra entreprenør", .batch = 1000, .flags = kNoMap},
      EndReport("SluttrapportPlanting", "Sluttrapport planting"),
      EndReport("SluttrapportMarkberedning", "Sluttrapport markberedning"),
      EndReport("SluttrapportUngskogpleie", "Sluttrapport ungskogpeie"),
      EndReport("SluttrapportGrofterensk", "Sluttrapport grøfterensk"),
      EndReport("SluttrapportForhandsrydding", "Sluttrapport forhåndsdrydding"),
      EndReport("SluttrapportSaaing", "Sluttrapport såing"),
      EndReport("SluttrapportGjodsling", "Sluttrapport gjødsling"),
      EndReport("SluttrapportGravearbeid", "Sluttrapport gravearbeid"),
      EndReport("SluttrapportSporskaderetting", "Sluttrapport sporskaderetting"),
      EndReport("SluttrapportSproyting", "Sluttrapport sprøyting"),
      EndReport("SluttrapportStammekvisting", "Sluttrapport stammekvisting"),

      FieldControl("POvrakontrollPlanting", "Ovrakontroll planting", "_povrakontroll_planting"),
      FieldControlCount("POvrakontrollPlantingTelling", "Ovrakontroll planting telling"),
      FieldControl("POvrakontrollUngskogpleie", "Ovrakontroll ungskogpleie",
                   "_povrakontroll_ungskogpleie"),
      FieldControlCount("POvrakontrollUngskogpleieTelling", "Ovrakontroll ungskogpleie telling"),
  };
  // clang-format on
  if (companies::HasPlantSale(org_num)) table.push_back(JobGeometry("PPlantesalgGeom"));
  return table;
}

Table FixedCollections(std::string_view org_num) {
  const bool vsys = companies::HasVsys(org_num);
  // clang-format off
  return {
      {.name = vsys ? "UMRegister" : "OQRegister", .alias = "Register", .feature = "Register",
       .bucket = "planner-sync-dbs", .batch = 10000, .flags = kNoPush | kNoMap,
       .index = {"OrgNum", "Fts"}, .initial_dump = vsys ? "UMRegister.sync.db" : ""},
      {.name = "OQPJobAssignment", .alias = "Tildelte oppdrag", .feature = "JobAssignments",
       .batch = 1000, .flags = kNoPush | kNoMap, .index = {kParentId, kWorkTeam},
       .filter = Filter{.ors = {{kWorkTeam, kOrgNumPlaceholder}}}},
  };
  // clang-format on
}

void addSkogfondSyncConfig(SyncConfig& config, const ServerFeatureAccess& access) {
  Table table;
  for (const std::string& org_num : config.OrgNums) {
    if (!IsSkogfondEnabled(config.IsBeta, org_num, access)) continue;
    const std::string prefix = companies::PrefixForOrgNum(org_num);
    for (const std::string_view name : kForestFundCollections) {
      if (prefix.empty()) {
        log::Errorf("Org prefix missing for org num %v", org_num);
        continue;
      }
      table.push_back({.name = prefix + std::string(name),
                       .alias = std::string(name),
                       .feature = kSkogfondFeature,
                       .flags = kNoMap,
                       .index = {kParentId}});
    }
  }
  AppendRows(table, config.IsBeta, config.Collections);
}

}  // namespace

Result<SyncConfig> zedavudavSyncConfig(SyncConfig config, const ServerFeatureAccess& access) {
  if (config.OrgNums.size() != 1) return Errorf("user does not have access to an organization");
  const std::string& org_num = config.OrgNums.front();
  AppendRows(Templates(org_num), config.IsBeta, config.CollectionTemplates);
  AppendRows(FixedCollections(org_num), config.IsBeta, config.Collections);
  addSkogfondSyncConfig(config, access);
  return config;
}

}  // namespace ovra::syncconfig
