#include "org/accesscontrol/definitions.h"

#include <string>

#include "base/text/strings.h"
#include "org/geomjobtypes/job_types.h"

namespace ovra::accesscontrol {
namespace {

enum RuleFlag : unsigned {
  kPlannerFull = 1U << 0,
  kInCompany = 1U << 1,
  kSkogkulturJob = 1U << 2,
  kWorkTeam = 1U << 3,
  kJobParent = 1U << 4,
  kServiceOrder = 1U << 5,
  kBypassVisibility = 1U << 6,
  kReadOnly = 1U << 7,
  kTokenWrite = 1U << 8,
};

enum Token : unsigned { kOq = 1, kSdPlanner = 2, kSdContractor = 4 };

struct Row {
  const char* identifier;
  std::vector<std::string> collections;  // Without the company's prefix.
  unsigned rule;
  unsigned tokens;
  const char* description;
};

std::vector<Row> CompanyRows() {
  return {
      {"deleted-objects",
       {"PDelteObjekter"},
       kPlannerFull | kInCompany | kBypassVisibility,
       kOq | kSdPlanner,
       "Deleted objects - planners (VHX) get full access"},
      {"raravadaded",
       {"RAravadaded"},
       kPlannerFull | kInCompany | kJobParent | kBypassVisibility,
       kOq | kSdPlanner,
       "RAravadaded - planners (VHX) get full access, contractors read via skogkultur parent"},
      {"pordre",
       {"POrdre"},
       kPlannerFull | kInCompany | kServiceOrder | kBypassVisibility,
       kOq | kSdPlanner | kSdContractor,
       "POrdre (hogst) - planners (VHX) get full access, contractors read via service order"},
      {"biologitjeneste",
       {"Biologitjeneste"},
       kPlannerFull | kInCompany | kBypassVisibility,
       kOq | kSdPlanner,
       "Biologitjeneste - planners (VHX) get full read/write access"},
      {"ovrakontroll-planner",
       {"OvrakontrollDrift", "POvrakontrollPlanting", "POvrakontrollUngskogpleie",
        "POvrakontrollUngskogpleieTelling"},
       kPlannerFull | kInCompany | kBypassVisibility,
       kOq | kSdPlanner,
       "OvrakontrollPlanner - planners get full access"},
      {"ovrakontroll-avsluttet",
       {"OvrakontrollAvsluttet"},
       kPlannerFull | kInCompany | kBypassVisibility,
       kOq | kSdPlanner | kSdContractor,
       "OvrakontrollAvsluttet - planners (VHX) get full access"},
      {"forevar",
       {"ForeVar"},
       kPlannerFull | kInCompany | kBypassVisibility,
       kOq | kSdPlanner,
       "ForeVar - planners (VHX) get full access"},
      {"ovrakontroll-telling", geomjobtypes::AllOvrakontrollTellingPatterns(""),
       kPlannerFull | kInCompany | kWorkTeam | kBypassVisibility, kOq | kSdPlanner | kSdContractor,
       "OvrakontrollTelling - planners (VHX) get full access, contractors write via "
       "_workTeamOrgNum"},
      {"stand-readonly",
       {"Stand"},
       kInCompany | kJobParent | kBypassVisibility | kReadOnly,
       kOq | kSdPlanner | kSdContractor,
       "Read-only access to Stand data"},
      {"contractor-sporlogg",
       {"Sporlogg"},
       kInCompany | kWorkTeam | kServiceOrder | kBypassVisibility | kTokenWrite,
       kOq | kSdPlanner | kSdContractor,
       "Contractor config for ovralogg tracklog; writes require a valid token but may arrive "
       "before the parent order"},
      {"contractor-tracklog",
       {"RegistreringerPunkt", "RegistreringerLinjer", "RegistreringerFlater", "HenPolygon",
        "HenPoint", "HenLine", "MisPoint", "MisPolygon", "MisLine"},
       kInCompany | kWorkTeam | kServiceOrder | kBypassVisibility,
       kOq | kSdPlanner | kSdContractor,
       "Contractor config for ovralogg tracklog and registreringer"},
      {"miljo-ovralogg",
       {"MiljoPunkt", "MiljoLinjer", "MiljoFlater"},
       kPlannerFull | kInCompany | kBypassVisibility,
       kOq | kSdPlanner,
       "Miljo collections - planners (VHX) get full read/write access"},
      {"miljo-planner",
       {"PMiljo", "Miljo"},
       kPlannerFull | kInCompany | kBypassVisibility,
       kOq | kSdPlanner,
       "Miljo and PMiljo - planner-only collections for OQ and SD planner tokens"},
      {"hogst-ovralogg",
       {"Skogbrann", "PTommerdrift", "WorkOrderAcceptance", "EgenkontrollLass", "EgenkontrollHogst",
        "Egenkontroll", "Stem", "ContractorPoint", "Incident", "Action", "WorkReport"},
       kPlannerFull | kInCompany | kServiceOrder | kBypassVisibility,
       kOq | kSdPlanner | kSdContractor,
       "Hogst/Ovralogg collections - contractors can read/write via _serviceOrderId validation, "
       "planners can read"},
      {"inventory-place",
       {"Plantelager", "PlantelagerPlanter", "Inventory", "InventoryPlace", "InventoryProduct"},
       kInCompany | kSkogkulturJob,
       kOq,
       "Inventory place access for planners and contractors with jobs"},
      {"inventory-transaction",
       {"InventoryTransaction", "PlantelagerTelling"},
       kInCompany | kSkogkulturJob | kWorkTeam | kJobParent,
       kOq,
       "Inventory transaction access via skogkultur job, _parentGlobalId, or _workTeamOrgNum "
       "field"},
      {"session",
       {"Session"},
       kBypassVisibility | kTokenWrite,
       kOq | kSdPlanner | kSdContractor,
       "Session data - write only with valid token, read only with visibility mode always"},
      {"ovraboks-session",
       {"OvraBoksSession"},
       kInCompany | kServiceOrder | kBypassVisibility,
       kOq | kSdPlanner | kSdContractor,
       "OvraBoks session data - access via company membership, order access, or visibility mode; "
       "planners do not get full access"},
      {"skogkultur-geom", geomjobtypes::AllGeomCollectionPatterns(""),
       kPlannerFull | kInCompany | kWorkTeam | kJobParent | kBypassVisibility,
       kOq | kSdPlanner | kSdContractor,
       "Skogkultur geometry - planners (VHX) get full access, contractors (VH) read via skogkultur "
       "parent"},
      {"org-config",
       {"PlantingMottakskontroll", "DoneWork", "Sluttrapport", "SKOrgConfig", "Org"},
       kPlannerFull | kInCompany | kWorkTeam | kBypassVisibility,
       kOq | kSdPlanner,
       "Org config - planners can read/write, contractors can read via orgNum field"},
      {"counting-collections", geomjobtypes::AllCountingCollectionPatterns(""),
       kPlannerFull | kInCompany | kWorkTeam | kBypassVisibility, kOq | kSdPlanner | kSdContractor,
       "Counting/Telling - planners (VHX) get full access, contractors write via _workTeamOrgNum"},
      {"sluttrapport-collections", geomjobtypes::AllSluttrapportCollectionPatterns(""),
       kPlannerFull | kInCompany | kWorkTeam | kBypassVisibility, kOq | kSdPlanner,
       "Sluttrapport - contractors write via _workTeamOrgNum, planners (VHX) get full access"},
      {"sluttrapport-telling-collections", geomjobtypes::AllSluttrapportTellingPatterns(""),
       kPlannerFull | kInCompany | kWorkTeam | kBypassVisibility, kOq | kSdPlanner | kSdContractor,
       "SluttrapportTelling - planners (VHX) get full read/write access, contractors write via "
       "_workTeamOrgNum"},
      {"skogfond",
       {"Skogfond", "SkogfondNyplanting", "SkogfondSuppleringsplanting", "SkogfondMarkberedning",
        "SkogfondSaaing", "SkogfondUngskogpleie", "SkogfondForhandsryddTynning",
        "SkogfondGrofteBekkerensk", "SkogfondSkogskade"},
       kInCompany,
       kOq,
       "Skogfond collections - read/write access for direct company members with OQ token"},
      {"fakturalinje",
       {"Fakturalinje"},
       kInCompany,
       kOq,
       "Fakturalinje - read/write access for direct company members with OQ token"},
  };
}

aclpb::AccessControl OpenToAnyToken() {
  aclpb::AccessControl definition;
  for (const char* name :
       {"OQPJobAssignment", "UMRireroro", "UMRegister", "OQRegister", "Grunneiendom"}) {
    definition.add_collections(name);
  }
  definition.mutable_acceptedtokensource()->set_anytoken(true);
  return definition;
}

aclpb::AccessControl FromRow(const Row& row) {
  aclpb::AccessControl definition;
  definition.set_identifier(row.identifier);
  definition.set_description(row.description);
  for (const std::string& name : row.collections) {
    definition.add_collections(text::Concat({kCompanyPrefixPlaceholder, name}));
  }

  aclpb::Rule& rule = *definition.mutable_rule();
  rule.set_grantsdplannerfull((row.rule & kPlannerFull) != 0);
  rule.set_userincompany((row.rule & kInCompany) != 0);
  rule.set_userhasskogkulturjob((row.rule & kSkogkulturJob) != 0);
  rule.set_featureworkteammatch((row.rule & kWorkTeam) != 0);
  rule.set_lookuraravadadedparent((row.rule & kJobParent) != 0);
  rule.set_lookupserviceorder((row.rule & kServiceOrder) != 0);
  rule.set_bypassvisibility((row.rule & kBypassVisibility) != 0);
  rule.set_readonly((row.rule & kReadOnly) != 0);
  rule.set_allowtokenwrite((row.rule & kTokenWrite) != 0);

  aclpb::AcceptedTokenSource& tokens = *definition.mutable_acceptedtokensource();
  tokens.set_oqtoken((row.tokens & kOq) != 0);
  tokens.set_sdplannertoken((row.tokens & kSdPlanner) != 0);
  tokens.set_sdcontractortoken((row.tokens & kSdContractor) != 0);
  return definition;
}

}  // namespace

const std::vector<aclpb::AccessControl>& Definitions() {
  static const auto* const definitions = [] {
    auto* all = new std::vector{OpenToAnyToken()};
    for (const Row& row : CompanyRows()) all->push_back(FromRow(row));
    return all;
  }();
  return *definitions;
}

}  // namespace ovra::accesscontrol
