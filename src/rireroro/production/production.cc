/*
 * Turns each call into one or more requests under the client's root URL and decodes the JSON
 * answers into records. The plain reads share one template, which also refuses a success that
 * carries no body, while the posts and the search first write their input as JSON and stop there
 * if that fails. The buyers list is built from two of those reads, and its result is what the
 * lookup by assortment and price list takes. Search rows are stored with a request given straight
 * to the client's cache, and read back from the same path. Nothing is kept here between calls: all
 * state belongs to the client passed in.
 */
#include "rireroro/production/production.h"

#include <algorithm>
#include <type_traits>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::rireroro {
namespace {

// A read of `path` under the root into a new T, with the time of the proxy's copy.
template <class T>
Result<Fetched<T>> Read(const Client& client, std::string_view path, const OptParms& parms) {
  Fetched<T> fetched;
  const std::string url = client.GetRootUrl() + std::string(path);
  Reply reply = client.Unmarshal(url, fetched.value, parms);
  // A failed request returns here with its own error, so the body check below sees only successes.
  RETURN_IF_ERROR(reply.status());
  // An answer of success with no body at all says nothing. It must not pass for an order without
  // production (the upload queue would then take what the order already had for a new file's),
  // nor for a record of defaults. JSON null stays the trade system's none, and 204 too.
  if (reply.answer && reply.answer->StatusCode != 204 && text::IsBlank(reply.answer->Body)) {
    // An answer of 200 with only spaces gets here, while 204, or 200 with "null", skips the check
    // and leaves what decoding made of the value. SDContractResult is the one type read here as a
    // single record; any other T is checked as a list, so a further single-record type has to be
    // added to this condition.
    if constexpr (std::is_same_v<T, SDContractResult>) {
      RETURN_IF_ERROR(RequireRecord(reply.answer->Body, "GET " + url));
    } else {
      RETURN_IF_ERROR(RequireList(reply.answer->Body, "GET " + url));
    }
  }
  fetched.Updated = reply.Updated();
  return fetched;
}

// The store and the read of a search row both take their path from here; if the two differed, a
// stored row would not be found again.
std::string LocalCachePath(const Client& client, std::string_view contractor_order_id) {
  return text::Concat(
      {client.GetRootUrl(), "/rest/LocalContractorOrderCache/", contractor_order_id});
}

}  // namespace

Result<Fetched<SDPickupLocations>> GetPickupLocations(const Client& client,
                                                      std::string_view contractor_order_id,
                                                      const OptParms& parms) {
  return Read<SDPickupLocations>(
      client, text::Concat({"/rest/ContractorOrder/", contractor_order_id, "/PickupLocation"}),
      parms);
}

Result<Fetched<SDTotalProducedMessages>> GetProducedMessages(const Client& client,
                                                             std::string_view contractor_order_id,
                                                             const OptParms& parms) {
  return Read<SDTotalProducedMessages>(
      client, text::Concat({"/rest/ProducedMessage/", contractor_order_id}), parms);
}

Result<Fetched<SDTotalShippedToRoadMessages>> GetTotalShippedToRoadMessages(
    const Client& client, std::string_view contractor_order_id, std::string_view geoposition_id,
    const OptParms& parms) {
  // The path has the pickup location before the order, the reverse of the parameters. Both ids are
  // string views, so the compiler will not notice a swap.
  return Read<SDTotalShippedToRoadMessages>(
      client,
      text::Concat({"/rest/ShippedToRoadMessage/", geoposition_id, "/ContractorOrder/",
                    contractor_order_id}),
      parms);
}

Result<Fetched<SDReportedShippedToRoadMessages>> GetReportedShippedToRoadMessages(
    const Client& client, std::string_view contractor_order_id, std::string_view geoposition_id,
    const OptParms& parms) {
  return Read<SDReportedShippedToRoadMessages>(
      client,
      text::Concat({"/rest/ShippedToRoadMessage/ShippedToRoadReported/", geoposition_id,
                    "/ContractorOrder/", contractor_order_id}),
      parms);
}

Result<Fetched<SDContractResult>> GetOrder(const Client& client, std::string_view order_id,
                                           const OptParms& parms) {
  return Read<SDContractResult>(client, text::Concat({"/rest/Order/", order_id}), parms);
}

Result<SDProducedResponse> PostProducedMessage(const Client& client, const Context& ctx,
                                               const SDPostProducedMessage& message) {
  // The text is passed on below without a move, unlike in the other requests with a body, because
  // the failure log still needs it after the request.
  ASSIGN_OR_RETURN(std::string json, ToJson(message));
  SDProducedResponse response;
  // The proxy passes this mode on; it keeps nothing of a POST.
  const Reply reply = client.Unmarshal(
      client.GetRootUrl() + "/rest/ProducedMessage", response,
      ReqParms{.ctx = ctx, .Mode = "ReadWebUpdateCache", .method = "POST", .body = json});
  if (reply.error) return log::Failure(*reply.error, json);
  return response;
}

Result<SDReportedShippedToRoadMessage> PostShippedToRoadMessage(
    const Client& client, const Context& ctx, const SDPostShippedToRoadMessage& message) {
  ASSIGN_OR_RETURN(std::string json, ToJson(message));
  SDReportedShippedToRoadMessage response;
  const Reply reply = client.Unmarshal(
      client.GetRootUrl() + "/rest/ShippedToRoadMessage", response,
      ReqParms{
          .ctx = ctx, .Mode = "ReadWebUpdateCache", .method = "POST", .body = std::move(json)});
  RETURN_IF_ERROR(reply.status());
  return response;
}

Result<SDAssortmentBuyersList> GetBuyersPerAssortment(const Client& client,
                                                      std::string_view contractor_order_id,
                                                      const OptParms& parms) {
  // One request for the locations is followed by one for each location, in turn and with the same
  // parameters. An order without locations gives an empty list.
  ASSIGN_OR_RETURN(const auto locations, GetPickupLocations(client, contractor_order_id, parms));
  SDAssortmentBuyersList buyers;
  for (const SDPickupLocation& location : locations.value) {
    ASSIGN_OR_RETURN(
        const auto totals,
        GetTotalShippedToRoadMessages(client, contractor_order_id, location.GeopositionID, parms));
    for (const SDTotalShippedToRoadMessage& total : totals.value) {
      const auto entry =
          std::ranges::find(buyers, total.TradeOrderLineID, &SDAssortmentBuyers::LineID);
      if (entry == buyers.end()) {
        buyers.push_back({.AssNum = total.AssortmentNum,
                          .AssName = total.AssortmentName,
                          .PriceList = total.PriceListNum,
                          .LineID = total.TradeOrderLineID,
                          .Buyers = {total.NextBuyerName}});
      } else if (std::ranges::find(entry->Buyers, total.NextBuyerName) == entry->Buyers.end()) {
        entry->Buyers.push_back(total.NextBuyerName);
      }
    }
  }
  return buyers;
}

std::optional<std::vector<std::string>> BuyersFor(const SDAssortmentBuyersList& buyers,
                                                  int64_t assortment_num,
                                                  std::optional<int64_t> price_list_num) {
  if (!price_list_num) return std::nullopt;
  for (const SDAssortmentBuyers& entry : buyers) {
    if (entry.AssNum == assortment_num && entry.PriceList == *price_list_num) return entry.Buyers;
  }
  return std::nullopt;
}

Result<SDContractorOrderSearchResult> GetContractorOrderSearchNoCache(
    const Client& client, const SDContractorOrderSearchInput& search,
    std::optional<std::string_view> mode) {
  ASSIGN_OR_RETURN(std::string json, ToJson(search));
  SDContractorOrderSearchResult result;
  // Only an absent mode gets the default; an empty string is sent as it is.
  const Reply reply =
      client.Unmarshal(client.GetRootUrl() + "/rest/Order/ContractorOrders", result,
                       ReqParms{.Mode = std::string(mode.value_or(cache::kWebNoCache)),
                                .method = "PUT",
                                .body = std::move(json)});
  RETURN_IF_ERROR(reply.status());
  // Set after decoding, so the time of the reply replaces whatever the result held.
  result.Updated = reply.Updated();
  return result;
}

Status persistCachedContractorOrder(const Client& client,
                                    const SDContractorOrderSearchResultRow* row, double updated) {
  // The pointer is tested before anything reads the row, as the path and the log texts need its
  // OrderID.
  if (row == nullptr) return Errorf("contractor order not set");
  const Result<std::string> json = ToJson(*row);
  if (!json) return log::Failuref(json.error(), "Unable to marshal %v to json", row->OrderID);
  const std::string path = LocalCachePath(client, row->OrderID);
  http::Request request{.method = "POST", .url = path, .body = *json};
  // This request does not go through Unmarshal with its ReqParms, so the mode and the time have to
  // be set as headers by hand.
  request.headers.Set(cache::kModeHeader, cache::kCacheOnly);
  request.headers.Set("updated", Sprintf("%v", updated));
  if (const auto stored = client.cache().HandleRequest(std::move(request)); !stored) {
    // The row names the parties, who may be people: the text names the order instead.
    return log::Failuref(stored.error(), "Unable to persist %v to cache at %v", row->OrderID, path);
  }
  return {};
}

Result<Fetched<SDContractorOrderSearchResultRow>> persistedContractorOrder(
    const Client& client, std::string_view contractor_order_id) {
  const std::string path = LocalCachePath(client, contractor_order_id);
  Fetched<SDContractorOrderSearchResultRow> fetched;
  const Reply reply = client.UnmarshalCache(path, fetched.value);
  // A failed read and a reply without an answer both end in the same error, such as "co-1 not in
  // local cache", so a caller cannot tell a missing row from a cache that could not be read.
  if (!reply.ok() || !reply.answer) {
    return Errorf("%v not in local cache", contractor_order_id);
  }
  log::Debugf("Found %v in local cache", path);
  fetched.Updated = reply.Updated();
  return fetched;
}

void CloseMock(const Client& client) {
  // There is no record to fill from the answer, and the caller gets no result: a failed close
  // shows only in the log.
  const Reply reply = client.Unmarshal(client.GetRootUrl() + "/_close", std::nullopt,
                                       ReqParms{.Mode = "WebNoCache"});
  if (reply.error) log::Errorf("Unable to close mock: %v", *reply.error);
}

}  // namespace ovra::rireroro
