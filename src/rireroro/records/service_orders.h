// The trade system's service orders and its server-side order search, which both contractor and
// service orders answer, with what the free-text search of the field apps asks for. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "rireroro/records/contractor_orders.h"

namespace ovra::rireroro {

// One search of the trade system's paged order search; also the neighbouring pages of an answer.
// Every key is written but the two flags, which are left out when absent.
struct SDSoCoOrderSearch {
  std::string ContractorOrderID;
  int64_t ContractorOrderNum = 0;
  int64_t PurchaseOrderNum = 0;
  std::string BuyerName;
  std::string BuyerDepartmentName;
  std::string SellerName;
  std::string SellerDepartmentName;
  std::string OriginalSupplier;
  std::string MunicipalityName;
  std::optional<std::vector<int64_t>> OrderStatusNum;  // Null when absent.
  std::string OrgNum;
  int64_t PageSize = 0;
  int64_t CurrentPage = 0;
  std::string SortDirection;
  std::string SortField;
  std::optional<bool> EverythingProduced;
  std::optional<bool> EverythingDeliveredToRoad;
};
RECORD(SDSoCoOrderSearch) = {
    FIELD(ContractorOrderID, "contractorOrderId"),
    FIELD(ContractorOrderNum, "contractorOrderNum"),
    FIELD(PurchaseOrderNum, "purchaseOrderNum"),
    FIELD(BuyerName, "buyerName"),
    FIELD(BuyerDepartmentName, "buyerDepartmentName"),
    FIELD(SellerName, "sellerName"),
    FIELD(SellerDepartmentName, "sellerDepartmentName"),
    FIELD(OriginalSupplier, "originalSupplier"),
    FIELD(MunicipalityName, "municipalityName"),
    FIELD(OrderStatusNum, "orderStatusNum"),
    FIELD(OrgNum, "orgNum"),
    FIELD(PageSize, "pageSize"),
    FIELD(CurrentPage, "currentPage"),
    FIELD(SortDirection, "sortDirection"),
    FIELD(SortField, "sortField"),
    FIELD(EverythingProduced, "everythingProduced", kOmitEmpty),
    FIELD(EverythingDeliveredToRoad, "everythingDeliveredToRoad", kOmitEmpty),
};

// One page of an order search. Nothing follows `NextPage` by itself.
struct SDSoCoOrderSearchResponse {
  int64_t CurrentPage = 0;
  int64_t PageCount = 0;
  int64_t PageSize = 0;
  int64_t RowCount = 0;
  std::optional<SDSoCoOrderSearch> NextPage;
  std::optional<SDSoCoOrderSearch> PreviousPage;
  SDContractorOrderSearchResults Orders;
  SDSoCoOrderSearch Search;
};
RECORD(SDSoCoOrderSearchResponse) = {
    FIELD(CurrentPage, "currentPage"), FIELD(PageCount, "pageCount"),
    FIELD(PageSize, "pageSize"),       FIELD(RowCount, "rowCount"),
    FIELD(NextPage, "nextPage"),       FIELD(PreviousPage, "previousPage"),
    FIELD(Orders, "orders"),           FIELD(Search, "search"),
};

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
