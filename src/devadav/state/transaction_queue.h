// The plant-inventory transactions that the withdraw screen has gathered and the user has not yet
// confirmed. It holds those of one job, one place and one plant type, at most one per product.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/task/guarded.h"
#include "schema/messages/messages.h"

namespace ovra::appstate {

// Threads may share it; each call is one locked step.
class TransactionQueue {
 public:
  using Transactions = std::vector<vm::PBInventoryTransaction>;

  // Empties the queue when the transaction is for another job, place or plant type, drops what is
  // queued for its product, and queues it unless its quantity is below 1: a quantity of 0 takes the
  // product out.
  void EnqueueTransaction(const vm::PBInventoryTransaction& transaction);

  int64_t GetQuantityEnqueuedForProduct(std::string_view product_global_id) const;
  int64_t GetQuantityEnqueuedForPlantType(std::string_view plant_type_id) const;
  int64_t GetQuantityEnqueued() const;

  // Answers the transactions in queue order and leaves the queue empty.
  Transactions ClearQueue();
  // Puts transactions that could not be stored back before those queued since, in their order,
  // unless one queued since is for their product or for another job, place or plant type.
  void PutBack(Transactions transactions);

  Transactions Queued() const { return queue_.Load(); }

 private:
  task::Guarded<Transactions> queue_;
};

}  // namespace ovra::appstate
