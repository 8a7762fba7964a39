// The controller of the timber orders in the sync databases, as the planner uses it: adding an
// order brings its features into the databases through sync filters, removing it takes them out
// again. Its implementation owns the production-upload queue. It may be shared by threads.
#pragma once

#include <optional>
#include <string_view>

#include "base/error/error.h"
#include "rireroro/records/order_list.h"
#include "rireroro/tradeclient/req_parms.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::tradeclient {

class OrderController {
 public:
  virtual ~OrderController() = default;

  // Opens the sync databases of the order's collections with its filters, and lists it. An order
  // that is listed already is not added again. `skip_sync` leaves the first sync to later.
  virtual Status AddOrder(std::string_view org_num, std::string_view order_id,
                          const syncdbs::SyncDbsPtr& sync_dbs,
                          std::optional<bool> skip_sync) const = 0;
  // Sends the local changes of the order's collections, then takes the order out of the
  // databases and the list. Nothing changes when the changes could not be sent.
  virtual Status RemoveOrder(std::string_view org_num, std::string_view order_id,
                             const syncdbs::SyncDbsPtr& sync_dbs) const = 0;
  // The listed orders in the order in which they were added.
  virtual Result<rireroro::OrdersEntry> GetOrders() const = 0;
  // Brings the order's supply points of the older interface into the databases again.
  virtual Status ReloadRetroFeatures(std::string_view org_num, std::string_view order_id,
                                     std::string_view order_num_or_head_id,
                                     const syncdbs::SyncDbsPtr& sync_dbs,
                                     const OptParms& parms) const = 0;
  // Re-keys an order whose id the trade system has changed: its features and its list entry.
  virtual Status HandleOrderIdChange(std::string_view old_order_id, std::string_view new_order_id,
                                     std::string_view client_id, std::string_view org_num,
                                     const syncdbs::SyncDbsPtr& sync_dbs) const = 0;
  // Stops the production-upload queue and waits for it.
  virtual void Shutdown() const = 0;
};

}  // namespace ovra::tradeclient
