// Purchase orders, supply points, product lines and service orders: answered from a fresh copy of
// the planner's current purchase order, which the client never stores. The planner keeps what the
// operations hand back.
#include <algorithm>
#include <set>

#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "rireroro/oqclient/json_log.h"
#include "rireroro/oqclient/oq_client.h"
#include "sync/assignments/assignments.h"

namespace ovra::oqclient {
namespace {

// Builds the error for an id that does not belong to the current purchase order. Having no current
// order at all is a different case, which the callers log and answer with a success.
Error HeadNotFound(std::string_view operation, std::string_view id) {
  return NewEmptyResult(Sprintf("%v: headIdOrOrderNum %v not found", operation, id));
}

// Fills what a new supply point lacks from the order's id.
void CompleteSupplyPoint(SDRetroSupplyPoint& point, std::string_view id) {
  // Both locations and the group share this one derived id: order id "700" gives "700-2". Two
  // points completed for the same order therefore get the same GroupID unless the caller sets one,
  // and GroupID is the key by which points are updated and deleted.
  const std::string local_id = Sprintf("%v-2", id);
  // The loop goes over pointers so that the point's own locations are changed, not copies. An
  // unset id and a blank one both count as lacking; an id already given is kept.
  for (rireroro::SDRetroLocalLocation* location : {&point.PickupPoint, &point.TurningPoint}) {
    if (!location->GeoRelationID || text::IsBlank(*location->GeoRelationID)) {
      location->GeoRelationID = local_id;
    }
  }
  if (point.GroupID.empty()) point.GroupID = local_id;
  // An existing HeadID is left alone even if it differs from id.
  if (point.HeadID.empty()) {
    log::Warnf("OQCL CreateSupplyPoint: HeadID missing, using headIdOrOrderNum %v", id);
    point.HeadID = std::string(id);
  }
}

rireroro::SDServiceOrder ServiceOrderFor(std::string_view head_id) {
  rireroro::SDServiceOrder order;
  // The head id is written to three places, the outer order and the two ids of the inner one, so
  // the service order can be found again from any of them.
  order.OrderID = std::string(head_id);
  order.Order.OrderID = std::string(head_id);
  order.Order.ServiceOrderID = std::string(head_id);
  return order;
}

// An empty search field counts the same as an absent one. Without this an empty text would match
// every assignment, since it is found in any string.
bool Present(const std::optional<std::string>& text) { return text && !text->empty(); }

// Either criterion is enough. A hit on the order number answers at once, and a miss still lets the
// seller's name decide. A query with neither field matches nothing.
bool MatchesSearch(const model::OQPJobAssignment& assignment,
                   const rireroro::PGetVPurchaseHeadGridByParamQuery& query) {
  if (Present(query.SearchOrderNum)) {
    const std::string& wanted = *query.SearchOrderNum;
    // Part of a number is enough: "123" finds parent job number "51234". The assignment's own
    // JOBNUMBER is turned into decimal text so that it can be searched the same way.
    if (assignment.PARENTJOBNUMBER.find(wanted) != std::string::npos ||
        Sprintf("%d", assignment.JOBNUMBER).find(wanted) != std::string::npos) {
      return true;
    }
  }
  // The name is compared with JOBNAME regardless of case, the same field that HeadRow shows as the
  // seller's name.
  return Present(query.SearchSellerName) &&
         text::ToLower(assignment.JOBNAME).find(text::ToLower(*query.SearchSellerName)) !=
             std::string::npos;
}

// The purchase order that an assignment belongs to, as a search row: an order with both a
// harvesting and a forwarding assignment is one row.
rireroro::PPurchaseHeadResult HeadRow(const model::OQPJobAssignment& assignment,
                                      std::string head_id) {
  rireroro::PPurchaseHeadResult row;
  row.PurchaseHeadID = std::move(head_id);
  // A parent job number that is not an integer leaves OrderNum at its default; the row is still
  // listed.
  if (const Result<int64_t> num = text::ParseInt(assignment.PARENTJOBNUMBER)) row.OrderNum = *num;
  row.Message = assignment.JOBNAME;
  row.SellerName = assignment.JOBNAME;
  return row;
}

}  // namespace

// Gives the order its number. The caller's own object is changed as well as the returned copy, so
// both carry the same OrderNum after a success.
Result<WithRaw<SDExtPurchaseOrder>> OqClient::CreateExtPurchaseOrder(
    SDExtPurchaseOrder& order) const {
  // The head carries the seller's name and address, which stay out of the log.
  log::Debugf("OQCL CreateExtPurchaseOrder %v", order.PurchaseHeadID);
  // An unset number, zero and a negative one all count as not numbered yet. An order that already
  // has a number is returned unchanged as a success, and no new number is drawn for it.
  if (order.OrderNum.value_or(0) > 0) {
    log::Errorf("OQCL CreateExtPurchaseOrder: OrderNum is already set to %v on create",
                *order.OrderNum);
    return WithRaw<SDExtPurchaseOrder>{.value = order};
  }
  // The number is fetched before the order is touched, so a failure here leaves the caller's order
  // as it was.
  ASSIGN_OR_RETURN(const int64_t next, fromPlanner_->GetAtomicOrderInt());
  log::Debugf("OQCL Creating a new order number %v", next);
  order.OrderNum = next;
  return WithRaw<SDExtPurchaseOrder>{.value = order};
}

Result<WithRaw<SDExtPurchaseOrder>> OqClient::GetExtPurchaseOrder(std::string_view head_id,
                                                                  const OptParms& /*parms*/) const {
  log::Debugf("OQCL GetExtPurchaseOrder %v", head_id);
  std::optional<purchaseorder::SDPurchaseOrder> current = currentOrder();
  // No current order gives a success with an empty order, while a current order with another id
  // gives an error. Callers have to tell these two apart.
  if (!current) {
    log::Error("OQCL GetExtPurchaseOrder: No current purchase order");
    return WithRaw<SDExtPurchaseOrder>{};
  }
  if (!current->HasHeadIdOrOrderNum(head_id)) {
    return NewEmptyResult(Sprintf("oQCL GetExtPurchaseOrder: headID %v not found", head_id));
  }
  // The current order is a local copy, so its head can be moved out without affecting the
  // planner's.
  return WithRaw<SDExtPurchaseOrder>{.value = std::move(current->Head)};
}

Result<WithRaw<SDExtPurchaseOrder>> OqClient::ActivateExtPurchaseOrder(
    const SDExtPurchaseOrder* order) const {
  // The null check must stay ahead of the log line, which already reads the order.
  if (order == nullptr) return Errorf("OQCL ActivateExtPurchaseOrder: no order");
  log::Debugf("OQCL ActivateExtPurchaseOrder %v", order->PurchaseHeadID);
  // The new status is set on a copy; the caller's order keeps its old one until the caller takes
  // over the result.
  WithRaw<SDExtPurchaseOrder> activated{.value = *order};
  activated.value.HeadStatusNum = 2;
  return activated;
}

Result<rireroro::SDRetroSupplyPoints> OqClient::GetRetroSupplyPoints(
    std::string_view head_id, const OptParms& /*parms*/) const {
  log::Debugf("OQCL GetRetroSupplyPoints %v", head_id);
  std::optional<purchaseorder::SDPurchaseOrder> current = currentOrder();
  if (!current) {
    log::Error("OQCL GetRetroSupplyPoints: No current purchase order");
    return rireroro::SDRetroSupplyPoints{};
  }
  if (!current->HasHeadIdOrOrderNum(head_id)) {
    return HeadNotFound("OQCL GetRetroSupplyPoints", head_id);
  }
  // SupplyPoints is a member of a local and not a local itself, so without the explicit move the
  // whole list would be copied.
  return std::move(current->Head.SupplyPoints);
}

Result<SDRetroSupplyPoint> OqClient::CreateSupplyPoint(std::string_view head_id,
                                                       const SDRetroSupplyPoint& point) const {
  log::Debugf("OQCL CreateSupplyPoint %v %v", head_id, point.GroupID);
  // The point is completed before the current order is looked up, so the caller gets its ids
  // filled in even when there is no current order.
  SDRetroSupplyPoint completed = point;
  CompleteSupplyPoint(completed, head_id);
  std::optional<purchaseorder::SDPurchaseOrder> current = currentOrder();
  if (!current) {
    log::Error("OQCL CreateSupplyPoint: No current purchase order");
    return completed;
  }
  if (!current->HasHeadIdOrOrderNum(head_id)) {
    return HeadNotFound("OQCL CreateSupplyPoint", head_id);
  }
  // Only the loaded copy gains the point: the caller stores the order it keeps.
  current->Head.SupplyPoints.push_back(completed);
  return completed;
}

Result<SDRetroSupplyPoint> OqClient::UpdateSupplyPoint(const SDRetroSupplyPoint& point) const {
  DumpJSON("OQCL UpdateSupplyPoint", point);
  std::optional<purchaseorder::SDPurchaseOrder> current = currentOrder();
  if (!current) {
    log::Error("OQCL UpdateSupplyPoint: No current purchase order");
    return point;
  }
  std::vector<SDRetroSupplyPoint>& points = current->Head.SupplyPoints;
  // Points are matched by GroupID alone, and the first one with that id is taken.
  const auto found = std::ranges::find(points, point.GroupID, &SDRetroSupplyPoint::GroupID);
  if (found == points.end()) {
    log::Errorf("OQCL UpdateSupplyPoint: Supply point %v not found", point.GroupID);
    // An unknown group yields an empty supply point as a success, unlike the case without a
    // current order, which hands the caller's point back.
    return SDRetroSupplyPoint{};
  }
  *found = point;
  return point;
}

Status OqClient::DeleteSupplyPoint(std::string_view head_id, std::string_view group_id) const {
  log::Debugf("OQCL DeleteSupplyPoint %v %v", head_id, group_id);
  std::optional<purchaseorder::SDPurchaseOrder> current = currentOrder();
  if (!current) {
    log::Error("OQCL DeleteSupplyPoint: No current purchase order");
    return {};
  }
  if (!current->HasHeadIdOrOrderNum(head_id)) return HeadNotFound("deleteSupplyPoint", head_id);
  // Removes every point of the group from the loaded copy. A group id that matches none is not an
  // error, so deleting twice gives the same answer as deleting once.
  std::erase_if(current->Head.SupplyPoints,
                [&](const SDRetroSupplyPoint& point) { return point.GroupID == group_id; });
  return {};
}

// Hands the line back as it came. A current order is not required: its absence is logged and the
// answer stays the same.
Result<WithRaw<SDExtPurchaseLine>> OqClient::PersistExtPurchaseLine(SDExtPurchaseLine& line) const {
  log::Debugf("OQCL PersistExtPurchaseLine %v", line.LineID.value_or(""));
  if (!currentOrder()) log::Error("OQCL PersistExtPurchaseLine: No current purchase order");
  return WithRaw<SDExtPurchaseLine>{.value = line};
}

Status OqClient::DeleteExtOrderLine(std::string_view head_id, std::string_view line_id) const {
  log::Debugf("OQCL DeleteExtOrderLine %v %v", head_id, line_id);
  std::optional<purchaseorder::SDPurchaseOrder> current = currentOrder();
  if (!current) log::Error("OQCL DeleteExtOrderLine: No current purchase order");
  bool removed = false;
  if (current) {
    rireroro::SDExtPurchaseLines& lines = current->Head.Products;
    // A line without a LineID does not match whatever id is asked for, because an unset optional
    // is unequal to any text. The search stops at the first match, so one line at most is removed.
    const auto found = std::ranges::find_if(
        lines, [&](const SDExtPurchaseLine& line) { return line.LineID == line_id; });
    if (found != lines.end()) {
      lines.erase(found);
      removed = true;
    }
  }
  // Covers both a missing order and an unknown line. Either is logged, and the caller still gets a
  // success.
  if (!removed) log::Errorf("OQCL DeleteExtOrderLine: LineID %v not found", line_id);
  return {};
}

// --- Service orders and id bundles: in this client a purchase order's head id is also the id of
// its service order and of the contractor order that holds its own documents.

Result<rireroro::SDServiceOrder> OqClient::CreateServiceOrder(std::string_view head_id) const {
  log::Debugf("OQCL CreateServiceOrder %v", head_id);
  return ServiceOrderFor(head_id);
}

Result<WithBody<rireroro::SDServiceOrder>> OqClient::GetServiceOrderForHeadID(
    std::string_view head_id, const OptParms& /*parms*/) const {
  log::Debugf("OQCL GetServiceOrderForHeadID %v", head_id);
  ASSIGN_OR_RETURN(rireroro::SDServiceOrder order, CreateServiceOrder(head_id));
  // The body is made from the order before the return moves the order away; the other way round it
  // would describe an emptied one.
  ASSIGN_OR_RETURN(std::string body, ToJson(order));
  return WithBody<rireroro::SDServiceOrder>{.value = std::move(order), .body = std::move(body)};
}

Result<rireroro::SDServiceOrder> OqClient::ActivateServiceOrder(
    const rireroro::SDServiceOrder& order) const {
  log::Debugf("OQCL ActivateServiceOrder %v", order.OrderID);
  // Works on a copy, so the caller's order keeps its status. The id is not compared with the
  // current purchase order.
  rireroro::SDServiceOrder activated = order;
  activated.Order.OrderStatusNum = 1;
  return activated;
}

Result<std::optional<std::string>> OqClient::GetServiceOrderIdForHeadID(
    std::string_view head_id, const OptParms& /*parms*/) const {
  log::Debugf("OQCL GetServiceOrderIdForHeadID %v", head_id);
  // The optional is built explicitly and always holds a value, so this client does not report that
  // a service order is absent.
  return std::optional<std::string>(std::string(head_id));
}

Result<model::OrderNumBundle> OqClient::OrderNumBundleByHeadID(std::string_view head_id,
                                                               const OptParms& /*parms*/) const {
  model::OrderNumBundle bundle;
  bundle.ContractorOrderID = std::string(head_id);
  bundle.ServiceOrderID = std::string(head_id);
  bundle.PurchaseOrderHeadId = std::string(head_id);
  return bundle;
}

Result<model::OrderNumBundle> OqClient::OrderNumBundleByServiceOrderID(
    std::string_view service_order_id, const OptParms& parms) const {
  // The two kinds of id are one and the same here, so the service order id can stand in for the
  // head id.
  return OrderNumBundleByHeadID(service_order_id, parms);
}

Result<rireroro::SDSoAndHeadId> OqClient::ServiceOrderIdAndHeadIdForOrderId(
    std::string_view order_id, const OptParms& /*parms*/) const {
  const std::string id(order_id);
  return rireroro::SDSoAndHeadId{.ContractorOrderID = id, .ServiceOrderID = id, .HeadID = id};
}

Result<rireroro::PGetVPurchaseHeadGridByParamResult> OqClient::GetPurchaseHeadGridByParam(
    const rireroro::PGetVPurchaseHeadGridByParamQuery& query,
    std::optional<std::string_view> /*mode*/) const {
  log::Debugf("GetPurchaseHeadGridByParam: %v", query.String());
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, syncDbs());
  // Fetches the assignments of the client's own organisation; the query is applied afterwards, in
  // the loop.
  ASSIGN_OR_RETURN(const assignments::JobAssignments found,
                   assignments::JobAssignmentsForPlannerOrgNum(*dbs, GetOrgNum()));
  rireroro::PGetVPurchaseHeadGridByParamResult result;
  std::set<std::string, std::less<>> heads;
  for (const model::OQPJobAssignment& assignment : found) {
    // Filtering comes before the check for duplicates. If an order's first assignment misses the
    // search and its second one matches, the order is still listed, with the second one's data.
    if (!MatchesSearch(assignment, query)) continue;
    // P_HEADID is preferred, and P_PARENTGLOBALID names the order when it is empty.
    std::string head_id =
        assignment.P_HEADID.empty() ? assignment.P_PARENTGLOBALID : assignment.P_HEADID;
    // A record that names no purchase order is no order to list or open, and two of them are
    // not one order.
    if (head_id.empty()) continue;
    // The set keeps its own copy of the id, which is why the string can still be moved into the
    // row below. The first matching assignment of an order supplies its row, and later ones are
    // skipped.
    if (!heads.insert(head_id).second) continue;
    result.VPurchaseHeadGrid.push_back(HeadRow(assignment, std::move(head_id)));
  }
  return result;
}

}  // namespace ovra::oqclient
