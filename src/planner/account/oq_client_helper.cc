/*
 * Answers the own trade client's questions from a fixed snapshot of the state and the two
 * functions handed in for the open purchase order. GetAtomicOrderInt returns its failures to the
 * caller, while GetCurrentPurchaseOrder logs them and answers none.
 */
#include "planner/account/oq_client_helper.h"

#include "base/log/failure.h"
#include "base/log/log.h"
#include "org/orgconfig/sync_collections.h"

namespace ovra::planner {

PlannerStatePtr WithoutTradeClient(PlannerStatePtr state) {
  // A state with nothing to clear is passed on uncopied. Otherwise a copy is changed, since others
  // may hold the same state.
  if (!state || (!state->sdClient && !state->sdCtrl)) return state;
  auto copy = std::make_shared<PlannerState>(*state);
  copy->sdClient = nullptr;
  copy->sdCtrl = nullptr;
  return copy;
}

Result<int64_t> OqClientHelper::GetAtomicOrderInt() const {
  const PlannerState& state = *state_;
  std::string orders;
  if (state.orgConfig) {
    const std::vector<std::string> named =
        orgconfig::CollectionsForFeature(state.orgConfig->sync(), "Ordre");
    // Only the first collection named counts. Without a configuration or a name, the lookup goes
    // on with an empty string.
    if (!named.empty()) orders = named.front();
  }
  Result<syncdbs::SyncClientDatabasePtr> db =
      state.syncDbs ? state.syncDbs->GetSyncDb(orders)
                    : Result<syncdbs::SyncClientDatabasePtr>(Errorf("no sync databases"));
  if (!db) return log::Failure(db.error(), "Unable to get order database");
  if (!(*db)->Server)
    return log::Failure(Errorf("no sync server client"), "Unable to get atomic int");
  const Result<int64_t> value = (*db)->Server->GetAtomicInt(Context(), orders);
  if (!value) return log::Failure(value.error(), "Unable to get atomic int");
  return *value;
}

std::optional<purchaseorder::SDPurchaseOrder> OqClientHelper::GetCurrentPurchaseOrder() const {
  // Either function may be unset, and calling an empty std::function throws, so each is tested
  // before use.
  const std::string head_id = current_.headId ? current_.headId() : std::string();
  if (head_id.empty()) {
    log::Error("No current head ID");
    return std::nullopt;
  }
  Result<purchaseorder::SDPurchaseOrder> order =
      current_.fromLocal ? current_.fromLocal(head_id)
                         : Result<purchaseorder::SDPurchaseOrder>(
                               Errorf("the local purchase-order store is not available"));
  if (!order) {
    log::Errorf("Unable to get current purchase order: %v", order.error());
    return std::nullopt;
  }
  return *std::move(order);
}

}  // namespace ovra::planner
