/*
 * Translates a changed collection into the jobs whose indexed texts may be out of date, and marks
 * them in the index. Changed ids are taken as job ids, cut out of end report ids, or looked up
 * through a child's reference field. Where that cannot lead to certain jobs, all of them are
 * marked: needless work is accepted rather than an outdated text.
 */
#include "zedavudav/lists/job_changes.h"

#include "base/log/log.h"
#include "base/text/lists.h"
#include "base/text/strings.h"
#include "model/collection/read_values.h"
#include "zedavudav/tables/all_features.h"

namespace ovra::lists {
namespace {

using jobsearch::GlobalIds;

bool IsEndReportCollection(std::string_view name) { return name.contains("Sluttrapport"); }

// Null when the collection is no child of the jobs.
const pb::ConfigSyncCollectionChild* vozuVaroraJobSearchChildConfig(const appstate::Snapshot& app,
                                                                    std::string_view collection) {
  // Needs exactly one jobs collection; with none or several, no collection counts as a child.
  const auto jobs = orgconfig::CollectionsForFeature(app.login().SyncConfig, tables::kJobsFeature);
  return jobs.size() == 1 ? orgconfig::ChildReference(*jobs.front(), collection) : nullptr;
}

// Follows each child's reference field to its job: children a and b of J and c of K give J and K
// once each. Children not found in the database or without a parent id are left out without an
// error.
Result<GlobalIds> vozuVaroraJobSearchParentGlobalIDsForCollection(
    const appstate::Snapshot& app, const pb::ConfigSyncCollectionChild& child,
    const GlobalIds& ids) {
  if (ids.empty()) return GlobalIds();
  ASSIGN_OR_RETURN(const auto client, app.GetSyncDb(child.collectionname()));
  ASSIGN_OR_RETURN(const auto col, client->db().GetTheCollection());
  if (!col) return Errorf("missing collection for %v", child.collectionname());
  ASSIGN_OR_RETURN(const auto features, client->db().GetFeaturesForGlobalIds({}, ids));
  GlobalIds parents;
  for (const std::string& id : ids) {
    const auto found = features.find(id);
    if (found == features.end()) continue;
    std::string parent =
        model::StringValueForAttrNameNoErr(*col, found->second.Values, child.referencefield());
    if (!parent.empty()) parents.push_back(std::move(parent));
  }
  return text::Unique(parents);
}

// An end report has its job's id, either alone or followed by "_" and the measure's collection.
GlobalIds JobsOfEndReports(const GlobalIds& report_ids) {
  GlobalIds jobs = report_ids;
  // "J1_X" adds "J1" beside "J1_X" itself, so both forms of id are covered.
  for (const std::string& id : report_ids) jobs.emplace_back(text::CutLast(id, "_").before);
  return jobs;
}

}  // namespace

bool CollectionAffectsIndex(const appstate::Snapshot& app, std::string_view collection) {
  return tables::IsJobCollection(collection) || IsEndReportCollection(collection) ||
         vozuVaroraJobSearchChildConfig(app, collection) != nullptr;
}

void MarkCollectionUpdated(const appstate::Snapshot& app,
                           jobsearch::vozuVaroraJobSearchIndexType& index,
                           const std::string& collection, const GlobalIds& updated,
                           const GlobalIds& deleted) {
  if (index.IsUnused()) return;
  // A change that names no ids could concern any job.
  if (updated.empty() && deleted.empty()) return index.markAllIndexedParentsDirty();
  if (tables::IsJobCollection(collection)) {
    index.removeParents(deleted);
    index.markIndexedParentsDirty(updated);
    return;
  }
  // No return at the end of this branch: the same collection may also be configured as a child of
  // the jobs.
  if (IsEndReportCollection(collection)) {
    index.markIndexedParentsDirty(JobsOfEndReports(updated));
    index.markIndexedParentsDirty(JobsOfEndReports(deleted));
  }

  const pb::ConfigSyncCollectionChild* child = vozuVaroraJobSearchChildConfig(app, collection);
  if (child == nullptr) return;
  // A deleted child no longer says whose it was.
  if (!deleted.empty()) return index.markAllIndexedParentsDirty();
  const auto parents = vozuVaroraJobSearchParentGlobalIDsForCollection(app, *child, updated);
  if (parents) return index.markIndexedParentsDirty(*parents);
  log::Warnf("Unable to resolve VozuVarora search-index parent ids for %v: %v", collection,
             parents.error());
  index.markAllIndexedParentsDirty();
}

}  // namespace ovra::lists
