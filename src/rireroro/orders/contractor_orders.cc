#include "rireroro/orders/contractor_orders.h"

#include <algorithm>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "rireroro/codebooks/codebooks.h"
#include "rireroro/production/production.h"
#include "rireroro/records/purchase_order_rules.h"

namespace ovra::rireroro {
namespace {

std::string OrderUrl(const Client& client, std::string_view order_id) {
  return text::Concat({client.GetRootUrl(), "/rest/ContractorOrder/", order_id});
}

// A flag's PUT: web only, no body, the flag as the word.
Status SetFlag(const Client& client, std::string_view order_id, std::string_view flag_path,
               bool flag) {
  const std::string url =
      text::Concat({OrderUrl(client, order_id), "/", flag_path, "/", flag ? "true" : "false"});
  return client.Unmarshal(url, std::nullopt, ReqParms{.method = "PUT"}).status();
}

// Whether the mode reads the proxy's store of rows before the trade system.
bool ReadsCopyFirst(const OptParms& parms) {
  return !parms || parms->Mode == cache::kCacheThenWeb || parms->Mode == cache::kCacheOnly;
}

}  // namespace

Result<tradeclient::ContractorOrderWithBody> GetContractorOrderWithHead(const Client& client,
                                                                        std::string_view order_id,
                                                                        const OptParms& parms) {
  tradeclient::ContractorOrderWithBody read;
  const std::string url = OrderUrl(client, order_id);
  Reply reply = client.Unmarshal(url, read.order, parms);
  if (reply.error) {
    const HTTPStatusError* refused = reply.error->As<HTTPStatusError>();
    const int status = refused ? refused->StatusCode : reply.answer ? reply.answer->StatusCode : 0;
    if (status == 403) {
      return Errorf("%w: %v", Error(kErrContractorOrderForbidden), reply.error->text());
    }
    return *reply.error;
  }
  if (reply.answer) read.body = std::move(reply.answer->Body);
  // An order without its id would be listed among a head's orders as one never saved, and then
  // created a second time.
  RETURN_IF_ERROR(RequireRecord(read.body, "GET " + url, read.order.OrderID.value_or("")));
  return read;
}

Exists ContractorOrderExists(const Client& client, std::string_view order_id) {
  SDContractorOrder order;
  const Reply reply = client.Unmarshal(OrderUrl(client, order_id), order);
  return {.exists = reply.answer && reply.answer->StatusCode == 200, .status = reply.status()};
}

Result<std::optional<SDContractorOrder>> HandleContractorOrder(const Client& client,
                                                               const SDContractorOrder& order) {
  if (order.ServiceOrderID.empty()) return Errorf("ServiceOrderID not set");
  // The trade system never issues a blank id, nor the all-zero one that stands for none: such an
  // order has not reached it.
  const bool on_server =
      order.OrderID && !text::IsBlank(*order.OrderID) && IsRealID(*order.OrderID);
  if (order.Deleted.value_or(false)) {
    if (!on_server) {
      log::Debugf("Deleted contractor order never reached server, ignoring");
      return std::optional<SDContractorOrder>();
    }
    log::Infof("Deleting contractor order %v", *order.OrderID);
    RETURN_IF_ERROR(DeleteContractorOrder(client, *order.OrderID));
    return std::optional<SDContractorOrder>();
  }
  SDContractorOrder saved;
  Reply reply;
  std::string request;
  if (!on_server) {
    log::Debugf("Creating new contractor order for service order %v", order.ServiceOrderID);
    const std::string url = client.GetRootUrl() + "/rest/ContractorOrder";
    SDContractorOrder fresh = order;
    fresh.OrderID.reset();
    reply = client.Post(url, fresh, saved);
    request = "POST " + url;
  } else {
    log::Debugf("Updating contractor order %v", *order.OrderID);
    const std::string url = OrderUrl(client, *order.OrderID);
    reply = client.Put(url, order, saved);
    request = "PUT " + url;
  }
  if (reply.error) {
    log::Errorf("Failed saving contractor order: %v", *reply.error);
    return *reply.error;
  }
  // Without its record the order would be kept as one that the trade system never numbered.
  RETURN_IF_ERROR(
      RequireRecord(reply.answer ? reply.answer->Body : "", request, saved.OrderID.value_or("")));
  return std::optional<SDContractorOrder>(std::move(saved));
}

Status DeleteContractorOrder(const Client& client, std::string_view order_id) {
  const Reply reply = client.Delete(OrderUrl(client, order_id), std::nullopt);
  RETURN_IF_ERROR(reply.status());
  const int status = reply.answer ? reply.answer->StatusCode : 0;
  if (status != 204) {
    return Errorf("delete contractor order %v failed, got status gode %v", order_id, status);
  }
  return {};
}

Status SetEverythingDeliveredToRoad(const Client& client, std::string_view order_id, bool flag) {
  return SetFlag(client, order_id, "EverythingDeliveredToRoad", flag);
}

Status SetEverythingProduced(const Client& client, std::string_view order_id, bool flag) {
  return SetFlag(client, order_id, "EverythingProduced", flag);
}

Status SetDataProcessorAgreement(const Client& client, std::string_view order_id, bool flag) {
  return SetFlag(client, order_id, "dataProcessorAgreement", flag);
}

Result<tradeclient::Fetched<SDContractorOrderSearchResultRow>> GetContractorOrderWithCache(
    const Client& client, std::string_view, std::string_view order_id, const OptParms& parms) {
  if (ReadsCopyFirst(parms)) {
    if (auto kept = persistedContractorOrder(client, order_id)) return *std::move(kept);
  }
  const Result<SDContractorOrderSearchResult> found =
      GetContractorOrderSearchNoCache(client, {.ContractorOrderID = std::string(order_id)});
  if (!found) {
    return Errorf(
        "%s", text::Concat({"unable to search for order ", order_id, ": ", found.error().text()}));
  }
  // The search finds an id as a part of others, and a blank one in every row: only the order's
  // own row is the order's.
  const auto own = std::ranges::find_if(found->Orders, [&](const auto& row) {
    return !text::IsBlank(row.OrderID) && text::EqualFold(row.OrderID, order_id);
  });
  if (own == found->Orders.end()) {
    return Errorf("%s", text::Concat({"empty search result for order ", order_id}));
  }
  const SDContractorOrderSearchResultRow& row = *own;
  if (const Status stored = persistCachedContractorOrder(client, &row, found->Updated); !stored) {
    log::Warnf("%s", "Unable to persist contractor order: " + stored.error().text());
  }
  return tradeclient::Fetched<SDContractorOrderSearchResultRow>{row, found->Updated};
}

Result<SDSoAndHeadId> ServiceOrderIdAndHeadIdForOrderId(const Client& client,
                                                        std::string_view order_id,
                                                        const OptParms& parms) {
  const OptParms used = parms ? parms : OptParms(ReqParms{.Mode = cache::kCacheThenWeb});
  ASSIGN_OR_RETURN(const tradeclient::KeyFiguresAnswer figures, KeyFigures(client, order_id, used));
  if (figures.figures.OrderID.empty()) return Errorf("key figures missing headID");
  ASSIGN_OR_RETURN(const tradeclient::ContractorOrderWithBody read,
                   GetContractorOrderWithHead(client, order_id, used));
  if (read.order.ServiceOrderID.empty()) return Errorf("order missing service order ID");
  return SDSoAndHeadId{.ContractorOrderID = std::string(order_id),
                       .ServiceOrderID = read.order.ServiceOrderID,
                       .HeadID = figures.figures.OrderID};
}

}  // namespace ovra::rireroro
