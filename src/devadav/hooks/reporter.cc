/*
 * Hands the reports of the sync engine and the caching proxy on to the application while its
 * environment still exists. Both methods lock the weak pointer first: a report that arrives after
 * the environment is gone is dropped, and one that arrives in time keeps it alive until the call
 * is done.
 */
#include "devadav/hooks/reporter.h"

#include <utility>

#include "base/log/log.h"
#include "devadav/hooks/collection_events.h"
#include "schema/wire/log_text.h"
#include "schema/wire/wire.h"

namespace ovra::apphooks {

void Reporter::SyncCollectionUpdated(const std::string& collection,
                                     const std::vector<std::string>& updated_global_ids,
                                     const std::vector<std::string>& deleted_global_ids) {
  if (appstate::EnvironmentPtr env = env_.lock()) {
    apphooks::SyncCollectionUpdated(appstate::Snapshot(std::move(env)), collection,
                                    updated_global_ids, deleted_global_ids);
  }
}

void Reporter::CacheServerInflightStatus(const std::vector<std::string>& targets) {
  const appstate::EnvironmentPtr env = env_.lock();
  // Without an environment or a sink the message is not even built.
  const std::shared_ptr<Callbacks> sink = env ? env->events.callbacks() : nullptr;
  if (!sink) return;

  pb::PBCallback event;
  auto& loading = *event.mutable_maploadingstatecallback();
  loading.set_outstandingrequestcount(std::ssize(targets));
  loading.mutable_urls()->Add(targets.begin(), targets.end());
  // A message that cannot be encoded is only logged, as the caller gets no result back.
  if (const Result<std::string> bytes = wire::Encode(event)) {
    sink->Message(*bytes);
  } else {
    log::Warnf("Unable to pass infligh status %v: %v", wire::LogText(event), bytes.error());
  }
}

}  // namespace ovra::apphooks
