/*
 * Gathers inventory transactions in a vector behind one lock until a caller takes them.
 * EnqueueTransaction keeps the rule that all queued ones share job, place and plant type, with at
 * most one per product, and PutBack keeps the same rule when it merges older ones in. A caller
 * takes the batch with ClearQueue and hands it to PutBack if it could not be stored; others may
 * have been queued between the two calls.
 */
#include "devadav/state/transaction_queue.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/log/log.h"
#include "base/value/number.h"
#include "schema/json/message_json.h"

namespace ovra::appstate {
namespace {

using Transactions = TransactionQueue::Transactions;

// The queue holds one job, place and plant type: another empties it. Answers why it did.
const char* EmptyQueueIfNewPlaceOrPlantTypeIdOrParent(Transactions& queue,
                                                      const vm::PBInventoryTransaction& next) {
  for (const vm::PBInventoryTransaction& queued : queue) {
    const char* reason = nullptr;
    if (queued.parentglobalid() != next.parentglobalid()) {
      reason = "Reset transaction queue on new job";
    } else if (queued.inventoryplaceglobalid() != next.inventoryplaceglobalid()) {
      reason = "Reset transaction queue on new place";
    } else if (queued.planttypeidentifier() != next.planttypeidentifier()) {
      reason = "Reset transaction queue on new plant type identifier";
    }
    if (reason != nullptr) {
      // This ends the range that the loop is walking, so the function has to return at once.
      queue.clear();
      return reason;
    }
  }
  return nullptr;
}

// The new quantity replaces the old and is not added to it: 5 and then 3 of a product leave 3.
void RemoveExistingTransactionForProduct(Transactions& queue,
                                         const vm::PBInventoryTransaction& next) {
  std::erase_if(queue, [&](const vm::PBInventoryTransaction& queued) {
    return queued.inventoryproductglobalid() == next.inventoryproductglobalid();
  });
}

// Quantities come from the host: a sum of huge ones stops at the largest number.
template <class Pick>
int64_t Sum(const Transactions& queue, Pick pick) {
  int64_t sum = 0;
  for (const vm::PBInventoryTransaction& queued : queue) {
    if (pick(queued)) sum = SaturatingAdd(sum, queued.quantity());
  }
  return sum;
}

}  // namespace

void TransactionQueue::EnqueueTransaction(const vm::PBInventoryTransaction& transaction) {
  const char* reset = nullptr;
  // The lock lasts as long as this lambda, so reset, removal and append are one step to other
  // threads; `reset` is declared outside to carry the reason out.
  const bool queued = [&] {
    const auto queue = queue_.Lock();
    reset = EmptyQueueIfNewPlaceOrPlantTypeIdOrParent(*queue, transaction);
    RemoveExistingTransactionForProduct(*queue, transaction);
    // Comes after both removals, so that a quantity of 0 still takes its product out, and still
    // empties the queue when it is for another place.
    if (transaction.quantity() < 1) return false;
    // A product whose quantity is changed moves to the end of the queue.
    queue->push_back(transaction);
    return true;
  }();
  // Logged after the lock: the host's log callback may call back in.
  if (reset != nullptr) log::Debug(reset);
  if (queued) {
    // Reads the caller's transaction and not the queued copy, which another thread may have
    // removed by now.
    JSONDump(transaction, "Enqueued transaction");
  } else {
    log::Debug("Did not enqueue this transaction (was empty)");
  }
}

int64_t TransactionQueue::GetQuantityEnqueuedForProduct(std::string_view product_global_id) const {
  // The temporary lock lives until the end of the whole return expression, so the sum sees one
  // state of the queue.
  return Sum(*queue_.Lock(), [&](const vm::PBInventoryTransaction& queued) {
    return queued.inventoryproductglobalid() == product_global_id;
  });
}

int64_t TransactionQueue::GetQuantityEnqueuedForPlantType(std::string_view plant_type_id) const {
  return Sum(*queue_.Lock(), [&](const vm::PBInventoryTransaction& queued) {
    return queued.planttypeidentifier() == plant_type_id;
  });
}

int64_t TransactionQueue::GetQuantityEnqueued() const {
  return Sum(*queue_.Lock(), [](const vm::PBInventoryTransaction&) { return true; });
}

// Taking and emptying are a single exchange; a transaction queued in between two steps would be
// lost.
Transactions TransactionQueue::ClearQueue() { return queue_.Exchange({}); }

// With A:3 queued since, putting back A:5 and B:2 of the same job, place and plant type gives B:2,
// A:3.
void TransactionQueue::PutBack(Transactions transactions) {
  if (transactions.empty()) return;
  const auto queue = queue_.Lock();
  // What was queued meanwhile is newer: it holds for its product, and another job, place or plant
  // type would have emptied the queue of these.
  if (!queue->empty()) {
    // The first one speaks for the whole queue, as all in it share job, place and plant type.
    const vm::PBInventoryTransaction& newer = queue->front();
    std::erase_if(transactions, [&](const vm::PBInventoryTransaction& older) {
      return older.parentglobalid() != newer.parentglobalid() ||
             older.inventoryplaceglobalid() != newer.inventoryplaceglobalid() ||
             older.planttypeidentifier() != newer.planttypeidentifier() ||
             std::ranges::any_of(*queue, [&](const vm::PBInventoryTransaction& queued) {
               return queued.inventoryproductglobalid() == older.inventoryproductglobalid();
             });
    });
  }
  // Appends the newer ones behind the older that remain; the joined list then replaces the queue.
  std::ranges::move(*queue, std::back_inserter(transactions));
  *queue = std::move(transactions);
}

}  // namespace ovra::appstate
