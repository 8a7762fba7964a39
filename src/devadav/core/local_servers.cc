/*
 * Starts and stops the servers held by a snapshot, in two styles over the same helpers: Start and
 * Stop hand failures back as text, while AppStart joins them into a status and AppStop logs them.
 * A server that is absent counts as success there. No state is kept here between calls.
 */
#include "devadav/core/local_servers.h"

#include <utility>
#include <vector>

#include "base/log/log.h"
#include "devadav/attachments/attachments.h"

namespace ovra::appcore {
namespace {

Status StartCacheServer(const appstate::Snapshot& app) {
  const auto server = app.CacheServer();
  return server ? server->Start() : Status();
}

Status StartFeatureServer(const appstate::Snapshot& app) {
  const auto& server = app.login().FeatureServer;
  return server ? server->Start() : Status();
}

// Only the proxy can fail to stop.
Status StopServers(const appstate::Snapshot& app) {
  const auto proxy = app.CacheServer();
  // Held rather than returned at once, so that the feature server is stopped even when the proxy
  // fails to.
  const Status stopped = proxy ? proxy->Stop() : Status();
  if (app.login().FeatureServer) app.login().FeatureServer->Stop();
  return stopped;
}

std::string TextAndBlank(const Status& status) { return status ? "" : status.error().text() + " "; }

}  // namespace

std::string Start(const appstate::Snapshot& app) {
  log::Debug("GO_Start");
  // A statement of its own, since C++ does not fix the order in which the operands of + are
  // evaluated. If the starts fail with "a" and "b", the answer is "a b ".
  const std::string first = TextAndBlank(StartCacheServer(app));
  return first + TextAndBlank(StartFeatureServer(app));
}

std::string Stop(const appstate::Snapshot& app) {
  log::Debug("GO_Stop");
  return TextAndBlank(StopServers(app));
}

Status AppStart(const appstate::Snapshot& app) {
  log::Debug("AppStart");
  // Collected, so that a proxy that fails to start does not keep the feature server from being
  // tried.
  std::vector<Error> failures;
  if (const Status started = StartCacheServer(app); !started) {
    failures.push_back(started.error().Wrap("start cache server"));
  }
  if (const Status started = StartFeatureServer(app); !started) {
    failures.push_back(started.error().Wrap("start feature server"));
  }
  // Runs even after a failed start, and its own failure is only logged, never added to the result.
  if (const Status synced = appattachments::syncAllAttachments(app); !synced) {
    log::Errorf("Error when syncing attachments: %v", synced.error());
  }
  return JoinErrors(std::move(failures));
}

void AppStop(const appstate::Snapshot& app) {
  log::Debug("AppStop");
  if (const Status stopped = StopServers(app); !stopped) {
    log::Errorf("Unable to stop cache server: %v", stopped.error());
  }
}

results::BoolResult DeleteAllCachedMapData(const appstate::Snapshot& app) {
  const auto server = app.CacheServer();
  // Unlike in starting and stopping, an absent proxy is an error here, and takes the same path as
  // a failed deletion.
  const Result<int64_t> rows =
      server ? server->DeleteCollection(proxy::kMapCache) : Errorf("no cache server");
  if (!rows) return results::NewBoolResultErr(rows.error(), "sletting feilet");
  log::Infof("Deleted %d rows from %v", *rows, proxy::kMapCache);
  return {.Success = true};
}

}  // namespace ovra::appcore
