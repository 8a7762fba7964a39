// Measures the planner's store of an edited purchase order; see purchaseorders.cc.
// Run once, from the program's main thread.
#pragma once

namespace ovra {

void MeasurePurchaseOrders();

}  // namespace ovra
