/*
 * Sends purchase heads and their lines to the trade system and hands back each decoded record
 * beside the raw body it came from. Creates and updates go through SendForRecord, which wraps Send
 * and insists on a record with a usable id; activation calls Send directly, and the deletes call
 * the client without decoding anything. Line requests carry the head id in their path, so a head
 * has to be created before its lines. PersistExtPurchaseLine chooses between creating and updating
 * a line by its row version. Nothing is kept between calls: all state lies in the records passed
 * in and the answers returned.
 */
#include "rireroro/purchase/purchase_orders.h"

#include <vector>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "rireroro/records/purchase_order_rules.h"

namespace ovra::rireroro {
namespace {

// The writes pass this path to doWeb without a root, while GetExtPurchaseOrder puts the root URL
// in front itself.
constexpr std::string_view kOrders = "/vhx/api/v1/rest/io";

// The line with its contacts, party names and editors blanked: they may name persons (a seller
// of timber is often a forest owner) and their phones.
SDExtPurchaseLine ForLog(SDExtPurchaseLine line) {
  // Overwrites a value only where one is set, so the log still tells an absent field from a
  // present one.
  const auto blank = [](std::optional<std::string>& personal) {
    if (personal) personal = "";
  };
  // The line was taken by value, so these pointers address the copy and the caller's record keeps
  // its names.
  for (std::optional<std::string>* personal :
       {&line.RoadContactDay, &line.RoadContactNight, &line.MPartyName, &line.TrAdmName,
        &line.TransportAccountableName, &line.ModifiedBy}) {
    blank(*personal);
  }
  for (SDExtDeliveryScheduleList& schedule : line.DeliveryScheduleList) {
    schedule.ModifiedBy.clear();
    for (SDExtConnectedSalesOrders& sale : schedule.ConnectedSalesOrders) {
      blank(sale.BuyerName);
      blank(sale.SellerName);
    }
  }
  for (SDExtEUWoodTypeList& wood : line.ExtEUWoodTypeList) blank(wood.ModifiedBy);
  return line;
}

std::string OrderPath(std::string_view head_id) { return text::Concat({kOrders, "/", head_id}); }

// The id by which the trade system knows a record it answered; none for its all-zero placeholder,
// which names no record.
std::string_view KeyOf(const SDExtPurchaseOrder& head) {
  // The view points into the record passed in, so the record must outlive it. Both arms are views,
  // which keeps a temporary string from being made and left dangling.
  return HasValidHeadID(head) ? std::string_view(head.PurchaseHeadID) : std::string_view();
}
std::string_view KeyOf(const SDExtPurchaseLine& line) {
  // LineID is optional and is dereferenced only after HasLineID has accepted the line.
  return HasLineID(line) ? std::string_view(*line.LineID) : std::string_view();
}

// T is named by the caller and decides how the answer is decoded; Body follows from the pointer. A
// null pointer means a request without a body.
template <class T, class Body>
Result<WithRaw<T>> Send(const Client& client, std::string_view method, const std::string& path,
                        const Body* body) {
  WithRaw<T> answer;
  std::optional<ConstRef> sent;
  if (body != nullptr) sent.emplace(*body);
  // The call fills answer.value through its argument and returns the raw text. On an error the
  // macro returns at once and the half-filled answer is dropped.
  ASSIGN_OR_RETURN(answer.raw, client.doWeb(path, sent, answer.value, method));
  return answer;
}

// A write whose answer is the record written, which the caller takes as the trade system's.
template <class T, class Body>
Result<WithRaw<T>> SendForRecord(const Client& client, std::string_view method,
                                 const std::string& path, const Body* body) {
  ASSIGN_OR_RETURN(WithRaw<T> answer, Send<T>(client, method, path, body));
  // The overload of KeyOf follows from T, so a new record type needs its own before it can be sent
  // this way. A missing or all-zero id arrives here as an empty key. The label reads like "PUT
  // /vhx/api/v1/rest/io/H1" for head H1.
  RETURN_IF_ERROR(
      RequireRecord(answer.raw, text::Concat({method, " ", path}), KeyOf(answer.value)));
  return answer;
}

}  // namespace

Result<WithRaw<SDExtPurchaseOrder>> GetExtPurchaseOrder(const Client& client,
                                                        std::string_view head_id,
                                                        const OptParms& parms) {
  ASSIGN_OR_RETURN(const std::string root, client.GetRetroRootUrl());
  WithRaw<SDExtPurchaseOrder> read;
  Reply reply = client.Unmarshal(root + OrderPath(head_id), read.value, parms);
  RETURN_IF_ERROR(reply.status());
  // A reply can succeed without holding an answer; the raw text then stays empty.
  if (reply.answer) read.raw = std::move(reply.answer->Body);
  for (const SDExtPurchaseLine& line : read.value.Products) {
    // An absent row version and an empty one count alike. The line is still returned, but
    // PersistExtPurchaseLine would take it for a new line and create it.
    if (line.RowVersion.value_or("").empty()) {
      log::Warnf("Got a product line from server without row RowVersion: %v", ForLog(line));
    }
  }
  return read;
}

Result<WithRaw<SDExtPurchaseOrder>> CreateExtPurchaseOrder(const Client& client,
                                                           SDExtPurchaseOrder& order) {
  // Checked before anything is changed, so a refused order comes back exactly as it was given.
  if (order.HeadStatusNum) return Errorf("unexpected head status num %v", *order.HeadStatusNum);
  NormalizeOrgNumsForVsys(order);
  // The exchange empties the order's own list, which keeps the lines out of the posted body. After
  // a success they are found in the returned record and no longer in the caller's order.
  SDExtPurchaseLines lines = std::exchange(order.Products, {});
  // Head ids are kept by position: entry 0 belongs to supply point 0, and so on.
  std::vector<std::string> point_heads;
  for (SDRetroSupplyPoint& point : order.SupplyPoints) {
    point_heads.push_back(std::exchange(point.HeadID, ""));
  }
  Result<WithRaw<SDExtPurchaseOrder>> created =
      SendForRecord<SDExtPurchaseOrder>(client, "POST", std::string(kOrders), &order);
  // This also covers a POST that was answered, but with a record lacking a valid head id.
  if (!created) {
    // Put back what was taken out, or the caller's next save would lose the lines.
    order.Products = std::move(lines);
    for (size_t i = 0; i < order.SupplyPoints.size() && i < point_heads.size(); ++i) {
      order.SupplyPoints[i].HeadID = std::move(point_heads[i]);
    }
    return created.error();
  }
  // Replaces whatever lines the answer itself held.
  created->value.Products = std::move(lines);
  return created;
}

Result<WithRaw<SDExtPurchaseOrder>> UpdateExtPurchaseOrder(const Client& client,
                                                           SDExtPurchaseOrder& order) {
  if (!HasValidHeadID(order)) return Errorf("unable to update order without headID");
  NormalizeOrgNumsForVsys(order);
  ASSIGN_OR_RETURN(
      WithRaw<SDExtPurchaseOrder> updated,
      SendForRecord<SDExtPurchaseOrder>(client, "PUT", OrderPath(order.PurchaseHeadID), &order));
  // A copy, not a move as in creation: the caller's order keeps its lines. They are the lines as
  // sent, with organisation numbers already normalised.
  updated.value.Products = order.Products;
  return updated;
}

Result<WithRaw<SDExtPurchaseOrder>> ActivateExtPurchaseOrder(const Client& client,
                                                             const SDExtPurchaseOrder* order) {
  if (order == nullptr || order->PurchaseHeadID.empty()) {
    return Errorf("unable to activate order without headID");
  }
  const Value null;
  // The pointer to the default Value is not null, so Send passes it as a body. No record is
  // demanded of the answer, so a caller must not count on a head id in it.
  return Send<SDExtPurchaseOrder>(client, "PUT", OrderPath(order->PurchaseHeadID) + "/activate",
                                  &null);
}

Status DeleteExtPurchaseOrder(const Client& client, std::string_view head_id) {
  // The two empty arguments mean that no body is sent and no answer is decoded.
  RETURN_IF_ERROR(client.doWeb(OrderPath(head_id), std::nullopt, std::nullopt, "DELETE"));
  return {};
}

Status DeleteExtOrderLine(const Client& client, std::string_view head_id,
                          std::string_view line_id) {
  RETURN_IF_ERROR(client.doWeb(text::Concat({OrderPath(head_id), "/line/", line_id}), std::nullopt,
                               std::nullopt, "DELETE"));
  return {};
}

Result<WithRaw<SDExtPurchaseLine>> PersistExtPurchaseLine(const Client& client,
                                                          SDExtPurchaseLine& line) {
  // Done before the choice below because both branches take the line as const and do not normalise
  // it themselves.
  NormalizeOrgNumsForVsys(line);
  // With head H1 and line L2, a line with a row version is PUT to "/H1/line/L2" under the orders
  // path; one whose row version is absent or empty is POSTed to "/H1/line".
  if (!line.RowVersion.value_or("").empty()) return UpdateExtPurchaseLine(client, line);
  // Takes the time from the client's clock, and has to come before the create, which serialises
  // the line as it stands. Lines being updated keep their periods.
  MakeSurePeriodsAreCurrent(line, client.clock());
  return CreateExtPurchaseLine(client, line);
}

Result<WithRaw<SDExtPurchaseLine>> CreateExtPurchaseLine(const Client& client,
                                                         const SDExtPurchaseLine& line) {
  if (!line.HeadID) return Errorf("line missing head ID");
  return SendForRecord<SDExtPurchaseLine>(client, "POST", OrderPath(*line.HeadID) + "/line", &line);
}

Result<WithRaw<SDExtPurchaseLine>> UpdateExtPurchaseLine(const Client& client,
                                                         const SDExtPurchaseLine& line) {
  // The line id ends the path and the head id stands in its middle, so both are checked before
  // either optional is dereferenced.
  if (!HasLineID(line)) return Errorf("cannot update line without line ID");
  if (!line.HeadID) return Errorf("line missing head ID");
  return SendForRecord<SDExtPurchaseLine>(
      client, "PUT", text::Concat({OrderPath(*line.HeadID), "/line/", *line.LineID}), &line);
}

}  // namespace ovra::rireroro
