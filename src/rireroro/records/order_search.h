// The trade system's paged order search, which both contractor and service orders answer: what is
// asked, and the page of rows it answers. The search without the proxy's store of rows sends and
// reads it in a form of its own, which the shared records take as their parameters. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "base/value/value.h"
#include "rireroro/records/contractor_orders.h"

namespace ovra::rireroro {

// What one search asks. `Loose` is the kind of the organisation number and the sort, and
// `Statuses` that of the status list: texts and a list in the order searches, any value (null
// when unset) in the search without cache. Every key is written.
template <class Loose, class Statuses>
struct OrderSearchOf {
  std::string ContractorOrderID;
  int64_t ContractorOrderNum = 0;
  int64_t PurchaseOrderNum = 0;
  std::string BuyerName;
  std::string BuyerDepartmentName;
  std::string SellerName;
  std::string SellerDepartmentName;
  std::string OriginalSupplier;
  std::string MunicipalityName;
  Statuses OrderStatusNum{};
  Loose OrgNum{};
  int64_t PageSize = 0;
  int64_t CurrentPage = 0;
  Loose SortDirection{};
  Loose SortField{};
};

// One page of rows. `Page` is the kind of the neighbouring pages' searches, `Asked` that of the
// search that was answered.
template <class Page, class Asked>
struct OrderSearchPageOf {
  int64_t CurrentPage = 0;
  int64_t PageCount = 0;
  int64_t PageSize = 0;
  int64_t RowCount = 0;
  Page NextPage{};
  Page PreviousPage{};
  SDContractorOrderSearchResults Orders;
  Asked Search{};
};

// The one key table of each kind.
// clang-format off
#define OVRA_ORDER_SEARCH_FIELDS                                                   \
  FIELD(ContractorOrderID, "contractorOrderId"),                                   \
  FIELD(ContractorOrderNum, "contractorOrderNum"),                                 \
  FIELD(PurchaseOrderNum, "purchaseOrderNum"),                                     \
  FIELD(BuyerName, "buyerName"),                                                   \
  FIELD(BuyerDepartmentName, "buyerDepartmentName"),                               \
  FIELD(SellerName, "sellerName"),                                                 \
  FIELD(SellerDepartmentName, "sellerDepartmentName"),                             \
  FIELD(OriginalSupplier, "originalSupplier"),                                     \
  FIELD(MunicipalityName, "municipalityName"),                                     \
  FIELD(OrderStatusNum, "orderStatusNum"),                                         \
  FIELD(OrgNum, "orgNum"),                                                         \
  FIELD(PageSize, "pageSize"),                                                     \
  FIELD(CurrentPage, "currentPage"),                                               \
  FIELD(SortDirection, "sortDirection"),                                           \
  FIELD(SortField, "sortField")
#define OVRA_ORDER_SEARCH_PAGE_FIELDS                                              \
  FIELD(CurrentPage, "currentPage"),                                               \
  FIELD(PageCount, "pageCount"),                                                   \
  FIELD(PageSize, "pageSize"),                                                     \
  FIELD(RowCount, "rowCount"),                                                     \
  FIELD(NextPage, "nextPage"),                                                     \
  FIELD(PreviousPage, "previousPage"),                                             \
  FIELD(Orders, "orders"),                                                         \
  FIELD(Search, "search")
// clang-format on

// The search of the order searches; the two flags are left out when absent.
using SDSoCoOrderSearchFields = OrderSearchOf<std::string, std::optional<std::vector<int64_t>>>;
RECORD(SDSoCoOrderSearchFields) = {OVRA_ORDER_SEARCH_FIELDS};
struct SDSoCoOrderSearch : SDSoCoOrderSearchFields {
  std::optional<bool> EverythingProduced;
  std::optional<bool> EverythingDeliveredToRoad;
};
RECORD(SDSoCoOrderSearch) = {
    EMBED_BASE(SDSoCoOrderSearchFields),
    FIELD(EverythingProduced, "everythingProduced", kOmitEmpty),
    FIELD(EverythingDeliveredToRoad, "everythingDeliveredToRoad", kOmitEmpty),
};

// One page of an order search. Nothing follows `NextPage` by itself.
using SDSoCoOrderSearchResponse =
    OrderSearchPageOf<std::optional<SDSoCoOrderSearch>, SDSoCoOrderSearch>;
RECORD(SDSoCoOrderSearchResponse) = {OVRA_ORDER_SEARCH_PAGE_FIELDS};

// The search of the search without cache.
using SDContractorOrderSearchInput = OrderSearchOf<Value, Value>;
RECORD(SDContractorOrderSearchInput) = {OVRA_ORDER_SEARCH_FIELDS};

using SDContractorOrderSearchPage = OrderSearchPageOf<Value, SDContractorOrderSearchInput>;
RECORD(SDContractorOrderSearchPage) = {OVRA_ORDER_SEARCH_PAGE_FIELDS};
// Its page, with the time of the proxy's copy.
struct SDContractorOrderSearchResult : SDContractorOrderSearchPage {
  double Updated = 0;  // The client sets it.
};
RECORD(SDContractorOrderSearchResult) = {
    FIELD(Updated, "Updated"),
    EMBED_BASE(SDContractorOrderSearchPage),
};

#undef OVRA_ORDER_SEARCH_FIELDS
#undef OVRA_ORDER_SEARCH_PAGE_FIELDS

}  // namespace ovra::rireroro
