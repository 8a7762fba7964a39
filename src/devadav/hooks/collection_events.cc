/*
 * Takes a change of a collection through the application in a fixed order: activated jobs first,
 * then the jobs list's candidate cache, then the observer, and last the events for the host. The
 * steps before the events run even when no events are wanted. View models can also be refreshed on
 * their own, and collections can be announced by suffix with events that name no ids.
 */
#include "devadav/hooks/collection_events.h"

#include <set>

#include "devadav/hooks/activated_jobs.h"
#include "devadav/jobs/company.h"

namespace ovra::apphooks {
namespace {

// A job's row shows the status of its end reports.
std::vector<std::string> NamesToAnnounce(const appstate::Snapshot& app,
                                         const std::string& collection) {
  if (!app.env().syncDbsReady || !collection.contains("Sluttrapport")) return {collection};
  // With the company UM, "UMSluttrapport" gives the twin "UMRAravadaded".
  const std::string twin = jobs::ForestCompanyPrefix(collection) + kJobCollectionSuffix;
  if (!jobs::HasCollection(app, twin)) return {collection};
  return {collection, twin};
}

pb::PBCallback UpdateEvent(const std::string& collection,
                           const std::vector<std::string>& updated = {},
                           const std::vector<std::string>& deleted = {}) {
  pb::PBCallback event;
  auto& update = *event.mutable_synccollectionupdate();
  update.set_collectionname(collection);
  // The counts come from the same lists as the ids, so the two agree; with the default lists both
  // counts are 0.
  update.set_numupdates(std::ssize(updated));
  update.set_numdeletes(std::ssize(deleted));
  update.mutable_updatedids()->Add(updated.begin(), updated.end());
  update.mutable_deletedids()->Add(deleted.begin(), deleted.end());
  return event;
}

}  // namespace

void SyncCollectionUpdated(const appstate::Snapshot& app, const std::string& collection,
                           const std::vector<std::string>& updated_global_ids,
                           const std::vector<std::string>& deleted_global_ids) {
  appstate::Environment& env = app.env();
  cleanupActivatedJobsDeletedBySync(app, collection, deleted_global_ids);
  if (appstate::collectionInvalidatesJobsListCandidateCache(collection)) {
    env.jobsListCaches.clearJobsListCandidateCache();
  }
  if (const auto observer = env.observer.Load()) {
    observer->CollectionChanged(collection, updated_global_ids, deleted_global_ids);
  }

  if (!env.events.Wanted()) return;
  for (const std::string& name : NamesToAnnounce(app, collection)) {
    env.events.passCallback(UpdateEvent(name, updated_global_ids, deleted_global_ids));
  }
  // The rules see the changed collection only, not its twin, so a rule tied to the jobs collection
  // does not fire for an end report.
  refreshViewModelsForCollectionName(app, collection);
}

void refreshViewModelsForCollectionName(const appstate::Snapshot& app,
                                        std::string_view collection) {
  for (const appdoc::RefreshViewModel& rule : appdoc::Each(app.config().RefreshViewModels)) {
    if (appdoc::collectionMatchesRefresh(collection, rule)) {
      app.env().events.RefreshViewModel(rule.TargetType, rule.ViewModelName);
    }
  }
}

void refreshCollectionsBySuffix(const appstate::Snapshot& app,
                                const std::vector<std::string>& suffixes) {
  if (app.SyncDbs() == nullptr) return;
  std::set<std::string> announced;
  for (const std::string& suffix : suffixes) {
    for (const std::string& name : app.SyncDbs()->CollectionNames({suffix})) {
      // One name may end with several of the suffixes, as "UMRAravadaded" does with both
      // "RAravadaded" and "daded"; the set lets it through once.
      if (announced.insert(name).second) app.env().events.passCallback(UpdateEvent(name));
    }
  }
}

}  // namespace ovra::apphooks
