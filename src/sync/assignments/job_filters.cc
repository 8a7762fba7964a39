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

// Every planner's: one collection may hold the jobs of several, and each planner's list alone
// would take the others' filters away.
Result<JobAssignments> allJobAssignments(const SyncDbs& dbs) {
  ASSIGN_OR_RETURN(
      JobAssignments all,
      syncfeatures::StructFeaturesForCollection<OQPJobAssignment>(dbs, kJobAssignmentCollection),
      "unable to get job assignments for %v", kJobAssignmentCollection);
  return all;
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

// By collection, each filter once. No list is empty. A record that names no job, or no collection
// or field for it, as other writers store them, asks nothing of that collection.
std::map<std::string, PBAttributeQueryFilters> syncFiltersForAssignments(
    const JobAssignments& assignments) {
  std::map<std::string, PBAttributeQueryFilters> wanted;
  const auto want = [&](const std::string& collection, const std::string& field,
                        const std::string& job) {
    if (collection.empty() || field.empty() || job.empty()) return;
    PBAttributeQueryFilters& filters = wanted[collection];
    PBAttributeQueryFilters filter = {StringFilter(field, job)};
    if (!Without(filter, filters).empty()) filters.push_back(std::move(filter.front()));
  };
  for (const OQPJobAssignment& one : assignments) {
    want(one.P_PARENTCOLLECTION, one.P_PARENTFIELDNAME, one.P_PARENTGLOBALID);
    want(one.P_SUBCOLLECTION, one.P_REFERENCEFIELDNAME, one.P_PARENTGLOBALID);
  }
  return wanted;
}

Status updateSyncFiltersForCollection(const SyncDbs& dbs, const std::string& collection,
                                      const PBAttributeQueryFilters& wanted) {
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDbMaybe(collection));
  // A record may name a measure that this device does not sync, or not yet: there is nothing to
  // filter here, and the other collections still get their jobs.
  if (client == nullptr) {
    log::Infof("Leaving the job filters of %v, which this device does not hold", collection);
    return {};
  }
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
  ASSIGN_OR_RETURN(const JobAssignments all, allJobAssignments(dbs));
  for (const auto& [collection, wanted] : syncFiltersForAssignments(all)) {
    RETURN_IF_ERROR(updateSyncFiltersForCollection(dbs, collection, wanted));
  }
  return {};
}

}  // namespace ovra::assignments
