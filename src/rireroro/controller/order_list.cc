// The order list and the pending-cleanup list: JSON lists of (order id, organisation number) in
// the key/value store, each pair at most once, in the order added.

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "base/cache/values.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "rireroro/controller/controller.h"
#include "rireroro/controller/order_turns.h"

namespace ovra::controller {
namespace {

using rireroro::OrderEntry;
using rireroro::OrdersEntry;

// A missing key and JSON null are both the empty list.
Result<OrdersEntry> ReadList(cache::CacheRequestHandler& cache, std::string_view key) {
  OrdersEntry list;
  RETURN_IF_ERROR(cache::UnmarshalFromCache(cache, key, list));
  return list;
}

// An order id alone does not identify an entry: the same id under two organisations makes two
// entries.
bool SamePair(const OrderEntry& entry, std::string_view order_id, std::string_view org_num) {
  return entry.OrderId == order_id && entry.OrgNum == org_num;
}

}  // namespace

Controller::Controller(ControllerFields fields) : f_(std::move(fields)) {}

// The lambda limits the shared lock to the read. It is released before a failure is logged,
// because a log sink may call back into the controller and would then meet a lock still held.
Result<OrdersEntry> Controller::GetOrders() const {
  Result<OrdersEntry> list = [&] {
    const std::shared_lock lock(ListsLock());
    return ReadList(*f_.cache, kOrderListKey);
  }();
  if (!list) return log::Failure(list.error(), "Unable to unmarhal order list from cache");
  return list;
}

// Organisations come in the order first seen, each once: entries for A, B and A give A and B. A
// list that cannot be read gives an empty result, which a caller cannot tell from having no
// orders.
std::vector<std::string> Controller::GetOrgNums() const {
  const Result<OrdersEntry> list = GetOrders();
  if (!list) {
    log::Errorf("Unable to get order list: %v", list.error());
    return {};
  }
  std::vector<std::string> org_nums;
  for (const OrderEntry& entry : *list) {
    if (std::find(org_nums.begin(), org_nums.end(), entry.OrgNum) == org_nums.end()) {
      org_nums.push_back(entry.OrgNum);
    }
  }
  return org_nums;
}

// A read error is logged and counts as not added. The answer may be out of date as soon as it is
// returned, since the lock is gone by then; updatePersistedOrderList therefore looks for the pair
// again under its own lock.
bool Controller::IsOrderAdded(std::string_view order_id, std::string_view org_num) const {
  const Result<OrdersEntry> list = GetOrders();
  if (!list) {
    log::Errorf("Unable to get existing list of orders: %v", list.error());
    return false;
  }
  for (const OrderEntry& entry : *list) {
    if (SamePair(entry, order_id, org_num)) {
      log::Debugf("Order %v for orgNum %v already added", order_id, org_num);
      return true;
    }
  }
  return false;
}

// Looks by order id alone, so if two organisations list the same id, the one added first is
// returned. No match and an unreadable list both give an empty optional.
std::optional<std::string> Controller::OrgNumForOrderID(std::string_view order_id) const {
  const Result<OrdersEntry> list = GetOrders();
  if (!list) return std::nullopt;
  for (const OrderEntry& entry : *list) {
    if (entry.OrderId == order_id) return entry.OrgNum;
  }
  return std::nullopt;
}

// Passes a read error on instead of answering false, so the caller can tell "no orders left" from
// "not known".
Result<bool> Controller::HasOrderForOrgNum(std::string_view org_num) const {
  ASSIGN_OR_RETURN(const OrdersEntry list, GetOrders());
  return std::any_of(list.begin(), list.end(),
                     [&](const OrderEntry& entry) { return entry.OrgNum == org_num; });
}

// Reads, changes and writes the whole list under one exclusive lock; with separate locks, two
// callers could each write back a list lacking the other's change. Adding a listed pair or
// removing an absent one succeeds without a write, so calls can be repeated.
Status Controller::updatePersistedOrderList(std::string_view order_id, std::string_view org_num,
                                            ListChange change) const {
  // Declared before the lock and so destroyed after it: messages held back here come out only once
  // the lists are unlocked. Swapping the two lines would undo that.
  const log::Hold hold;  // The sink may be the host's, which may call back in.
  const std::unique_lock lock(ListsLock());
  const Result<OrdersEntry> list = ReadList(*f_.cache, kOrderListKey);
  // Stops before any write. Taking an unreadable list for an empty one would replace all stored
  // orders with the outcome of this single change.
  if (!list) return Errorf("unable to unmarhal order list from cache: %v", list.error());

  // Collects every entry but the given pair, which is the new list for a removal. An addition
  // starts from the full list instead and puts the pair last.
  OrdersEntry others;
  bool found = false;
  for (const OrderEntry& entry : *list) {
    if (SamePair(entry, order_id, org_num)) {
      found = true;
    } else {
      others.push_back(entry);
    }
  }

  if (change == ListChange::kAdd) {
    if (found) {
      log::Debugf("Order %v/%v already found in active list", order_id, org_num);
      return {};
    }
    log::Debugf("Adding order %v/%v to active list", order_id, org_num);
    others = *list;
    others.push_back({.OrderId = std::string(order_id), .OrgNum = std::string(org_num)});
  } else {
    if (!found) {
      log::Debugf("Order %v/%v not found in active list", order_id, org_num);
      return {};
    }
    log::Debugf("New active list size is %v (was %v)", others.size(), list->size());
  }
  // The list is stored as one value, so a removal that takes out the last order writes an empty
  // list and leaves the key in place.
  if (const Status written = cache::MarshalToCache(*f_.cache, kOrderListKey, others); !written) {
    return log::Failure(written.error(), "Unable to persist order list");
  }
  return {};
}

// Uses the same lock as the order list, though the key is another, so neither list can be read
// while either is being changed.
Result<OrdersEntry> Controller::pendingOrderCleanups() const {
  const std::shared_lock lock(ListsLock());
  Result<OrdersEntry> list = ReadList(*f_.cache, kPendingCleanupKey);
  if (!list) return Errorf("unable to read pending order cleanup markers: %w", list.error());
  return list;
}

// Follows the pattern of updatePersistedOrderList on the other key: log hold first, then the
// exclusive lock, then read, change and write. The two lists are updated by separate calls, so
// another thread can see one changed and the other not yet.
Status Controller::updatePendingOrderCleanupList(std::string_view order_id,
                                                 std::string_view org_num,
                                                 ListChange change) const {
  const log::Hold hold;  // The sink may be the host's, which may call back in.
  const std::unique_lock lock(ListsLock());
  Result<OrdersEntry> list = ReadList(*f_.cache, kPendingCleanupKey);
  if (!list) return Errorf("unable to read pending order cleanup markers: %w", list.error());

  const auto same = [&](const OrderEntry& entry) { return SamePair(entry, order_id, org_num); };
  if (change == ListChange::kAdd) {
    // Adding a pair already pending is a success that leaves the list and its order untouched.
    if (std::any_of(list->begin(), list->end(), same)) return {};
    list->push_back({.OrderId = std::string(order_id), .OrgNum = std::string(org_num)});
  } else if (std::erase_if(*list, same) == 0) {
    // Nothing was erased, so the stored list is already right and the write is skipped.
    return {};
  }
  // Reached only if the list in memory really changed. Should the write fail, that copy is dropped
  // and the caller gets the error.
  if (const Status written = cache::MarshalToCache(*f_.cache, kPendingCleanupKey, *list);
      !written) {
    return Errorf("unable to persist pending order cleanup markers: %w", written.error());
  }
  return {};
}

}  // namespace ovra::controller
