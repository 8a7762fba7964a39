// An order controller for planner tests: it keeps no databases, answers success, and counts what
// it was asked, so that a test sees the orders added, removed and re-keyed. Threads may share it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "rireroro/tradeclient/order_controller.h"

namespace ovra::fixture {

class RecordingOrderController final : public tradeclient::OrderController {
 public:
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

  // "add ID", "remove ID", "rekey OLD NEW", in the order asked.
  std::vector<std::string> Calls() const;

 private:
  void Record(std::string call) const;

  mutable std::mutex mutex_;
  mutable std::vector<std::string> calls_;
};

}  // namespace ovra::fixture
