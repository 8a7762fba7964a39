// What the library's own trade client asks of the planner that made it. The planner implements it
// over one snapshot of its state; threads may share an implementation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "rireroro/purchaseorder/purchase_order.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::auth {
class Auth;
}  // namespace ovra::auth

namespace ovra::oqclient {

class FromPlanner {
 public:
  virtual ~FromPlanner() = default;

  // The next value of the sync server's counter of the organisation's order collection.
  virtual Result<int64_t> GetAtomicOrderInt() const = 0;
  virtual std::shared_ptr<auth::Auth> GetAuth() const = 0;
  virtual std::string GetClientId() const = 0;
  // The purchase order that is open now, read anew for each call, so the caller owns the copy;
  // none when none is open or it cannot be read.
  virtual std::optional<purchaseorder::SDPurchaseOrder> GetCurrentPurchaseOrder() const = 0;
  // The trade-system environment: empty for production, else the stage.
  virtual std::string GetEnv() const = 0;
  // Null when the planner has none.
  virtual syncdbs::SyncDbsPtr GetSyncDbs() const = 0;
};

}  // namespace ovra::oqclient
