// Measures the planner's store of an edited purchase order; see purchaseorders.cc.
#pragma once

namespace ovra {

void MeasurePurchaseOrders();

}  // namespace ovra
