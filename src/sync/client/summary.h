// What syncing did, for one collection and for a pass over several. Plain values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "schema/json/message_json.h"
#include "schema/messages/messages.h"

namespace ovra::syncclient {

// The outcome of one or more exchanges.
struct SyncClientSummary {
  int64_t SentUpdates = 0;
  int64_t SentDeletes = 0;
  int64_t ReceivedUpdates = 0;
  int64_t ReceivedDeletes = 0;
  bool MoreToSend = false;  // Both as the last exchange left them.
  bool MoreToReceive = false;
  int64_t Iterations = 0;  // The exchanges counted in. That of a single exchange says 0.
  std::string Collection;
  std::vector<pb::PBSyncInputFilter> PerformedFilters;  // The extra filters that were pulled.
  std::vector<std::string> Updates;  // The global ids that the received rows are stored under.
  bool ServerCallSucceeded = false;  // Some exchange reached the server and was applied.

  // Adds what came after this, as one iteration.
  void Accept(const SyncClientSummary& other);
  // The same, but as the iterations that `other` counts, if it counts several.
  void AcceptSeries(const SyncClientSummary& other);

  // "Stand sent 3 updates, received 1 deletes". Empty when nothing happened.
  std::string String() const;
  bool IsInteresting() const { return !String().empty(); }
  void LogIfInteresting(const std::vector<std::string>& prefixes = {}) const;

  // Whether one of the performed filters has all the alternatives of `filter`.
  bool Contains(const pb::PBSyncInputFilter& filter) const;
};
RECORD(SyncClientSummary) = {
    FIELD(SentUpdates, "sentUpdates", kOmitEmpty),
    FIELD(SentDeletes, "sentDeletes", kOmitEmpty),
    FIELD(ReceivedUpdates, "receivedUpdates", kOmitEmpty),
    FIELD(ReceivedDeletes, "receivedDeletes", kOmitEmpty),
    FIELD(MoreToSend, "moreToSend", kOmitEmpty),
    FIELD(MoreToReceive, "moreToReceive", kOmitEmpty),
    FIELD(Iterations, "iterations"),
    FIELD(Collection, "collection"),
    FIELD(PerformedFilters, "extraOrFilter", kOmitEmpty),
};

// By collection name.
struct SyncClientSummaries {
  std::map<std::string, ovra::Error, std::less<>> Errors;
  std::map<std::string, SyncClientSummary, std::less<>> Summaries;

  bool HasErrors() const { return !Errors.empty(); }
  // All errors joined, each as "COLLECTION: ERROR".
  Status Error() const;

  std::vector<std::string> InterestingMessages() const;
  void LogIfInteresting() const;
};

}  // namespace ovra::syncclient
