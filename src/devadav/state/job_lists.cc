/*
 * Keeps named lists of jobs in a cache store. Each change reads the whole list, alters it in
 * memory and writes it back under one mutex, so that changes made through the same object do not
 * undo each other. The methods that take an action get both the list's name and the job from it.
 */
#include "devadav/state/job_lists.h"

#include <algorithm>

#include "base/cache/values.h"
#include "base/log/log.h"

namespace ovra::appstate {
namespace {

using appdoc::CacheAction;

// The predicate refers to the job and must not outlive it.
auto SameAs(const CacheAction& job) {
  return [&job](const CacheAction& entry) { return entry.Equals(job); };
}

}  // namespace

// Takes no lock itself, so the methods that already hold the mutex can call it.
Result<std::vector<CacheAction>> ReadJobList(cache::CacheRequestHandler& store,
                                             std::string_view list) {
  std::vector<CacheAction> jobs;
  RETURN_IF_ERROR(cache::UnmarshalFromCache(store, list, jobs));
  return jobs;
}

Status JobLists::addCacheAction(cache::CacheRequestHandler& store, std::string_view list,
                                const CacheAction& job) {
  const std::lock_guard lock(mutex_);
  // A failed read ends the call before anything is written, so the stored list is not replaced by
  // one with only this job.
  ASSIGN_OR_RETURN(auto jobs, ReadJobList(store, list));
  // Adding a job twice succeeds and leaves the store untouched.
  if (std::ranges::any_of(jobs, SameAs(job))) {
    log::Debugf("Job %v already added to cache", job);
    return {};
  }
  jobs.push_back(job);
  RETURN_IF_ERROR(cache::MarshalToCache(store, list, jobs));
  log::Debugf("addToCache cacheName=%s jobCount=%d addedGlobalID=%s", list, jobs.size(),
              job.GlobalID);
  return {};
}

Status JobLists::removeCacheAction(cache::CacheRequestHandler& store, std::string_view list,
                                   const CacheAction& job) {
  // A job that is not in the list is no error either; the list is then written back as it was.
  RETURN_IF_ERROR(RemoveIf(store, list, SameAs(job)));
  return {};
}

Status JobLists::addToCache(cache::CacheRequestHandler& store, const appdoc::Action& action) {
  if (!action.AddToCache) return Errorf("action %v missing addToCache", action);
  return addCacheAction(store, action.Name, *action.AddToCache);
}

Status JobLists::removeFromCache(cache::CacheRequestHandler& store, const appdoc::Action& action) {
  // The field is optional and is dereferenced below, so it must be tested first.
  if (!action.RemoveFromCache) return Errorf("action %v missing removeFromCache", action);
  ASSIGN_OR_RETURN(const Lengths lengths,
                   RemoveIf(store, action.Name, SameAs(*action.RemoveFromCache)));
  // "3->2" means that one job went, "3->3" that none matched.
  log::Infof("removeFromCache cacheName=%s jobs=%d->%d", action.Name, lengths.before,
             lengths.after);
  return {};
}

Result<JobLists::Lengths> JobLists::RemoveIf(cache::CacheRequestHandler& store,
                                             std::string_view list,
                                             const std::function<bool(const CacheAction&)>& gone) {
  const std::lock_guard lock(mutex_);
  ASSIGN_OR_RETURN(auto jobs, ReadJobList(store, list));
  const size_t before = jobs.size();
  // Removes all matching entries, so the lengths can differ by more than one.
  std::erase_if(jobs, gone);
  RETURN_IF_ERROR(cache::MarshalToCache(store, list, jobs));
  return Lengths{.before = before, .after = jobs.size()};
}

}  // namespace ovra::appstate
