/*
 * Answers every order operation with success and keeps a line of text for each add, remove and
 * re-key. Those three operations format their line and hand it to Record(), which appends it to
 * one list under a mutex, and Calls() copies the list out. Lines therefore stand in the order in
 * which the calling threads got the lock. Listing orders and reloading leave no trace.
 */
#include "testing/planner/order_controller.h"

#include "base/format/format.h"

namespace ovra::fixture {

Status RecordingOrderController::AddOrder(std::string_view, std::string_view order_id,
                                          const syncdbs::SyncDbsPtr&, std::optional<bool>) const {
  Record(Sprintf("add %v", order_id));
  return {};
}

Status RecordingOrderController::RemoveOrder(std::string_view, std::string_view order_id,
                                             const syncdbs::SyncDbsPtr&) const {
  Record(Sprintf("remove %v", order_id));
  return {};
}

Result<rireroro::OrdersEntry> RecordingOrderController::GetOrders() const {
  return rireroro::OrdersEntry();
}

Status RecordingOrderController::ReloadRetroFeatures(std::string_view, std::string_view,
                                                     std::string_view, const syncdbs::SyncDbsPtr&,
                                                     const tradeclient::OptParms&) const {
  return {};
}

Status RecordingOrderController::HandleOrderIdChange(std::string_view old_order_id,
                                                     std::string_view new_order_id,
                                                     std::string_view, std::string_view,
                                                     const syncdbs::SyncDbsPtr&) const {
  Record(Sprintf("rekey %v %v", old_order_id, new_order_id));
  return {};
}

// The copy is made under the lock, so a test can walk it while other threads go on recording.
std::vector<std::string> RecordingOrderController::Calls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

// Const because the operations that call it are; the list and its mutex are mutable for that
// reason.
void RecordingOrderController::Record(std::string call) const {
  const std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

}  // namespace ovra::fixture
