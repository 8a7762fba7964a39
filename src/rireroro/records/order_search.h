// The contractor-order search of the trade system: what is asked, and the page of rows it answers.
// Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "base/value/value.h"
#include "rireroro/records/contractor_orders.h"

namespace ovra::rireroro {

// Every key is written, an unset "any" field as null.
struct SDContractorOrderSearchInput {
  std::string ContractorOrderID;
  int64_t ContractorOrderNum = 0;
  int64_t PurchaseOrderNum = 0;
  std::string BuyerName;
  std::string BuyerDepartmentName;
  std::string SellerName;
  std::string SellerDepartmentName;
  std::string OriginalSupplier;
  std::string MunicipalityName;
  Value OrderStatusNum;
  Value OrgNum;
  int64_t PageSize = 0;
  int64_t CurrentPage = 0;
  Value SortDirection;
  Value SortField;
};
RECORD(SDContractorOrderSearchInput) = {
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
};

struct SDContractorOrderSearchResult {
  double Updated = 0;  // The time of the proxy's copy; the client sets it.
  int64_t CurrentPage = 0;
  int64_t PageCount = 0;
  int64_t PageSize = 0;
  int64_t RowCount = 0;
  Value NextPage;
  Value PreviousPage;
  std::vector<SDContractorOrderSearchResultRow> Orders;
  SDContractorOrderSearchInput Search;
};
RECORD(SDContractorOrderSearchResult) = {
    FIELD(Updated, "Updated"),
    FIELD(CurrentPage, "currentPage"),
    FIELD(PageCount, "pageCount"),
    FIELD(PageSize, "pageSize"),
    FIELD(RowCount, "rowCount"),
    FIELD(NextPage, "nextPage"),
    FIELD(PreviousPage, "previousPage"),
    FIELD(Orders, "orders"),
    FIELD(Search, "search"),
};

}  // namespace ovra::rireroro
