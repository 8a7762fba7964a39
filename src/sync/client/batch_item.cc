#include "sync/client/batch_item.h"

#include <google/protobuf/io/coded_stream.h>

#include <utility>

#include "sync/messages/exchange.h"
#include "sync/server/batch.h"
#include "sync/server/errors.h"

namespace ovra::syncclient {

PreparedSyncBatchItem::PreparedSyncBatchItem(SyncClientDatabasePtr client, std::string request_id,
                                             std::shared_ptr<const OutgoingExchange> exchange,
                                             uint64_t turns_ended)
    : client_(std::move(client)),
      request_id_(std::move(request_id)),
      exchange_(std::move(exchange)),
      turns_ended_(turns_ended) {}

Result<std::unique_ptr<PreparedSyncBatchItem>> PreparedSyncBatchItem::Prepare(
    SyncClientDatabase& client, std::string request_id) {
  if (!syncserver::IsValidBatchName(request_id)) {
    return Errorf("sync batch request ID is empty or has surrounding whitespace");
  }
  const uint64_t turns_ended = client.turns_.Ended();
  // In its wire form, rather than copied for each request it is measured for or sent in. The answer
  // is applied to the same input, whose rows, deletes and positions that form leaves as they are.
  ASSIGN_OR_RETURN(std::shared_ptr<const OutgoingExchange> exchange, client.ReadOnlyExchange(),
                   "create sync batch input for %q", client.Collection);
  if (!exchange) return nullptr;
  return std::unique_ptr<PreparedSyncBatchItem>(new PreparedSyncBatchItem(
      client.shared_from_this(), std::move(request_id), std::move(exchange), turns_ended));
}

size_t PreparedSyncBatchItem::WireSize() const {
  // A field that is a message or a text is a one-byte tag, as the numbers are small, the length,
  // and the bytes. The request id is never empty, and the input is always there.
  const auto field = [](size_t size) {
    return 1 + google::protobuf::io::CodedOutputStream::VarintSize64(size) + size;
  };
  return field(field(request_id_.size()) + field(exchange_->input.ByteSizeLong()));
}

pb::PBSyncBatchItemInput PreparedSyncBatchItem::Proto() const {
  pb::PBSyncBatchItemInput item;
  item.set_requestid(request_id_);
  *item.mutable_input() = exchange_->input;
  return item;
}

Result<SyncClientSummary> PreparedSyncBatchItem::Apply(pb::PBSyncBatchItemOutput answer) {
  if (answer.requestid() != request_id_ || answer.collection() != exchange_->input.collection()) {
    return Errorf("sync batch response identity does not match prepared input");
  }
  if (answer.has_error() && !syncserver::IsValidBatchItemError(answer.error())) {
    return Errorf("sync batch response error is invalid");
  }
  if (!answer.has_error() && !answer.has_output()) {
    return Errorf("sync batch response result is missing");
  }
  if (consumed_.exchange(true)) {
    return Errorf("prepared sync batch item has already been consumed");
  }
  if (answer.has_error()) {
    return syncserver::NewSyncBatchItemError(
        {.Code = answer.error().code(), .Retryable = answer.error().retryable()});
  }

  std::optional<Turn> turn = client_->turns_.TakeIfNext(turns_ended_);
  if (!turn) return Error(kBatchItemOvertaken);
  ASSIGN_OR_RETURN(auto applied, client_->handleSyncOutputForInput(
                                     *turn, {}, *exchange_, std::move(*answer.mutable_output())));
  turn.reset();
  client_->Announce(applied);
  return std::move(applied.summary);
}

}  // namespace ovra::syncclient
