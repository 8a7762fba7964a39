#include "sync/assignments/job_filters.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "base/log/log.h"
#include "schema/wire/log_text.h"
#include "sync/assignments/assignments.h"
#include "sync/features/typed_queries.h"
#include "sync/messages/filters.h"

namespace ovra::assignments {
namespace {

using syncmessages::PBAttributeQueryFilters;
using syncmessages::StringFilter;

// By the planner's organisation number.
Result<std::map<std::string, JobAssignments>> allJobAssignmentsPerCompany(const SyncDbs& dbs) {
  ASSIGN_OR_RETURN(
      const JobAssignments all,
      syncfeatures::StructFeaturesForCollection<OQPJobAssignment>(dbs, kJobAssignmentCollection),
      "unable to get job assignments for %v", kJobAssignmentCollection);
  std::map<std::string, JobAssignments> per_company;
  for (const OQPJobAssignment& one : all) per_company[one.PLANNERORGNUM].push_back(one);
  return per_company;
}

// By collection. No list is empty.
std::map<std::string, PBAttributeQueryFilters> syncFiltersForCompany(
    const JobAssignments& assignments) {
  std::map<std::string, PBAttributeQueryFilters> wanted;
  for (const OQPJobAssignment& one : assignments) {
    const std::string& job = one.P_PARENTGLOBALID;
    wanted[one.P_PARENTCOLLECTION].push_back(StringFilter(one.P_PARENTFIELDNAME, job));
    wanted[one.P_SUBCOLLECTION].push_back(StringFilter(one.P_REFERENCEFIELDNAME, job));
  }
  return wanted;
}

PBAttributeQueryFilters Without(PBAttributeQueryFilters filters,
                                const PBAttributeQueryFilters& others) {
  std::erase_if(filters, [&](const pb::PBAttributeQueryFilter& filter) {
    return std::ranges::any_of(others, [&](const pb::PBAttributeQueryFilter& other) {
      return filter.key() == other.key() && filter.Value_case() == other.Value_case() &&
             filter.stringval() == other.stringval();
    });
  });
  return filters;
}

Status updateSyncFiltersForCollection(const SyncDbs& dbs, const std::string& collection,
                                      const PBAttributeQueryFilters& wanted) {
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection));
  ASSIGN_OR_RETURN(const pb::PBSyncInputFilter stored, client->GetSyncFilter());
  const auto existing = syncmessages::FiltersForField(stored, wanted.front().key());

  for (const pb::PBAttributeQueryFilter& filter : Without(existing, wanted)) {
    log::Infof("Removing filter %v from %v", wire::LogText(filter), collection);
    RETURN_IF_ERROR(client->RemoveSyncFilterAndRows(filter));
  }
  for (const pb::PBAttributeQueryFilter& filter : Without(wanted, existing)) {
    ASSIGN_OR_RETURN(const bool added, client->AddSyncFilter(filter));
    if (added) {
      log::Infof("Added filter %v to %v", wire::LogText(filter), collection);
    } else {
      log::Warnf("Filter %v was already added to %v", wire::LogText(filter), collection);
    }
  }
  return {};
}

}  // namespace

Status MaintainJobAssignmentJobFilters(const SyncDbs& dbs) {
  ASSIGN_OR_RETURN(const auto per_company, allJobAssignmentsPerCompany(dbs));
  for (const auto& [org_num, assignments] : per_company) {
    for (const auto& [collection, wanted] : syncFiltersForCompany(assignments)) {
      RETURN_IF_ERROR(updateSyncFiltersForCollection(dbs, collection, wanted));
    }
  }
  return {};
}

}  // namespace ovra::assignments
