/*
 * Runs the purchase order measurement once, on the main thread.
 */
#include "bench/purchaseorders/purchaseorders.h"

int main() { ovra::MeasurePurchaseOrders(); }
