#include "rireroro/orders/order_searches.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "rireroro/orders/contractor_orders.h"
#include "rireroro/orders/grid.h"

namespace ovra::rireroro {
namespace {

// The status of the orders that the field apps work on.
constexpr int64_t kActiveOrderStatus = 2;

Result<SDSoCoOrderSearchResponse> Search(const Client& client, std::string_view path,
                                         const SDSoCoOrderSearch& search, ReqParms parms) {
  ASSIGN_OR_RETURN(parms.body, ToJson(search));
  parms.method = "PUT";
  SDSoCoOrderSearchResponse answer;
  const std::string url = client.GetRootUrl() + std::string(path);
  const Reply reply = client.Unmarshal(url, answer, parms);
  RETURN_IF_ERROR(reply.status());
  // An answer with no page would pass for a search that found nothing: for the service orders,
  // a head without one, which the save then gives a second.
  RETURN_IF_ERROR(RequireRecord(reply.answer ? reply.answer->Body : "", "PUT " + url));
  return answer;
}

// The requests of a free-text search, in the order they are sent.
std::vector<SDSoCoOrderSearch> FreetextRequests(std::string_view text, std::string_view department,
                                                const ContractorOrderSearchOptions& options) {
  std::vector<SDSoCoOrderSearch> requests;
  const Result<int64_t> number = text::ParseInt(text);
  if (number && *number > 0) {
    requests.push_back({{.PurchaseOrderNum = *number, .PageSize = 10}});
    requests.push_back({{.ContractorOrderNum = *number, .PageSize = 10}});
  } else if (text.empty()) {
    requests.push_back({{.SellerDepartmentName = std::string(department), .PageSize = 50}});
  } else {
    requests.push_back({{.SellerDepartmentName = std::string(department),
                         .OriginalSupplier = std::string(text),
                         .PageSize = 20}});
  }
  for (SDSoCoOrderSearch& request : requests) {
    request.OrderStatusNum = std::vector<int64_t>{kActiveOrderStatus};
    request.SortDirection = "desc";
    request.SortField = "orderNum";
    if (options.PageSize >= 1) request.PageSize = options.PageSize;
    if (options.Filter.EverythingProduced) request.EverythingProduced = true;
    if (options.Filter.EverythingDeliveredToRoad) request.EverythingDeliveredToRoad = true;
  }
  return requests;
}

bool PassesFilter(const SDContractorOrderSearchResultRow& row,
                  const std::optional<ContractorOrderSearchFilter>& filter) {
  if (!filter) return true;
  if (filter->EverythingProduced && !row.EverythingProduced) return false;
  if (filter->EverythingDeliveredToRoad && !row.EverythingDeliveredToRoad) return false;
  return true;
}

}  // namespace

Result<SDSoCoOrderSearchResponse> SearchContractorOrderContext(const Context& ctx,
                                                               const Client& client,
                                                               const SDSoCoOrderSearch& search) {
  return Search(client, "/rest/Order/ContractorOrders", search,
                ReqParms{.ctx = ctx, .Mode = cache::kWebNoCache});
}

Result<SDSoCoOrderSearchResponse> SearchContractorOrder(const Client& client,
                                                        const SDSoCoOrderSearch& search) {
  return SearchContractorOrderContext(Context(), client, search);
}

Result<SDSoCoOrderSearchResponse> SearchServiceOrder(const Client& client,
                                                     const SDSoCoOrderSearch& search) {
  return Search(client, "/rest/Order/ServiceOrders", search, ReqParms{});
}

Result<SDContractorOrderSearchResults> SearchContractorOrderFreetextContext(
    const Context& ctx, const Client& client, std::string_view text, std::string_view department,
    const ContractorOrderSearchOptions& options) {
  std::map<std::string, SDContractorOrderSearchResultRow> by_id;
  for (const SDSoCoOrderSearch& request : FreetextRequests(text, department, options)) {
    RETURN_IF_ERROR(ctx.Err());
    ASSIGN_OR_RETURN(SDSoCoOrderSearchResponse answer,
                     SearchContractorOrderContext(ctx, client, request));
    for (SDContractorOrderSearchResultRow& row : answer.Orders) {
      by_id.insert_or_assign(row.OrderID, std::move(row));
    }
  }
  SDContractorOrderSearchResults rows;
  rows.reserve(by_id.size());
  for (auto& [id, row] : by_id) rows.push_back(std::move(row));
  std::ranges::stable_sort(rows, std::ranges::greater{},
                           &SDContractorOrderSearchResultRow::OrderNum);
  return rows;
}

Result<SDContractorOrderSearchResults> SearchContractorOrderFreetext(
    const Client& client, std::string_view text, std::string_view department,
    const ContractorOrderSearchOptions& options) {
  return SearchContractorOrderFreetextContext(Context(), client, text, department, options);
}

Result<std::vector<ContractorOrderWithOwnershipMark>> SearchContractorOrderWithOwnershipMarkContext(
    const Context& ctx, const Client& client, std::string_view text, std::string_view department,
    std::optional<ContractorOrderSearchFilter> filter) {
  const ContractorOrderSearchOptions options{.Filter =
                                                 filter.value_or(ContractorOrderSearchFilter{})};
  ASSIGN_OR_RETURN(const SDContractorOrderSearchResults rows,
                   SearchContractorOrderFreetextContext(ctx, client, text, department, options));
  std::vector<ContractorOrderWithOwnershipMark> found;
  for (const SDContractorOrderSearchResultRow& row : rows) {
    RETURN_IF_ERROR(ctx.Err());
    if (!PassesFilter(row, filter)) continue;
    Result<tradeclient::ContractorOrderWithBody> full = GetContractorOrderWithHead(
        client, row.OrderID, ReqParms{.ctx = ctx, .Mode = cache::kCacheThenWeb});
    if (!full) {
      if (!full.error().Is(kErrContractorOrderForbidden)) return full.error();
      log::Warnf(
          "Skipping contractor order %s from search results because the detail request returned "
          "HTTP 403",
          row.OrderID);
      continue;
    }
    found.push_back(
        {.ContractorOrderHead = std::move(full->order), .ContractorOrderSearchResult = row});
  }
  return found;
}

Result<std::vector<ContractorOrderWithOwnershipMark>> SearchContractorOrderWithOwnershipMark(
    const Client& client, std::string_view text, std::string_view department,
    std::optional<ContractorOrderSearchFilter> filter) {
  return SearchContractorOrderWithOwnershipMarkContext(Context(), client, text, department, filter);
}

Result<std::vector<std::string>> GetDepartments(const Client& client) {
  SDSoCoOrderSearch search{{.PageSize = 200}};
  search.OrderStatusNum = std::vector<int64_t>{kActiveOrderStatus};
  ASSIGN_OR_RETURN(const SDSoCoOrderSearchResponse answer, SearchContractorOrder(client, search));
  std::set<std::string> names;
  for (const SDContractorOrderSearchResultRow& row : answer.Orders) {
    if (!row.SellerPartyDepartmentName.empty()) names.insert(row.SellerPartyDepartmentName);
  }
  return std::vector<std::string>(names.begin(), names.end());
}

Result<WithBody<SDServiceOrder>> GetServiceOrder(const Client& client,
                                                 std::string_view service_order_id,
                                                 const OptParms& parms) {
  WithBody<SDServiceOrder> read;
  const std::string url =
      text::Concat({client.GetRootUrl(), "/rest/ServiceOrder/", service_order_id});
  Reply reply = client.Unmarshal(url, read.value, parms);
  RETURN_IF_ERROR(reply.status());
  if (reply.answer) read.body = std::move(reply.answer->Body);
  // A service order without its id would put the save's contractor orders under none.
  RETURN_IF_ERROR(RequireRecord(read.body, "GET " + url, read.value.OrderID));
  return read;
}

Result<WithBody<SDContractorOrderSearchResults>> GetContractorOrders(
    const Client& client, std::string_view service_order_id, const OptParms& parms) {
  WithBody<SDContractorOrderSearchResults> read;
  const std::string url = text::Concat(
      {client.GetRootUrl(), "/rest/Order/ServiceOrder/", service_order_id, "/ContractorOrders"});
  Reply reply = client.Unmarshal(url, read.value, parms);
  RETURN_IF_ERROR(reply.status());
  if (reply.answer) read.body = std::move(reply.answer->Body);
  // The list replaces the contractor orders that a device keeps of the head: an answer without
  // one would delete them all.
  RETURN_IF_ERROR(RequireList(read.body, "GET " + url));
  return read;
}

Result<std::optional<std::string>> GetServiceOrderIdForHeadID(const Client& client,
                                                              std::string_view head_id,
                                                              const OptParms&) {
  // The grid leaves a blank filter out, and so would answer every head: a blank id names none.
  if (text::IsBlank(head_id)) return Errorf("expected 1 purchase head, got %d", 0);
  const Result<PGetVPurchaseHeadGridByParamResult> grid = GetPurchaseHeadGridByParam(
      client, {.SearchPurchaseHeadID = std::string(head_id)}, cache::kCacheThenWeb);
  if (!grid) return Errorf("failed to get purchase head: %w", grid.error());
  // The grid finds the id as a part of others' too: only the head's own row is the head.
  const auto& rows = grid->VPurchaseHeadGrid;
  const auto head = std::ranges::find_if(
      rows, [&](const auto& row) { return text::EqualFold(row.PurchaseHeadID, head_id); });
  if (head == rows.end()) return Errorf("expected 1 purchase head, got %d", 0);
  // The search reads the number 0 as no filter, and would answer every head's service order: a
  // head that the trade system has not numbered has none yet.
  if (head->OrderNum <= 0) return std::optional<std::string>();
  ASSIGN_OR_RETURN(
      const SDSoCoOrderSearchResponse answer,
      SearchServiceOrder(client, {{.PurchaseOrderNum = head->OrderNum, .PageSize = 10}}));
  if (answer.Orders.empty()) return std::optional<std::string>();
  return std::optional<std::string>(answer.Orders.front().OrderID);
}

Result<WithBody<SDServiceOrder>> GetServiceOrderForHeadID(const Client& client,
                                                          std::string_view head_id,
                                                          const OptParms& parms) {
  ASSIGN_OR_RETURN(const std::optional<std::string> id,
                   GetServiceOrderIdForHeadID(client, head_id, parms));
  if (!id || id->empty()) {
    return NewEmptyResult(text::Concat({"unable to get service order id from head id ", head_id}));
  }
  return GetServiceOrder(client, *id);
}

Result<tradeclient::ContractorOrdersWithBody> GetContractorOrdersForHeadID(const Client& client,
                                                                           std::string_view head_id,
                                                                           const OptParms& parms) {
  ASSIGN_OR_RETURN(const std::optional<std::string> id,
                   GetServiceOrderIdForHeadID(client, head_id, parms));
  tradeclient::ContractorOrdersWithBody all{.body = "[]"};
  if (!id) return all;
  ASSIGN_OR_RETURN(const WithBody<SDContractorOrderSearchResults> rows,
                   GetContractorOrders(client, *id, parms));
  if (rows.value.empty()) return all;
  std::vector<std::string> bodies;
  for (const SDContractorOrderSearchResultRow& row : rows.value) {
    ASSIGN_OR_RETURN(tradeclient::ContractorOrderWithBody read,
                     GetContractorOrderWithHead(client, row.OrderID, parms));
    all.orders.push_back(std::move(read.order));
    bodies.push_back(std::move(read.body));
  }
  all.body = "[" + text::Join(bodies, ",") + "]";
  return all;
}

Result<SDServiceOrder> ActivateServiceOrder(const Client& client, const SDServiceOrder& order) {
  SDServiceOrder active;
  const std::string url = client.GetRootUrl() + "/rest/ServiceOrder/SetActive/" + order.OrderID;
  const Reply reply = client.Put(url, Value(), active);
  RETURN_IF_ERROR(reply.status());
  const int status = reply.answer ? reply.answer->StatusCode : 0;
  if (status != 200) return Errorf("unexpected status code %v", status);
  RETURN_IF_ERROR(RequireRecord(reply.answer->Body, "PUT " + url, active.OrderID));
  return active;
}

Result<SDServiceOrder> CreateServiceOrder(const Client& client, std::string_view trade_order_id) {
  SDServiceOrder created;
  const std::string url = client.GetRootUrl() + "/rest/ServiceOrder";
  const Reply reply =
      client.Post(url, SDCreateServiceOrderRequest{std::string(trade_order_id)}, created);
  RETURN_IF_ERROR(reply.status());
  RETURN_IF_ERROR(
      RequireRecord(reply.answer ? reply.answer->Body : "", "POST " + url, created.OrderID));
  return created;
}

}  // namespace ovra::rireroro
