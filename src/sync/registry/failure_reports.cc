/*
 * Turns ping results and pass outcomes into events for one episode tracker. Pings and passes have
 * a key each, so an episode of one neither ends nor extends that of the other.
 */
#include "sync/registry/failure_reports.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/task/context.h"
#include "base/text/strings.h"
#include "sync/server/errors.h"

namespace ovra::syncdbs {
namespace {

constexpr char kPingKey[] = "sync-ping";
constexpr char kConnectivityKey[] = "sync-connectivity";

bool ServerAnswered(const syncclient::SyncClientSummaries& pass) {
  return std::ranges::any_of(pass.Summaries,
                             [](const auto& entry) { return entry.second.ServerCallSucceeded; });
}

}  // namespace

void FailureReports::reportPingResult(const Status& ping) {
  if (ping) return episodes_.Resolve(kPingKey);
  if (ping.error().Is(kCanceled)) return;
  const auto kind = syncserver::ClassifyNetworkError(ping.error());
  // An error without a network class still counts for the ping's episode, as "other".
  episodes_.Observe({.Key = kPingKey,
                     .Message = "Sync server ping failure",
                     .Classifications = {std::string(kind ? http::ToString(*kind) : "other")},
                     .Affected = {"ping"},
                     .Err = ping.error()});
}

void FailureReports::reportSyncResults(const syncclient::SyncClientSummaries& pass) {
  log::FailureEpisodeEvent event{.Key = kConnectivityKey, .Message = "Sync connectivity failure"};
  std::map<std::string, std::string> first_failure_by_class;
  for (const auto& [collection, error] : pass.Errors) {
    if (error.Is(kCanceled)) continue;
    if (const auto kind = syncserver::ClassifyNetworkError(error)) {
      event.Affected.push_back(collection);
      // emplace keeps the first failure of a class. With A timed out and B and C failing on DNS,
      // three collections are affected, but the text names just B and A.
      first_failure_by_class.emplace(http::ToString(*kind), Sprintf("%s: %v", collection, error));
    } else {
      log::Warnf("Sync %s failed: %v", collection, error);
    }
  }
  if (event.Affected.empty()) {
    // A pass without network failures proves nothing if it was canceled or asked no server, so the
    // episode then stays open.
    if (ServerAnswered(pass)) episodes_.Resolve(kConnectivityKey);
    return;
  }

  std::vector<std::string> failures;
  for (auto& [kind, failure] : first_failure_by_class) {
    event.Classifications.push_back(kind);
    failures.push_back(std::move(failure));
  }
  event.Occurrences = std::ssize(event.Affected);
  event.Err = Error(text::Join(failures, "; "));
  episodes_.Observe(event);
}

}  // namespace ovra::syncdbs
