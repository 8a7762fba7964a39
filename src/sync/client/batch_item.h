// One collection's exchange as an item of a batch request, which can only pull.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error/error.h"
#include "sync/client/sync_client_database.h"

namespace ovra::syncclient {

// The collection had an exchange, or a change of its filter or sync state, after the item was
// prepared. The answer may be out of date and was not stored: sync the collection singly.
inline constexpr Sentinel kBatchItemOvertaken{"sync batch item was overtaken"};

// The collection is not held up while its item travels. Threads may share an item.
class PreparedSyncBatchItem {
 public:
  // See PrepareReadOnlySyncBatchItem.
  static Result<std::unique_ptr<PreparedSyncBatchItem>> Prepare(SyncClientDatabase& client,
                                                                std::string request_id);

  // The item as it is sent: the input is in its wire form (syncmessages::CopyForWire) already.
  const std::string& RequestId() const { return request_id_; }
  const pb::PBSyncInput& Input() const { return exchange_->input; }
  // What the item adds to an encoded request, whose items follow one another.
  size_t WireSize() const;
  // A copy, to put into the request.
  pb::PBSyncBatchItemInput Proto() const;

  // Stores the answer as that of an ordinary exchange, and tells the callback. It never waits for
  // another exchange. The first answer that is well-formed and meant for this item consumes it,
  // also if it is a SyncBatchItemError or comes too late (kBatchItemOvertaken).
  Result<SyncClientSummary> Apply(pb::PBSyncBatchItemOutput answer);

 private:
  PreparedSyncBatchItem(SyncClientDatabasePtr client, std::string request_id,
                        std::shared_ptr<const OutgoingExchange> exchange, uint64_t turns_ended);

  const SyncClientDatabasePtr client_;
  const std::string request_id_;
  // Shared with the items of other passes while the collection stays as it is.
  const std::shared_ptr<const OutgoingExchange> exchange_;
  const uint64_t turns_ended_;
  std::atomic<bool> consumed_ = false;
};

// Null when the collection has something to push, or does not pull: sync it singly.
inline Result<std::unique_ptr<PreparedSyncBatchItem>> PrepareReadOnlySyncBatchItem(
    SyncClientDatabase& client, std::string request_id) {
  return PreparedSyncBatchItem::Prepare(client, std::move(request_id));
}

}  // namespace ovra::syncclient
