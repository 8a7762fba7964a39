#include "planner/assignments/assignments.h"

#include <algorithm>

#include "base/crypto/random.h"
#include "base/log/log.h"
#include "model/collection/read_values.h"
#include "org/geomjobtypes/job_types.h"
#include "planner/registers/registers.h"
#include "sync/assignments/assignments.h"
#include "sync/features/by_global_id.h"

namespace ovra::planner {
namespace {

// The first switch of that exact name, or null.
const pb::ConfigFeatureSwitch* Switch(const PlannerState& state, std::string_view name) {
  if (state.orgConfig == nullptr) return nullptr;
  for (const pb::ConfigFeatureSwitch& entry : state.orgConfig->featureswitches()) {
    if (entry.feature() == name) return &entry;
  }
  return nullptr;
}

// The name of the first contractor that the party register finds by the organisation number.
Result<std::string> ContractorName(const PlannerState& state, std::string_view org_num) {
  ASSIGN_OR_RETURN(const std::vector<registers::RegisterResult> found,
                   registers::doSearchRegisterByNameOrOrgNum(state, org_num, "CONTRACTOR"));
  if (found.empty()) return Errorf("no contractor found");
  return found.front().Name;
}

Status NoSyncDatabases() { return Errorf("no sync databases"); }

}  // namespace

std::optional<JobAssignment> fetchLegacyJobAssignment(PlannerEnv&, const PlannerStatePtr& state,
                                                      const std::string& parent_global_id,
                                                      const std::string& collection) {
  if (state->syncDbs == nullptr) return std::nullopt;
  const Result<syncfeatures::FoundFeature> found =
      syncfeatures::PBFeatureForGlobalIDParams(*state->syncDbs, parent_global_id, collection);
  if (!found) {
    log::Errorf("Unable to get feature for %v: %v", parent_global_id, found.error());
    return std::nullopt;
  }
  if (found->Coll == nullptr) {
    log::Errorf("No column found for %v", collection);
    return std::nullopt;
  }
  if (!found->Feature) return std::nullopt;
  const geomjobtypes::GeomJobType* type =
      collection.ends_with("Geom") ? geomjobtypes::JobTypeForCollection(collection) : nullptr;
  if (type == nullptr) {
    log::Errorf("Unknown job type for %v", collection);
    return std::nullopt;
  }
  std::string org_num = model::StringValueForAttrNameNoErr(*found->Coll, found->Feature->values(),
                                                           type->WorkTeamOrgNumField());
  if (org_num.empty()) return std::nullopt;
  std::string name;
  if (Result<std::string> found_name = ContractorName(*state, org_num); found_name) {
    name = *std::move(found_name);
  } else {
    log::Errorf("Unable to search for org %v: %v", org_num, found_name.error());
  }
  return JobAssignment{parent_global_id, collection, std::move(org_num), std::move(name)};
}

JobAssignments fetchAllJobAssignments(PlannerEnv& env, const PlannerStatePtr& state,
                                      const std::string& parent_global_id,
                                      const std::string& collection) {
  JobAssignments list;
  if (auto legacy = fetchLegacyJobAssignment(env, state, parent_global_id, collection)) {
    list.push_back(*std::move(legacy));
  }
  const Result<assignments::JobAssignments> records =
      state->syncDbs == nullptr
          ? Result<assignments::JobAssignments>(NoSyncDatabases().error())
          : assignments::JobAssignmentsForParentGlobalID(*state->syncDbs, parent_global_id);
  if (!records) {
    log::Errorf("Error loading existing jobs: %v", records.error());
    return list;
  }
  for (const model::OQPJobAssignment& record : *records) {
    // A team of the job's other measures is none of these; removing it here would find nothing.
    if (!record.P_SUBCOLLECTION.empty() && record.P_SUBCOLLECTION != collection) continue;
    JobAssignment one = {record.P_PARENTGLOBALID, collection, record.P_WORKTEAMORGNUM,
                         record.WORKTEAMORGNAME};
    const bool listed = std::ranges::any_of(list, [&](const JobAssignment& other) {
      return other.ParentGlobalID == one.ParentGlobalID &&
             other.WorkTeamOrgNum == one.WorkTeamOrgNum && other.SubCollection == one.SubCollection;
    });
    if (!listed) list.push_back(std::move(one));
  }
  return list;
}

ByteResult SilvicultureJobAssignments(PlannerEnv& env, const PlannerStatePtr& state,
                                      const std::string& parent_global_id,
                                      const std::string& collection) {
  return NewByteResultJSON(fetchAllJobAssignments(env, state, parent_global_id, collection));
}

Status AssignSilvicultureJobAssignments(PlannerEnv&, const PlannerStatePtr& state,
                                        const std::string& parent_global_id,
                                        const std::string& work_team_org_num,
                                        const std::string& collection) {
  if (state->syncDbs == nullptr) return NoSyncDatabases();
  // A record of no job is on no job's list and no removal finds it, yet it would be synced to
  // every planner; one of no team names nobody to do the work.
  if (parent_global_id.empty()) return Errorf("no job to assign a work team to");
  if (work_team_org_num.empty()) return Errorf("no work team to assign");
  std::string name = work_team_org_num;
  if (Result<std::string> found = ContractorName(*state, work_team_org_num); found) {
    name = *std::move(found);
  } else {
    log::Errorf("Unable to search for work team org %v: %v", work_team_org_num, found.error());
  }
  model::OQPJobAssignment record;
  record.P_GLOBALID = crypto::NewUuid();
  record.P_PARENTGLOBALID = parent_global_id;
  record.P_WORKTEAMORGNUM = work_team_org_num;
  record.WORKTEAMORGNAME = name;
  record.TEAMNAME = name;
  // A name without a company prefix has none to give.
  record.P_PARENTCOLLECTION =
      collection.substr(0, std::min<size_t>(2, collection.size())) + "RAravadaded";
  record.P_SUBCOLLECTION = collection;
  return assignments::AssignJob(*state->syncDbs, record);
}

Status RemoveSilvicultureJobAssignment(PlannerEnv&, const PlannerStatePtr& state,
                                       const std::string& parent_global_id,
                                       const std::string& work_team_org_num,
                                       const std::string& collection) {
  if (state->syncDbs == nullptr) return NoSyncDatabases();
  return assignments::RemoveSilvicultureJobAssignment(*state->syncDbs, parent_global_id,
                                                      work_team_org_num, collection);
}

Status RemoveTommerdriftJobAssignment(PlannerEnv&, const PlannerStatePtr& state,
                                      const std::string& parent_global_id,
                                      const std::string& work_team_org_num) {
  if (state->syncDbs == nullptr) return NoSyncDatabases();
  return assignments::RemoveTommerdriftJobAssignment(*state->syncDbs, parent_global_id,
                                                     work_team_org_num);
}

bool IsSilvicultureJobAssignmentsEnabled(PlannerEnv&, const PlannerStatePtr& state) {
  const auto* entry = Switch(*state, "multiSilviJobAssignments");
  return entry != nullptr && entry->enabled();
}

bool IsAddingGeoJsonToPurchaseOrderDisabled(PlannerEnv&, const PlannerStatePtr& state) {
  const auto* entry = Switch(*state, "addGeoJsonToPurchaseOrder");
  return entry != nullptr && !entry->enabled();
}

}  // namespace ovra::planner
