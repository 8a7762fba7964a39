// What the library's own trade client (the one for organisations without the trade system) asks
// of the planner. It holds one snapshot of the planner's state, taken when the client is made.
// Threads may share it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "planner/planner/state.h"
#include "rireroro/oqclient/from_planner.h"
#include "rireroro/purchaseorder/purchase_order.h"

namespace ovra::planner {

// Where the purchase order that is open now is found: its head id, empty when none is open, and
// the local store's copy of an order. The purchase-order module hands them in; without them no
// order is current.
struct CurrentPurchaseOrder {
  std::function<std::string()> headId;
  std::function<Result<purchaseorder::SDPurchaseOrder>(std::string_view head_id)> fromLocal;
};

// The snapshot without its trade client and order controller: the client that holds it would
// otherwise keep the one it replaces alive, and that one the one before.
PlannerStatePtr WithoutTradeClient(PlannerStatePtr state);

class OqClientHelper final : public oqclient::FromPlanner {
 public:
  explicit OqClientHelper(PlannerStatePtr state, CurrentPurchaseOrder current = {})
      : state_(WithoutTradeClient(std::move(state))), current_(std::move(current)) {}

  // The next value of the counter of the collection that the organisation configuration names
  // for the application feature "Ordre".
  Result<int64_t> GetAtomicOrderInt() const override;
  std::shared_ptr<auth::Auth> GetAuth() const override { return state_->Auth; }
  // The purchase order that is open now; none when none is, or it cannot be read (logged).
  std::optional<purchaseorder::SDPurchaseOrder> GetCurrentPurchaseOrder() const override;
  std::string GetClientId() const override { return state_->clientId; }
  // The trade system's environment: empty for production, else "utv.", "tst." or "stg.".
  std::string GetEnv() const override { return state_->release.SdEnv; }
  syncdbs::SyncDbsPtr GetSyncDbs() const override { return state_->syncDbs; }
  std::shared_ptr<syncserver::SyncServerClient> SyncServerClient() const {
    return state_->syncServer;
  }

 private:
  const PlannerStatePtr state_;
  const CurrentPurchaseOrder current_;
};

}  // namespace ovra::planner
