/*
 * Reads what a purchase can be resold against and makes, saves or deletes the connections between
 * shipments and sales orders. Most reads run through Read, which builds the full URL, decodes the
 * reply and leaves its checking to Answer; the requests on the older paths call the client
 * themselves and then use the same Answer. The creating calls go through Post, which hands doWeb a
 * path without a root. Every function stands alone and keeps no state.
 */
#include "rireroro/purchase/resale.h"

#include "base/log/log.h"
#include "base/text/strings.h"

namespace ovra::rireroro {
namespace {

// Ends in a slash so that an id or a further path part can follow directly.
constexpr std::string_view kResale = "/vhx/api/v1/rest/shipment/resale/";

// A reply without an answer gives 0, which is no HTTP status and so matches neither 200 nor 204.
int StatusOf(const Reply& reply) { return reply.answer ? reply.answer->StatusCode : 0; }

// The decoded answer beside its body. A success without a body says nothing and would pass for
// empty lists, so it fails; 204 says that there is nothing.
template <class T>
Result<WithRaw<T>> Answer(const Reply& reply, std::string_view request, T value) {
  // A failed request is reported as such before its body is looked at.
  RETURN_IF_ERROR(reply.status());
  std::string raw = reply.answer ? reply.answer->Body : "";
  // A 200 with a blank body is handed to RequireRecord for its error, while a 204 passes with the
  // value as it was decoded. A body of "null" is not blank and passes too, so a caller that needs
  // a real record must check further, as GetExtSalesOrder does.
  if (StatusOf(reply) != 204 && text::IsBlank(raw)) RETURN_IF_ERROR(RequireRecord(raw, request));
  return WithRaw<T>{std::move(value), std::move(raw)};
}

// A read of the older interface: the web alone, as its request routine reads.
template <class T>
Result<WithRaw<T>> Read(const Client& client, std::string_view path, std::string* url = nullptr) {
  ASSIGN_OR_RETURN(const std::string root, client.GetRetroRootUrl());
  const std::string request = root + std::string(path);
  T value;
  const Reply reply = client.UnmarshalFromWebOnly(request, value);
  // Set before the answer is checked, so the caller gets the URL even when the check fails; it
  // stays untouched when the root URL cannot be had.
  if (url != nullptr) *url = request;
  return Answer(reply, "GET " + request, std::move(value));
}

template <class T, class Body>
Result<WithRaw<T>> Post(const Client& client, std::string_view path, const Body& body) {
  WithRaw<T> answer;
  // The decoded value and the raw text come from the same call. The blank-body test of Answer is
  // not applied on this way.
  ASSIGN_OR_RETURN(answer.raw, client.doWeb(path, ConstRef(body), answer.value, "POST"));
  return answer;
}

}  // namespace

Result<WithRaw<SDPurchaseResale>> GetExtResaleOrderLines(const Client& client,
                                                         std::string_view head_id) {
  return Read<SDPurchaseResale>(client, text::Concat({kResale, "orderlines/", head_id}));
}

Result<WithRaw<SDFFindSaleOrdersForPurchaseResaleResponse>> GetExtResaleShipmentList(
    const Client& client, std::string_view id) {
  return Read<SDFFindSaleOrdersForPurchaseResaleResponse>(
      client, text::Concat({kResale, "findSaleOrders/", id}));
}

Result<WithRaw<SDExtOrderLinesForResaleResponse>> GetExtResaleOrderLinesAllPeriods(
    const Client& client, std::string_view id) {
  return Read<SDExtOrderLinesForResaleResponse>(client,
                                                text::Concat({kResale, "findSaleOrderLines/", id}));
}

Result<WithRaw<SDExtResaleConnectionsResponse>> GetExtResaleExistingConnections(
    const Client& client, std::string_view id) {
  // The bare id after the prefix asks for the existing connections; the other reads put a word
  // such as "orderlines/" before it.
  return Read<SDExtResaleConnectionsResponse>(client, text::Concat({kResale, id}));
}

Result<WithRaw<SDExtResaleCreateConnectionResponse>> CreateExtResaleConnection(
    const Client& client, const SDExtResaleCreateConnection& connection) {
  // These paths do not lie under the resale prefix, so they are written out in full.
  return Post<SDExtResaleCreateConnectionResponse>(client, "/vhx/api/v1/rest/shipment/orderline",
                                                   connection);
}

Result<WithRaw<std::optional<std::string>>> CreateExtResalePeriodConnection(
    const Client& client, const SDExtResaleCreatePeriodConnection& connection) {
  // The answer is a single string or none, hence the optional in place of a record.
  return Post<std::optional<std::string>>(client, "/vhx/api/v1/rest/shipment", connection);
}

Status DeleteExtResaleConnection(const Client& client, std::string_view shipment_id,
                                 std::string_view sale_order_id) {
  // A connection is named by its pair of ids, not by one of its own: shipment 7 and sales order 9
  // give "?shipmentId=7&saleOrderId=9".
  RETURN_IF_ERROR(client.doWeb(
      Sprintf("/vhx/api/v1/rest/shipment?shipmentId=%v&saleOrderId=%v", shipment_id, sale_order_id),
      std::nullopt, std::nullopt, "DELETE"));
  return {};
}

Result<WithRaw<SDExtSalesOrder>> GetExtSalesOrder(const Client& client,
                                                  std::string_view sale_order_id) {
  // Filled by Read, so that an error below names the full request and not just its path.
  std::string url;
  // Read lets a 204 through with an empty body; the check that follows is what turns it into an
  // error here.
  ASSIGN_OR_RETURN(
      WithRaw<SDExtSalesOrder> order,
      Read<SDExtSalesOrder>(client, text::Concat({"/vhx/api/v1/rest/so/", sale_order_id}), &url));
  // The order asked for by its id: null, "{}" or no body at all is none, not an order of defaults.
  RETURN_IF_ERROR(RequireRecord(order.raw, "GET " + url, order.value.OrderID));
  return order;
}

Result<WithRaw<SDPurchaseResale>> GetResale(const Client& client, std::string_view head_id) {
  ASSIGN_OR_RETURN(const std::string root, client.GetRetroRootUrl());
  SDPurchaseResale lines;
  // Goes through Unmarshal, where the other reads here use the web-only call, so it need not
  // behave like them in where its answer comes from.
  const Reply reply = client.Unmarshal(
      text::Concat({root, "/vhx/api/purchase/GetOrderLinesForResale?headId=", head_id}), lines);
  // The label leaves out the root and the head id, so an error names just the path.
  return Answer(reply, "GET /vhx/api/purchase/GetOrderLinesForResale", std::move(lines));
}

Result<WithRaw<SDFFindSaleOrdersForPurchaseResaleResponse>>
GetShipmentsByPurchaseOrderDeliveryScheduleId(const Client& client,
                                              std::string_view delivery_schedule_id) {
  ASSIGN_OR_RETURN(const std::string root, client.GetRetroRootUrl());
  SDFFindSaleOrdersForPurchaseResaleResponse answer;
  // The id is the delivery schedule's, not the purchase head's as in GetResale.
  const Reply reply = client.UnmarshalFromWebOnly(
      text::Concat({root,
                    "/vhx/api/shipment/GetShipmentsByPurchaseOrderDeliveryScheduleId?"
                    "purchaseDeliveryScheduleId=",
                    delivery_schedule_id}),
      answer);
  return Answer(reply, "GET /vhx/api/shipment/GetShipmentsByPurchaseOrderDeliveryScheduleId",
                std::move(answer));
}

Result<WithRaw<SDFFindSaleOrdersForPurchaseResaleResponse>> FindOrderLinesForResale(
    const Client& client, const SDFindSaleOrderLinesForPurchaseResaleRequest& request) {
  ASSIGN_OR_RETURN(const std::string root, client.GetRetroRootUrl());
  SDFFindSaleOrdersForPurchaseResaleResponse answer;
  // A search sent as a POST: the request record is the body, and the answer is checked like that
  // of a read. Unlike doWeb, this call is given the URL with its root.
  const Reply reply =
      client.Post(root + "/vhx/api/shipment/FindSaleOrdersForPurchaseResale", request, answer);
  return Answer(reply, "POST /vhx/api/shipment/FindSaleOrdersForPurchaseResale", std::move(answer));
}

Status SaveShipmentConnection(const Client& client, const SDSaveShipmentConnection& connection) {
  ASSIGN_OR_RETURN(const std::string root, client.GetRetroRootUrl());
  const std::string url = root + "/vhx/api/shipment/SaveShipmentConnection";
  // The answer is not read: a 200 counts whatever its body holds, JSON or not.
  const Reply reply = client.Post(url, connection, std::nullopt);
  RETURN_IF_ERROR(reply.status());
  const int status = reply.answer ? reply.answer->StatusCode : 0;
  // Other success codes fail as well: a 204 is an error, and a reply without an answer is reported
  // as status 0. Past this line the answer is known to be present, which the log call below relies
  // on when it dereferences it.
  if (status != 200) return Errorf("%v got unexpected status code %v", url, status);
  // The answer may hold the shipment's trading chain, which names its sellers and buyers.
  log::Debugf("SaveShipmentConnection %v result %v", connection.ShipmentID,
              Sprintf("%d bytes", reply.answer->Body.size()));
  return {};
}

}  // namespace ovra::rireroro
