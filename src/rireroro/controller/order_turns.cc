/*
 * Keeps the process-wide state that lets threads work on orders without getting in each other's
 * way. A turn gives one caller a set of orders until it is destroyed, and others wanting any of
 * them wait. Separately, a mark records that an order is being added, and a watch collects the
 * orders marked when it started and those marked while it lives. The tables are created on first
 * use and not destroyed, so they can still be used while the process shuts down.
 */
#include "rireroro/controller/order_turns.h"

#include <algorithm>

#include "base/format/format.h"

namespace ovra::controller {
namespace {

struct TurnTable {
  std::mutex mutex;
  std::condition_variable released;
  std::set<std::string, std::less<>> held;
};

TurnTable& Turns() {
  static auto* const table = new TurnTable;
  return *table;
}

// A multiset, because the same order may be marked more than once at a time. Watches are held
// weakly, so the table does not keep one alive after its owner lets go.
struct Adding {
  std::mutex mutex;
  std::multiset<std::pair<std::string, std::string>> orders;
  std::vector<std::weak_ptr<AddingOrders::Watch>> watches;
};

Adding& AddingTable() {
  static auto* const table = new Adding;
  return *table;
}

}  // namespace

task::RwLock& ListsLock() {
  static auto* const lock = new task::RwLock;
  return *lock;
}

// A turn taken for no orders holds no keys and has nothing to release.
OrderTurns::Turn::~Turn() {
  if (!keys_.empty()) Release(keys_);
}

// Takes all the orders or none: while one is held elsewhere, the caller waits without holding the
// rest, so callers with overlapping sets cannot block each other for good. A thread must not ask
// for an order whose turn it still holds, as it would wait for itself.
OrderTurns::Turn OrderTurns::Take(std::string_view org_num,
                                  std::vector<std::string_view> order_ids) {
  std::vector<std::string> keys;
  // The separator keeps pairs apart that would otherwise run together, such as 1 with 23 and 12
  // with 3.
  for (std::string_view id : order_ids) keys.push_back(Sprintf("%v\x1f%v", org_num, id));
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

  TurnTable& table = Turns();
  std::unique_lock lock(table.mutex);
  table.released.wait(lock, [&] {
    return std::none_of(keys.begin(), keys.end(),
                        [&](const std::string& key) { return table.held.contains(key); });
  });
  // Still under the mutex that the wait checked with, so no other caller can take a key in
  // between.
  for (const std::string& key : keys) table.held.insert(key);
  return Turn(std::move(keys));
}

void OrderTurns::Release(const std::vector<std::string>& keys) {
  TurnTable& table = Turns();
  {
    const std::lock_guard lock(table.mutex);
    for (const std::string& key : keys) table.held.erase(key);
  }
  // Waiters want different orders, so all are woken to check again; waking a single one might pick
  // a caller that still cannot go on.
  table.released.notify_all();
}

rireroro::OrdersEntry AddingOrders::Watch::Seen() const {
  const std::lock_guard lock(mutex_);
  return seen_;
}

void AddingOrders::Watch::Add(const rireroro::OrderEntry& order) {
  const std::lock_guard lock(mutex_);
  seen_.push_back(order);
}

// Marking the order and telling the watches happen under one lock, the one StartWatch also holds,
// so a watch gets each mark once, either from the table or from here.
AddingOrders::Mark::Mark(rireroro::OrderEntry order) : order_(std::move(order)) {
  Adding& table = AddingTable();
  const std::lock_guard lock(table.mutex);
  table.orders.emplace(order_.OrgNum, order_.OrderId);
  std::erase_if(table.watches, [](const auto& watch) { return watch.expired(); });
  for (const auto& weak : table.watches) {
    if (const auto watch = weak.lock()) watch->Add(order_);
  }
}

AddingOrders::Mark::~Mark() {
  Adding& table = AddingTable();
  const std::lock_guard lock(table.mutex);
  // Erases through the iterator to remove a single entry; erasing by value would also drop the
  // marks others hold on the same order. Watches keep what they have seen.
  const auto found = table.orders.find({order_.OrgNum, order_.OrderId});
  if (found != table.orders.end()) table.orders.erase(found);
}

std::shared_ptr<AddingOrders::Watch> AddingOrders::StartWatch() {
  auto watch = std::make_shared<Watch>();
  Adding& table = AddingTable();
  // Copying the present marks and joining the list of watches must share this lock, or an order
  // marked between the two steps would be missed.
  const std::lock_guard lock(table.mutex);
  for (const auto& [org_num, order_id] : table.orders) {
    watch->Add({.OrderId = order_id, .OrgNum = org_num});
  }
  table.watches.push_back(watch);
  return watch;
}

}  // namespace ovra::controller
