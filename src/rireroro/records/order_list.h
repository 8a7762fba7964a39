// The timber orders whose features are kept in the sync databases, as the order list stores them.
// Plain values.
#pragma once

#include <string>
#include <vector>

#include "base/value/record.h"

namespace ovra::rireroro {

// An order is known by the pair of its id and its organisation.
struct OrderEntry {
  std::string OrderId;
  std::string OrgNum;

  bool operator==(const OrderEntry&) const = default;
};
RECORD(OrderEntry) = {FIELD(OrderId), FIELD(OrgNum)};

using OrdersEntry = std::vector<OrderEntry>;

}  // namespace ovra::rireroro
