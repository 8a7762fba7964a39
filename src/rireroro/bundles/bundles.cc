/*
 * Gathers what the trade system holds on one service order into a single bundle: its harvesting
 * and forwarding contractor orders, the purchase head, the work teams and a summary. A query is
 * first turned into a service order id; that order's rows give the harvesting order, whose key
 * figures name the head, and each contractor order read gives a team. A missing harvesting order
 * or head ends the work with an error, while a missing forwarding order leaves its part empty. The
 * municipality is a separate step on a finished bundle, since it needs the summary and the head id
 * set before.
 */
#include "rireroro/bundles/bundles.h"

#include "base/error/kinds.h"
#include "base/oqtime/time.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "rireroro/codebooks/codebooks.h"
#include "rireroro/model/contractor_orders.h"
#include "rireroro/orders/order_searches.h"
#include "rireroro/production/production.h"
#include "rireroro/purchase/purchase_orders.h"

namespace ovra::rireroro {
namespace {

// The code book's municipalities under either spelling.
struct MunicipalityBook {
  std::vector<SDIntKV> Municipalities;
  // Used only when the list above is empty.
  std::vector<SDIntKV> Municipalitys;
};
RECORD(MunicipalityBook, kExactKeys) = {FIELD(Municipalities), FIELD(Municipalitys)};

std::string Trimmed(std::string_view text) { return std::string(text::TrimSpace(text)); }

// A value that is not text, such as null or a number, gives an empty string and no error.
std::string TextOf(const Value& value) {
  const std::string* text = value.IfText();
  return text ? Trimmed(*text) : "";
}

// A service order id in the query wins and is used as it stands, without a request; the purchase
// order number counts only when there is no id.
Result<std::string> ServiceOrderFor(const Client& client, const OrderNumBundleQuery& query) {
  if (!query.ServiceOrderId.empty()) return query.ServiceOrderId;
  if (query.PurchaseOrderNum.empty()) return Errorf("invalid order num bundle query");
  const Result<int64_t> number = text::ParseInt(query.PurchaseOrderNum);
  // The search reads the number 0 as no filter, and would answer another order's service order;
  // the trade system numbers its orders from 1.
  if (!number || *number < 1) {
    return Errorf("invalid order num bundle query for purchase order num '%v'",
                  query.PurchaseOrderNum);
  }
  ASSIGN_OR_RETURN(const SDSoCoOrderSearchResponse found,
                   SearchServiceOrder(client, {{.PurchaseOrderNum = *number, .PageSize = 10}}));
  // No hit is an EmptyResult, a different kind of error from the bad input above, so callers can
  // tell the two apart.
  if (found.Orders.empty()) {
    return NewEmptyResult(
        Sprintf("no service order found for purchase order num '%v'", query.PurchaseOrderNum));
  }
  // An empty id would otherwise go on into the request for contractor orders.
  if (found.Orders.front().OrderID.empty()) return Errorf("service order id is empty");
  return found.Orders.front().OrderID;
}

struct Team {
  ordermetadata::Assignment assignment;
  std::string organization;
  std::string team;
};

// The order id is the one asked for, not one read back from the answer. The organization number is
// kept as it stands, while the two names are trimmed.
Team TeamOf(std::string_view order_id, const SDContractResult& order) {
  const SDContractResultSellerParty& seller = order.SellerParty;
  return {.assignment = {.OrderID = std::string(order_id), .OrganizationNumber = seller.OrgNum},
          .organization = Trimmed(seller.Name),
          .team = TextOf(seller.DepartmentName)};
}

// Whether the register's answer holds a book: an object that names either list of municipalities,
// empty or not, as the reader takes them. What is no object is left to the reader.
bool NamesMunicipalities(std::string_view body) {
  const Result<Value> answered = ParseJson(body);
  const ValueMap* book = answered ? answered->IfMap() : nullptr;
  // An object such as {"Municipalitys": []} gives true and {"message": "x"} false; a body that
  // does not parse gives true as well.
  return book == nullptr || book->contains("Municipalities") || book->contains("Municipalitys");
}

}  // namespace

// The reads form a chain, each needing an id from one before, and the first failure returns its
// error without a partial bundle.
Result<model::OrderNumBundle> OrderNumBundle(const Client& client, const OrderNumBundleQuery& query,
                                             const OptParms& parms) {
  ASSIGN_OR_RETURN(const std::string service_order_id, ServiceOrderFor(client, query));
  ASSIGN_OR_RETURN(const WithBody<SDContractorOrderSearchResults> rows,
                   GetContractorOrders(client, service_order_id, parms));
  // This row's id leads to both the key figures and the harvesting team, so nothing further can be
  // read without it.
  const std::optional<SDContractorOrderSearchResultRow> harvesting = HogstOrderID(rows.value);
  if (!harvesting) {
    return NewEmptyResult(Sprintf("service order %v has no contractor order", service_order_id));
  }
  ASSIGN_OR_RETURN(const tradeclient::KeyFiguresAnswer figures,
                   KeyFigures(client, harvesting->OrderID, parms));
  // An answer without the head (empty, null, "{}") would give a bundle that stamps the order's
  // features with the number 0 and no head.
  if (text::IsBlank(figures.figures.OrderID)) {
    return Errorf("key figures of contractor order %v name no purchase head", harvesting->OrderID);
  }
  // The forwarding assignment starts out present but empty, so a service order without a forwarder
  // still has one in its summary; it is replaced below when a forwarder is found.
  ordermetadata::Summary summary{.ForwardingAssignment = ordermetadata::Assignment{},
                                 .ForestOwnerName = Trimmed(figures.figures.ForestOwnerName)};

  ASSIGN_OR_RETURN(const tradeclient::Fetched<SDContractResult> harvest,
                   GetOrder(client, harvesting->OrderID, parms));
  const Team harvesters = TeamOf(harvesting->OrderID, harvest.value);
  summary.HarvestingAssignment = harvesters.assignment;
  summary.HarvestingOrganizationName = harvesters.organization;
  summary.HarvestingTeamName = harvesters.team;

  // In the key figures OrderID is the purchase head's id, not the contractor order's. A number of
  // 1234 becomes the text "1234", and 0 becomes no number at all.
  model::OrderNumBundle bundle{
      .ContractorOrderID = harvesting->OrderID,
      .ServiceOrderID = service_order_id,
      .PurchaseOrderHeadId = figures.figures.OrderID,
      // A head that is not numbered yet has no number.
      .PurchaseOrderNum = figures.figures.OrderNum < 1
                              ? std::nullopt
                              : std::optional(Sprintf("%d", figures.figures.OrderNum)),
      .WorkTeamOrgNumHOGST = harvesters.assignment.OrganizationNumber};

  if (const std::optional<SDContractorOrderSearchResultRow> forwarding =
          ForwarderOrderID(rows.value)) {
    std::optional<SDContractResult> read;
    // One contractor order may serve as both harvesting and forwarding; the answer already fetched
    // is then used again and no second request is made.
    if (forwarding->OrderID != harvesting->OrderID) {
      ASSIGN_OR_RETURN(tradeclient::Fetched<SDContractResult> forward,
                       GetOrder(client, forwarding->OrderID, parms));
      read = std::move(forward.value);
    }
    const Team forwarders = TeamOf(forwarding->OrderID, read ? *read : harvest.value);
    summary.ForwardingAssignment = forwarders.assignment;
    summary.ForwardingOrganizationName = forwarders.organization;
    summary.ForwardingTeamName = forwarders.team;
    bundle.ForwarderOrderID = forwarding->OrderID;
    bundle.WorkTeamOrgNumLASS = forwarders.assignment.OrganizationNumber;
  }
  // Stamped after the last read, from the client's clock and not the system's, so a client with a
  // set clock gives a predictable time.
  summary.FetchedAt = oqtime::ToUnixMilli(client.clock().Now());
  bundle.Summary = std::move(summary);
  return bundle;
}

Result<model::OrderNumBundle> OrderNumBundleByServiceOrderID(const Client& client,
                                                             std::string_view service_order_id,
                                                             const OptParms& parms) {
  return OrderNumBundle(client, {.ServiceOrderId = std::string(service_order_id)}, parms);
}

Result<model::OrderNumBundle> OrderNumBundleByOrderNum(const Client& client,
                                                       std::string_view purchase_order_num) {
  return OrderNumBundle(client, {.PurchaseOrderNum = std::string(purchase_order_num)});
}

Result<model::OrderNumBundle> OrderNumBundleByHeadID(const Client& client, std::string_view head_id,
                                                     const OptParms& parms) {
  // The lookup has three outcomes: an error, a success without an id, and an id. The first two
  // both become an EmptyResult, and the error's cause lives on only as text in the message.
  const Result<std::optional<std::string>> service_order =
      GetServiceOrderIdForHeadID(client, head_id, parms);
  if (!service_order) {
    return NewEmptyResult(Sprintf("cannot get bundle without service order for %v: %v", head_id,
                                  service_order.error().text()));
  }
  if (!*service_order) {
    return NewEmptyResult(Sprintf("cannot get bundle without service order for %v", head_id));
  }
  // The first star opens the result and the second the optional; both were checked above.
  return OrderNumBundleByServiceOrderID(client, **service_order, parms);
}

// The bundle is written to only in the last lines, so an error leaves its summary as it was. A
// head with neither a name nor a usable number is still a success, with an empty municipality
// name.
Status AddPurchaseHeadMetadata(const Client& client, model::OrderNumBundle* bundle,
                               const OptParms& parms) {
  if (bundle == nullptr || !bundle->Summary) return Errorf("order bundle has no metadata summary");
  const std::string& head_id = bundle->PurchaseOrderHeadId;
  if (text::IsBlank(head_id)) return Errorf("order bundle has no purchase head ID");
  Result<WithRaw<SDExtPurchaseOrder>> read = GetExtPurchaseOrder(client, head_id, parms);
  if (!read) return Errorf("purchase head %s: %w", head_id, read.error());
  const SDExtPurchaseOrder& head = read->value;
  // Keeps another head's municipality out of this bundle; the ids must be equal to the letter.
  if (head.PurchaseHeadID != head_id) {
    return Errorf("purchase head ID mismatch: requested %s, received %s", head_id,
                  head.PurchaseHeadID);
  }
  std::string name = Trimmed(head.MuniName.value_or(""));
  // The sources are tried in order: MuniName, MunicipalityName, then a number looked up in the
  // register, so the extra request is made only when both names are blank.
  if (name.empty()) name = Trimmed(head.MunicipalityName.value_or(""));
  if (name.empty()) {
    int64_t number = head.MuniNum.value_or(0);
    // This number comes as text: "1103" gives 1103, while a missing or unreadable one gives 0 and
    // skips the register.
    if (number < 1) number = text::ParseInt(head.MunicipalityNum.value_or("")).value_or(0);
    if (number >= 1) {
      ASSIGN_OR_RETURN(const std::string root, client.GetRetroRootUrl());
      MunicipalityBook book;
      const Reply reply = client.Unmarshal(
          root + "/vhx/api/v2/Register/GetCodebook?forceRefresh=true", book, parms);
      RETURN_IF_ERROR(reply.status(), "municipality register for purchase head %s", head_id);
      // An answer without a book (empty, null, or an object that names neither list, "{}" or a
      // message) would read as one without municipalities, and the summary would count as read
      // from the head with no name.
      const std::string_view body = reply.answer ? std::string_view(reply.answer->Body) : "";
      // An object that names neither list is passed on as an empty body, so it is refused just as
      // an empty answer is. The check must come before the lookup, which cannot tell a missing
      // book from an unknown number.
      RETURN_IF_ERROR(RequireRecord(NamesMunicipalities(body) ? body : "",
                                    "GET " + root + "/vhx/api/v2/Register/GetCodebook"),
                      "municipality register for purchase head %s", head_id);
      SDCodeBook names{.Municipalities =
                           book.Municipalities.empty() ? book.Municipalitys : book.Municipalities};
      // A number that the register does not hold leaves the name empty and is no error.
      name = Trimmed(MuniNameFor(names, number).value_or(""));
    }
  }
  bundle->Summary->MunicipalityName = std::move(name);
  // Set along with the name, even an empty one, so the summary counts as read from the head.
  bundle->Summary->SourceVersion = 1;
  return {};
}

}  // namespace ovra::rireroro
