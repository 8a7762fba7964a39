// The trade system's service orders, and what the free-text search of the field apps asks for
// (the order search itself is in order_search.h). Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "rireroro/records/contractor_orders.h"
#include "rireroro/records/order_search.h"

namespace ovra::rireroro {

// The service order that carries out a purchase (its trade order) through contractor orders.
struct SDServiceOrder {
  std::string OrderID;
  SDOrderHead Order;
  std::string TradeOrderID;
  SDContractorOrders ContractorOrders;
};
RECORD(SDServiceOrder) = {
    FIELD(OrderID, "orderId"),
    FIELD(Order, "order"),
    FIELD(TradeOrderID, "tradeOrderId"),
    FIELD(ContractorOrders, "contractorOrder"),
};

struct SDCreateServiceOrderRequest {
  std::string TradeOrderID;
};
RECORD(SDCreateServiceOrderRequest) = {FIELD(TradeOrderID, "tradeOrderId")};

// The service order and the purchase head of a contractor order.
struct SDSoAndHeadId {
  std::string ContractorOrderID;
  std::string ServiceOrderID;
  std::string HeadID;
};
RECORD(SDSoAndHeadId) = {
    FIELD(ContractorOrderID, "orderId"),
    FIELD(ServiceOrderID, "serviceOrderId"),
    FIELD(HeadID, "headId"),
};

// True asks for only the orders with that flag set.
struct ContractorOrderSearchFilter {
  bool EverythingProduced = false;
  bool EverythingDeliveredToRoad = false;
};

struct ContractorOrderSearchOptions {
  ContractorOrderSearchFilter Filter;
  int64_t PageSize = 0;  // 0 or less: the default of the kind of search.
};

// One hit of the search with full orders: the order, which carries the ownership mark, and its row.
struct ContractorOrderWithOwnershipMark {
  SDContractorOrder ContractorOrderHead;
  SDContractorOrderSearchResultRow ContractorOrderSearchResult;
};
RECORD(ContractorOrderWithOwnershipMark) = {
    FIELD(ContractorOrderHead, "contractorOrder"),
    FIELD(ContractorOrderSearchResult, "contractorOrderSearchResult"),
};

}  // namespace ovra::rireroro
