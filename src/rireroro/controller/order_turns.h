// What keeps operations on one order apart, process-wide. Internal to this module.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/task/rw_lock.h"
#include "rireroro/records/order_list.h"

namespace ovra::controller {

// Guards the order list and the pending-cleanup list together: shared for a read, exclusive from
// a read to its write.
task::RwLock& ListsLock();

// Adding, removing and re-keying an order take its turn, so that they run one at a time per
// order. Threads may share it.
class OrderTurns {
 public:
  class Turn {
   public:
    Turn(Turn&& other) noexcept : keys_(std::move(other.keys_)) { other.keys_.clear(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn();

   private:
    friend class OrderTurns;
    explicit Turn(std::vector<std::string> keys) : keys_(std::move(keys)) {}
    std::vector<std::string> keys_;
  };

  // Waits until nobody else has the turn of any of the orders. Several are taken together.
  static Turn Take(std::string_view org_num, std::vector<std::string_view> order_ids);

 private:
  static void Release(const std::vector<std::string>& keys);
};

// The orders that are being added now, for a repair that must count them as listed. Threads may
// share it.
class AddingOrders {
 public:
  // Collects every order that was being added when it was made, or began being added since.
  class Watch {
   public:
    rireroro::OrdersEntry Seen() const;
    void Add(const rireroro::OrderEntry& order);

   private:
    mutable std::mutex mutex_;
    rireroro::OrdersEntry seen_;
  };

  // Marks the order as being added while it lives.
  class Mark {
   public:
    explicit Mark(rireroro::OrderEntry order);
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;
    ~Mark();

   private:
    const rireroro::OrderEntry order_;
  };

  static std::shared_ptr<Watch> StartWatch();
};

}  // namespace ovra::controller
