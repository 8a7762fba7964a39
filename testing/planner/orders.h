// The planner's purchase orders in tests: an order controller that keeps what it was asked in
// memory and fails on demand, and the set-up that gives the planner it and an orders collection.
//
//   fixture::PlannerApp app;
//   const auto controller = fixture::UseOrders(app);
//   ...
//   EXPECT_THAT(controller->Added(), ElementsAre("h-1"));
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/task/guarded.h"
#include "rireroro/tradeclient/order_controller.h"
#include "testing/planner/planner.h"

namespace ovra::fixture {

// The orders collection of UseOrders(), the first of the app feature "Ordre".
inline constexpr char kOrders[] = "UMOrdre";

// Threads may share it, also while a test changes it.
class OrderControllerStub final : public tradeclient::OrderController {
 public:
  // The order ids of the calls that reached it, failed ones too, in order.
  std::vector<std::string> Added() const { return state_.Lock()->calls["AddOrder"]; }
  std::vector<std::string> Removed() const { return state_.Lock()->calls["RemoveOrder"]; }
  std::vector<std::string> Reloaded() const { return state_.Lock()->calls["ReloadRetroFeatures"]; }
  // "OLD NEW" for each change of an order's id.
  std::vector<std::string> Rekeyed() const { return state_.Lock()->calls["HandleOrderIdChange"]; }
  // What AddOrder() was given as `skip_sync`, in order.
  std::vector<std::optional<bool>> SkipSyncs() const { return state_.Lock()->skip_syncs; }

  // Every call of `operation` ("AddOrder", ...) fails with `error` until cleared with none.
  void Fail(std::string_view operation, std::optional<Error> error);
  // What GetOrders() answers.
  void List(rireroro::OrdersEntry orders) { state_.Lock()->listed = std::move(orders); }
  // Runs in RemoveOrder() once the call is recorded and before it answers, under no lock: for a
  // test that holds a removal.
  void OnRemoveOrder(std::function<void(std::string_view order_id)> hook) {
    state_.Lock()->on_remove = std::move(hook);
  }

  Status AddOrder(std::string_view org_num, std::string_view order_id,
                  const syncdbs::SyncDbsPtr& sync_dbs,
                  std::optional<bool> skip_sync) const override;
  Status RemoveOrder(std::string_view org_num, std::string_view order_id,
                     const syncdbs::SyncDbsPtr& sync_dbs) const override;
  Result<rireroro::OrdersEntry> GetOrders() const override;
  Status ReloadRetroFeatures(std::string_view org_num, std::string_view order_id,
                             std::string_view order_num_or_head_id,
                             const syncdbs::SyncDbsPtr& sync_dbs,
                             const tradeclient::OptParms& parms) const override;
  Status HandleOrderIdChange(std::string_view old_order_id, std::string_view new_order_id,
                             std::string_view client_id, std::string_view org_num,
                             const syncdbs::SyncDbsPtr& sync_dbs) const override;
  void Shutdown() const override {}

 private:
  struct State {
    std::map<std::string, std::vector<std::string>, std::less<>> calls;
    std::vector<std::optional<bool>> skip_syncs;
    std::map<std::string, Error, std::less<>> failures;
    rireroro::OrdersEntry listed;
    std::function<void(std::string_view)> on_remove;
  };
  // Records the call and answers the failure set for it.
  Status Enter(std::string_view operation, std::string_view order_id) const;

  mutable task::Guarded<State> state_;
};

// Gives the planner `controller` (a new stub when none) as its order controller, kOrders as its
// orders collection, published on the sync stand-in, and `email` as its user's login. Answers the
// controller.
std::shared_ptr<OrderControllerStub> UseOrders(
    PlannerApp& app, std::shared_ptr<OrderControllerStub> controller = nullptr,
    std::string email = "kari@ulvmark.no");

}  // namespace ovra::fixture
