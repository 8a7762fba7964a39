/*
 * Carries out sync passes over the open databases. SyncAll and SyncNamed go through single
 * flights, so calls that come together share a pass, and a call that joined one which may not
 * serve it goes again. The pass itself is Run: it frames the work with announcements, picks the
 * databases that are ready under the shared sync_lock_, and collects summaries and errors. After a
 * success the highest change id is remembered, by which later push-only passes skip collections
 * without changes.
 */
#include "sync/registry/pass_runner.h"

#include <algorithm>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "sync/registry/linked_context.h"

namespace ovra::syncdbs {
namespace {

// The open databases have a name each, so only those put first need to be looked up.
std::vector<std::string> PassOrder(const std::vector<std::string>& first,
                                   const std::vector<SyncClientDatabasePtr>& open) {
  std::vector<std::string> names;
  names.reserve(first.size() + open.size());
  std::set<std::string_view> listed;
  // Names that are not open are kept here and dropped later: with A, B and C open, a `first` of C,
  // None, C gives C, None, A, B.
  for (const std::string& name : first) {
    if (listed.insert(name).second) names.push_back(name);
  }
  for (const SyncClientDatabasePtr& db : open) {
    if (!listed.contains(db->Collection)) names.push_back(db->Collection);
  }
  return names;
}

bool NeitherPushesNorPulls(const SyncClientDatabase& db) {
  const Result<syncclient::PushPullDisabled> disabled = db.IsPushPullDisabled();
  if (!disabled) {
    log::Warnf("Unable to check if push and pull has been disabled for %v: %v", db.Collection,
               disabled.error());
    // When the flags can't be read, the collection counts as enabled, so a read error does not
    // silently stop its sync.
    return false;
  }
  return disabled->push && disabled->pull;
}

// Whether a pass run with `ran` syncs all that a pass with `wanted` would.
bool Covers(const PassOptions& ran, const PassOptions& wanted) {
  // A full pass also takes the unchanged collections, so it covers even a forced push-only one. A
  // push-only pass never covers a full one, and covers a forced one only if it was forced too.
  if (!ran.pushOnly) return true;
  return wanted.pushOnly && (ran.force || !wanted.force);
}

// The flight of a SyncNamed call; `names` are sorted and made unique.
std::string NamedKey(std::vector<std::string>& names) {
  // Sorting in place gives B, A, B and A, B the same key, and also sets the order in which
  // SyncNamed's own pass takes them.
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return "sync_collections_" + text::Join(names, ",");
}

}  // namespace

PassRunner::PassRunner(const SyncDbsOptions& options, const DatabaseTable& table,
                       const Context& stop)
    : options_(options),
      table_(table),
      stop_(stop),
      batch_switch_(*options.clock),
      failures_(*options.clock) {}

SyncClientSummaries PassRunner::SyncAll(const Context& ctx, const PassOptions& pass,
                                        const std::vector<std::string>& first) {
  Announcer announcer(options_.Callback, Announcer::Delivery::kAtOnce);
  bool ran = false;
  const auto run = [&] {
    // Stays false when the call joined another's pass, since then this lambda was not run.
    ran = true;
    SyncClientSummaries own =
        Run(ctx, pass, PassOrder(first, table_.All()), NotReady::kSkip, announcer);
    // Skipped and failed collections have no summary, so two summaries with three databases open
    // announce nothing. Without open databases there is nothing to announce either.
    if (const size_t open = table_.All().size(); open > 0 && own.Summaries.size() == open) {
      announcer.Post(&UpdateCallback::EverythingInSync);
    }
    return WholePass{pass, std::move(own)};
  };
  WholePass outcome = whole_passes_.Do("sync", run);
  // A push-only pass leaves out the collections without local changes, so a call that wants more
  // than the pass that it joined has its own.
  while (!ran && !Covers(outcome.pass, pass)) outcome = whole_passes_.Do("sync", run);
  // Comes after the flight, when Run has let go of sync_lock_, so what is still delivered here
  // does not hold up Pause.
  announcer.Finish(ctx);
  return std::move(outcome.outcome);
}

SyncClientSummaries PassRunner::SyncNamed(const Context& ctx, const PassOptions& pass,
                                          std::vector<std::string> names) {
  const std::string key = NamedKey(names);
  Announcer announcer(options_.Callback, Announcer::Delivery::kAtOnce);
  bool ran = false;
  const auto run = [&] {
    ran = true;
    return Run(ctx, pass, names, NotReady::kIsError, announcer);
  };
  SyncClientSummaries outcome = flights_.Do(key, run);
  // The pass that this call joined may have read what to push before the caller saved, and a
  // caller such as a removal counts on its changes being pushed. One that starts or is joined
  // from now on reads them.
  if (!ran) outcome = flights_.Do(key, run);
  announcer.Finish(ctx);
  return outcome;
}

void PassRunner::AwaitNamedCallers(std::vector<std::string> names, size_t count) {
  flights_.AwaitCallers(NamedKey(names), count);
}

SyncClientSummaries PassRunner::Run(const Context& ctx, const PassOptions& pass,
                                    const std::vector<std::string>& names, NotReady not_ready,
                                    Announcer& announcer) {
  if (!pass.pushOnly) announcer.Post(&UpdateCallback::SyncStarted);
  SyncClientSummaries outcome =
      SyncThoseReady(LinkedContext(ctx, stop_).get(), pass, names, not_ready, announcer);
  // Done inside the flight, so a pass is reported once however many callers share it.
  failures_.reportSyncResults(outcome);
  if (!pass.pushOnly) {
    announcer.Post(
        [status = outcome.Error()](UpdateCallback& callback) { callback.SyncFinished(status); });
  }
  return outcome;
}

SyncClientSummaries PassRunner::SyncThoseReady(const Context& ctx, const PassOptions& pass,
                                               const std::vector<std::string>& names,
                                               NotReady not_ready, Announcer& announcer) {
  // Passes share the lock and may overlap; Pause takes it exclusively and so waits until they have
  // returned.
  const std::shared_lock no_removals(sync_lock_);
  task::Guarded<SyncClientSummaries> outcome;
  std::vector<SyncClientDatabasePtr> ready;
  for (const std::string& name : names) {
    if (SyncClientDatabasePtr db = getDbIfReadyForSync(name, pass)) {
      ready.push_back(std::move(db));
    } else if (not_ready == NotReady::kIsError) {
      outcome.Lock()->Errors.emplace(name, Error("requested collection is not ready for sync"));
    }
  }

  const auto record = [&](SyncClientDatabase& db, Result<SyncClientSummary> summary) {
    if (summary) {
      // Only a success is remembered: a failed collection stays due for the next push-only pass.
      setPreviousSyncID(db);
      outcome.Lock()->Summaries.emplace(db.Collection, *std::move(summary));
    } else {
      outcome.Lock()->Errors.emplace(db.Collection, summary.error());
    }
  };
  syncReadyDatabases({ctx, *options_.Server, batch_switch_, announcer, pass.parallel, record},
                     ready);
  return outcome.Exchange({});
}

SyncClientDatabasePtr PassRunner::getDbIfReadyForSync(const std::string& name,
                                                      const PassOptions& pass) const {
  SyncClientDatabasePtr db = table_.Find(name);
  if (!db) {
    log::Errorf("getDbIfReadyForSync could not find db for '%v'", name);
    return nullptr;
  }
  // ShouldSync overrides all that follows: the disabled flags, `force` and the check for changes.
  // A push-only pass then takes unchanged collections too.
  if (options_.ShouldSync) return options_.ShouldSync->ColShouldBeSynced(name) ? db : nullptr;
  if (NeitherPushesNorPulls(*db)) return nullptr;
  return pass.force || !pass.pushOnly || HasChangedSinceLastPass(*db) ? db : nullptr;
}

bool PassRunner::HasChangedSinceLastPass(const SyncClientDatabase& db) const {
  {
    const auto ids = previous_sync_ids_.Lock();
    const auto previous = ids->find(db.Collection);
    // Without a remembered id, as before the first successful pass, the collection is due.
    if (previous == ids->end()) return true;
    // With 7 remembered, a highest id of 7 means no change, and 8 makes the collection due.
    if (previous->second >= db.db().GetHighestGeometryID()) return false;
  }
  log::Debugf("%v has increased its geometry id, will perform a sync", db.Collection);
  return true;
}

void PassRunner::setPreviousSyncID(const SyncClientDatabase& db) {
  if (options_.ShouldSync) return;  // Then nobody asks.
  // Must be read before the check for pending changes. A change saved after this read is either
  // found pending or has a higher id; read afterwards, the id could cover a change that was never
  // pushed.
  const int64_t highest = db.db().GetHighestGeometryID();
  const bool known = previous_sync_ids_.With([&](const auto& ids) {
    const auto previous = ids.find(db.Collection);
    return previous != ids.end() && previous->second == highest;
  });
  // What was saved during the exchange lies below `highest` too, but is left for the next pass.
  if (known || db.HasPendingLocalChanges().value_or(true)) return;
  // Reached only when nothing is pending. A failed check counts as pending, which costs one more
  // exchange instead of a missed push.
  previous_sync_ids_.Lock()->insert_or_assign(db.Collection, highest);
}

void PassRunner::deletePreviousSyncID(std::string_view collection) {
  // A collection created again under this name may start with lower ids, and a stale higher one
  // would keep its changes from being pushed.
  previous_sync_ids_.Lock()->erase(std::string(collection));
}

}  // namespace ovra::syncdbs
