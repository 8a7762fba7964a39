// Reading a stored purchase order, in the current form or the old one. The planner's order store
// hands over the stored bytes and keeps the bytes answered: an old document comes back in the
// current form. Pure functions, apart from their log lines.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "rireroro/purchaseorder/purchase_order.h"

namespace ovra::purchaseorder {

struct StoredPurchaseOrder {
  SDPurchaseOrder order;
  // The current form's JSON: the input itself when it was current, else the converted order's
  // (empty when it could not be written).
  std::string bytes;
};

// An old document is converted as far as it can be read: a member that cannot be read is logged
// and skipped. A current one that cannot be read is the error.
Result<StoredPurchaseOrder> PoFromBytes(std::string_view bytes);

// A JSON object with the member "resale", whatever its value, is in the old form.
Result<bool> isOldPo(std::string_view bytes);

}  // namespace ovra::purchaseorder
