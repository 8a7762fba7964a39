/*
 * Stands in for the trade system's order controller and wires itself into a planner under test.
 * The operations pass through Enter(), which notes the call and then looks up an error set with
 * Fail(). All state sits behind one guard that is taken for a statement or a short scope at a
 * time. UseOrders() puts the stub, a login and an orders collection into the planner's state.
 */
#include "testing/planner/orders.h"

#include <utility>

#include "base/format/format.h"

namespace ovra::fixture {

// A second error for the same operation replaces the first, and clearing an operation that has
// none does nothing.
void OrderControllerStub::Fail(std::string_view operation, std::optional<Error> error) {
  auto state = state_.Lock();
  if (error) {
    state->failures.insert_or_assign(std::string(operation), *std::move(error));
  } else if (const auto found = state->failures.find(operation); found != state->failures.end()) {
    state->failures.erase(found);
  }
}

// The call is noted before the failure is looked up, both under one lock, so refused calls show in
// the lists too.
Status OrderControllerStub::Enter(std::string_view operation, std::string_view order_id) const {
  auto state = state_.Lock();
  state->calls[std::string(operation)].emplace_back(order_id);
  if (const auto found = state->failures.find(operation); found != state->failures.end()) {
    return found->second;
  }
  return {};
}

Status OrderControllerStub::AddOrder(std::string_view, std::string_view order_id,
                                     const syncdbs::SyncDbsPtr&,
                                     std::optional<bool> skip_sync) const {
  // This lock ends with the statement, before Enter() takes its own.
  state_.Lock()->skip_syncs.push_back(skip_sync);
  return Enter("AddOrder", order_id);
}

Status OrderControllerStub::RemoveOrder(std::string_view, std::string_view order_id,
                                        const syncdbs::SyncDbsPtr&) const {
  Status status = Enter("RemoveOrder", order_id);
  // The hook is copied out so that it runs unlocked and may itself ask the stub, for example for
  // Removed(). It runs for a failing removal too, and the status is settled before it.
  const std::function<void(std::string_view)> hook = state_.Lock()->on_remove;
  if (hook) hook(order_id);
  return status;
}

Result<rireroro::OrdersEntry> OrderControllerStub::GetOrders() const {
  RETURN_IF_ERROR(Enter("GetOrders", ""));
  return state_.Lock()->listed;
}

Status OrderControllerStub::ReloadRetroFeatures(std::string_view, std::string_view order_id,
                                                std::string_view, const syncdbs::SyncDbsPtr&,
                                                const tradeclient::OptParms&) const {
  return Enter("ReloadRetroFeatures", order_id);
}

Status OrderControllerStub::HandleOrderIdChange(std::string_view old_order_id,
                                                std::string_view new_order_id, std::string_view,
                                                std::string_view,
                                                const syncdbs::SyncDbsPtr&) const {
  return Enter("HandleOrderIdChange", Sprintf("%v %v", old_order_id, new_order_id));
}

std::shared_ptr<OrderControllerStub> UseOrders(PlannerApp& app,
                                               std::shared_ptr<OrderControllerStub> controller,
                                               std::string email) {
  if (!controller) controller = std::make_shared<OrderControllerStub>();
  app.app().servers().PublishLayer(kOrders);
  app.Update([&](planner::PlannerState& state) {
    state.sdCtrl = controller;
    state.email = std::move(email);
    // The shared configuration is copied, extended and swapped in, so whoever holds the earlier
    // pointer sees no change.
    auto config = std::make_shared<pb::Config>(*state.orgConfig);
    pb::ConfigSyncCollection* orders = config->mutable_sync()->add_collections();
    orders->set_name(kOrders);
    orders->set_appfeature("Ordre");
    state.orgConfig = std::move(config);
  });
  return controller;
}

}  // namespace ovra::fixture
