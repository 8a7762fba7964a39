/*
 * Adds up what exchanges did and puts it into words for the log. Summaries must be accepted in the
 * order in which they happened, because counts are summed while the flags for remaining work are
 * taken from the newest. The text decides what is worth logging: an empty string means that there
 * is nothing to tell, and the methods for a pass over several collections rely on the same test.
 */
#include "sync/client/summary.h"

#include <algorithm>
#include <utility>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "sync/messages/filters.h"

namespace ovra::syncclient {

void SyncClientSummary::Accept(const SyncClientSummary& other) {
  SentUpdates += other.SentUpdates;
  SentDeletes += other.SentDeletes;
  ReceivedUpdates += other.ReceivedUpdates;
  ReceivedDeletes += other.ReceivedDeletes;
  MoreToSend = other.MoreToSend;
  MoreToReceive = other.MoreToReceive;
  // Counts one, whatever `other` says, because the summary of a single exchange has 0 iterations.
  ++Iterations;
  // The first name that is not empty stays, so a summary that starts out blank takes the name from
  // what it accepts.
  if (Collection.empty()) Collection = other.Collection;
  PerformedFilters.insert(PerformedFilters.end(), other.PerformedFilters.begin(),
                          other.PerformedFilters.end());
  Updates.insert(Updates.end(), other.Updates.begin(), other.Updates.end());
  ServerCallSucceeded = ServerCallSucceeded || other.ServerCallSucceeded;
}

void SyncClientSummary::AcceptSeries(const SyncClientSummary& other) {
  Accept(other);
  // Accept has counted one already. With 2 iterations here and 4 in `other`, it gives 3, and the
  // remaining 3 make 6. An `other` with 0 or 1 adds just one.
  if (other.Iterations > 1) Iterations += other.Iterations - 1;
}

// Work that remains is enough for a text, even when all counts are 0. Iterations, performed
// filters and the success of the server call do not show in it.
std::string SyncClientSummary::String() const {
  std::vector<std::string> parts;
  if (MoreToSend) parts.emplace_back("has more to send");
  if (MoreToReceive) parts.emplace_back("has more to receive");
  if (SentUpdates > 0) parts.push_back(Sprintf("sent %v updates", SentUpdates));
  if (SentDeletes > 0) parts.push_back(Sprintf("sent %v deletes", SentDeletes));
  if (ReceivedUpdates > 0) parts.push_back(Sprintf("received %v updates", ReceivedUpdates));
  if (ReceivedDeletes > 0) parts.push_back(Sprintf("received %v deletes", ReceivedDeletes));
  return parts.empty() ? "" : Collection + " " + text::Join(parts, ", ");
}

void SyncClientSummary::LogIfInteresting(const std::vector<std::string>& prefixes) const {
  const std::string line = String();
  if (line.empty()) return;
  log::Debug(prefixes.empty() ? line : Sprintf("%s: %s", text::Join(prefixes, ", "), line));
}

bool SyncClientSummary::Contains(const pb::PBSyncInputFilter& filter) const {
  // One performed filter must cover `filter` by itself. If a and b were pulled as two filters, a
  // filter asking for a or b is not contained.
  return std::ranges::any_of(PerformedFilters, [&](const pb::PBSyncInputFilter& performed) {
    return syncmessages::ContainsFilters(performed, filter);
  });
}

Status SyncClientSummaries::Error() const {
  std::vector<ovra::Error> named;
  // The map is ordered by name, so the joined errors come in the same order whichever collection
  // failed first.
  for (const auto& [collection, error] : Errors) named.push_back(error.Wrap(collection));
  return JoinErrors(std::move(named));
}

std::vector<std::string> SyncClientSummaries::InterestingMessages() const {
  std::vector<std::string> messages;
  for (const auto& [collection, summary] : Summaries) {
    if (summary.IsInteresting()) messages.push_back(collection + ": " + summary.String());
  }
  return messages;
}

void SyncClientSummaries::LogIfInteresting() const {
  for (const auto& [collection, summary] : Summaries) summary.LogIfInteresting();
}

}  // namespace ovra::syncclient
