// Contractor orders as job assignments, and the production data of an order.
//
// A contractor order of this client is the job assignment that gives a purchase order's harvesting
// or forwarding to a contractor's work team. Its id, wherever the rest of the library asks, is the
// assignment's global id; the id that a new order was first given is kept in `_orderId`, so an
// order is found by either.
#include <cmath>
#include <utility>

#include "base/crypto/random.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "rireroro/codebooks/codebooks.h"
#include "rireroro/oqclient/oq_client.h"
#include "rireroro/records/purchase_order_rules.h"
#include "sync/assignments/assignments.h"

namespace ovra::oqclient {
namespace {

using model::OQPJobAssignment;

// These texts are stored in JOBTYPE and compared with it on later saves and deletions. If one were
// changed, a save would take an order's stored assignment for another kind of work and remove it.
constexpr std::string_view kHarvesting = "hogst";
constexpr std::string_view kForwarding = "lass";
constexpr std::string_view kBoth = "hogst+lass";

std::string_view JobTypeFor(int64_t service_item_num) {
  if (service_item_num == rireroro::kServiceItemHarvesting) return kHarvesting;
  if (service_item_num == rireroro::kServiceItemForwarding) return kForwarding;
  // Any number other than the two known ones, zero included, counts as both kinds of work.
  return kBoth;
}

// Whether the assignment is the one of this contractor order.
bool IsAssignmentOf(const OQPJobAssignment& assignment, std::string_view order_id) {
  // An empty id matches nothing. Without that test it would match every assignment whose own order
  // id is empty, and the callers remove what matches.
  return !order_id.empty() &&
         (assignment.P_GLOBALID == order_id || assignment.P_ORDERID == order_id);
}

// The name that an order without a message of its own is shown by.
std::optional<std::string> FallbackMessage(const purchaseorder::SDPurchaseOrder& order) {
  // The nickname counts only when the field is there, holds text and is not empty; otherwise the
  // seller's name is used.
  const auto nick = order.AdditionalFields.find("nickName");
  if (nick != order.AdditionalFields.end()) {
    if (const std::string* text = nick->second.IfText(); text != nullptr && !text->empty()) {
      return *text;
    }
  }
  return order.Head.SellerName;
}

// The caller's mode goes on as a list of one. With no parameters, or an empty mode, the web is
// asked first and the cache second.
productiondata::Modes ModesOf(const OptParms& parms) {
  if (parms && !parms->Mode.empty()) return {parms->Mode};
  return {tradeclient::kWebThenCache};
}

// The purchase order's number with the kind of work as its last digit; none for an order without
// a number, or one too large for that.
std::optional<int64_t> ContractorOrderNum(int64_t order_num, int64_t service_item_num) {
  int64_t num = 0;
  // The product is written to num before the sum reads it, so the order of the two checks matters.
  // Order 4711 with service item 3 gives 47113. The kind can be read back from the last digit only
  // while its number is 0 to 9.
  if (order_num <= 0 || __builtin_mul_overflow(order_num, 10, &num) ||
      __builtin_add_overflow(num, service_item_num, &num)) {
    return std::nullopt;
  }
  return num;
}

int64_t RoundHalfAway(double volume) {
  // Converting a double outside the range of int64_t is undefined, so NaN, the infinities and
  // anything beyond 9.0e18, just under the type's limit, become 0. Otherwise halves go away from
  // zero: 2.5 gives 3 and -2.5 gives -3.
  if (!std::isfinite(volume) || std::fabs(volume) > 9.0e18) return 0;
  return static_cast<int64_t>(std::round(volume));
}

}  // namespace

// Cannot fail: when the register gives no party, the organisation number stands in for the name,
// so a save goes on without the register. A party that is merely not found is logged as
// information, and other failures as errors.
std::string OqClient::getPartyName(std::string_view org_num) const {
  const Result<rireroro::SDMergedParty> party = RegisterParty(org_num, "CONTRACTOR", {});
  if (party) return party->Name;
  if (party.error().As<EmptyResult>()) {
    log::Infof("PJA Unable to search for work team org %v: %v", org_num, party.error());
  } else {
    log::Errorf("PJA Unable to search for work team org %v: %v", org_num, party.error());
  }
  return std::string(org_num);
}

// A contractor order names one contractor and one kind of work. When a save changes either, the
// order's earlier assignment goes, and the assignment of any other contractor order stays.
Status OqClient::removeJobAssignmentIfOrgNumChanged(const syncdbs::SyncDbs& dbs,
                                                    std::string_view head_id,
                                                    const SDContractorOrder& order,
                                                    std::string_view job_type) const {
  // Looks through all assignments under the purchase order, and removes those that belong to this
  // contractor order but name another contractor or kind of work. If order A moves from harvesting
  // to forwarding, its "hogst" assignment goes while order B's stays. An order without an id
  // matches none.
  ASSIGN_OR_RETURN(const assignments::JobAssignments found,
                   assignments::JobAssignmentsForParentGlobalID(dbs, head_id));
  const std::string_view org_num = order.Order.SellerParty.OrgNum;
  for (const OQPJobAssignment& assignment : found) {
    if (!IsAssignmentOf(assignment, order.OrderID.value_or(""))) continue;
    // Both must be unchanged for the assignment to stay, and the loop goes on, since the order may
    // have further assignments.
    if (assignment.P_WORKTEAMORGNUM == org_num && assignment.JOBTYPE == job_type) {
      log::Debugf("PJA Assignment already exists for %v", head_id);
      continue;
    }
    if (const Status removed = assignments::RemoveJobAssignment(dbs, assignment.P_GLOBALID);
        !removed) {
      return Errorf("PJA Unable to remove existing assignment: %w", removed.error());
    }
    log::Debugf("PJA Removed existing assignment for %v", head_id);
  }
  return {};
}

// Saves, or deletes, one contractor order under the planner's current purchase order. An empty
// optional with no error means that nothing was saved: there was no current order, or the given
// one was marked deleted. A save returns the order as completed here, with its id, number, buyer
// and message filled in where possible.
Result<std::optional<SDContractorOrder>> OqClient::HandleContractorOrder(
    const SDContractorOrder& given) const {
  // The order names its contractor and seller, which stay out of the log.
  log::Debugf("OQCL HandleContractorOrder %v", given.OrderID.value_or(""));
  const std::optional<purchaseorder::SDPurchaseOrder> current = currentOrder();
  if (!current) {
    log::Error("OQCL No current puchase order");
    return std::optional<SDContractorOrder>();
  }
  // A reference into the local copy of the current order, so the id stays the same for the whole
  // operation even if the planner changes order meanwhile.
  const std::string& head_id = current->Head.PurchaseHeadID;
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, syncDbs());

  // Deletion is settled before anything is filled in, so a deleted order never gets a new id or a
  // register lookup. An order without an id is logged and left alone.
  if (given.Deleted.value_or(false)) {
    if (!given.OrderID || given.OrderID->empty()) {
      log::Error("OQCL No order ID for deleted contractor order");
      return std::optional<SDContractorOrder>();
    }
    log::Infof("OQCL Deleting contractor order %v", *given.OrderID);
    // Only this order's assignment goes: its contractor may hold the order's other work too.
    ASSIGN_OR_RETURN(const assignments::JobAssignments found,
                     assignments::JobAssignmentsForParentGlobalID(*dbs, head_id));
    // Stays false when no assignment carries the given id, and that opens the second search below.
    // A failed removal returns at once, so the second search never follows an error.
    bool removed = false;
    for (const OQPJobAssignment& assignment : found) {
      if (!IsAssignmentOf(assignment, *given.OrderID)) continue;
      RETURN_IF_ERROR(assignments::RemoveJobAssignment(*dbs, assignment.P_GLOBALID));
      removed = true;
    }
    if (!removed) {
      // An order that reaches no assignment of its own, as one deleted already: saving it would
      // have written the contractor's assignment of its kind of work, and that alone goes.
      const std::string_view job_type = JobTypeFor(given.ServiceItemNum);
      // Here the contractor and the kind of work must both match: a deleted forwarding order of
      // one contractor leaves that contractor's "hogst" and "hogst+lass" assignments in place.
      for (const OQPJobAssignment& assignment : found) {
        if (assignment.P_WORKTEAMORGNUM != given.Order.SellerParty.OrgNum ||
            assignment.JOBTYPE != job_type) {
          continue;
        }
        RETURN_IF_ERROR(assignments::RemoveJobAssignment(*dbs, assignment.P_GLOBALID));
      }
    }
    return std::optional<SDContractorOrder>();
  }

  // The changes are made to a copy, which is also what the caller gets back.
  SDContractorOrder order = given;
  if (order.OrderID && !order.OrderID->empty()) {
    log::Debugf("OQCL Updating contractor order %v", *order.OrderID);
  } else {
    log::Debugf("OQCL Creating new contractor order for service order %v", order.ServiceOrderID);
    // The new id is stored in P_ORDERID below and returned with the order, so a later save or
    // deletion that brings it back finds the same assignment.
    order.OrderID = crypto::NewUuid();
  }
  // A reference into order, which must therefore not be moved from before the return. An empty
  // contractor is only warned about, and the save goes on.
  const std::string& contractor = order.Order.SellerParty.OrgNum;
  if (contractor.empty()) log::Warnf("OQCL No seller party orgNum for order %v", *order.OrderID);
  const std::string planner_org = GetOrgNum();
  if (order.Order.BuyerParty.OrgNum.empty()) order.Order.BuyerParty.OrgNum = planner_org;

  // Stays empty when no contractor order number can be made, and the order then keeps the number
  // it came with.
  std::string parent_job_number;
  if (const std::optional<int64_t> num =
          ContractorOrderNum(current->Head.OrderNum.value_or(0), order.ServiceItemNum)) {
    order.Order.OrderNum = *num;
    log::Debugf("OQCL sat contractor order num to %v", order.Order.OrderNum);
    // OrderNum has a value here: a missing one was passed on as 0, for which ContractorOrderNum
    // gives none. For order 4711 the parent's number is "4711", while the contractor order's own
    // ends in the service item number.
    parent_job_number = Sprintf("%d", *current->Head.OrderNum);
  } else {
    log::Debug("OQCL unable to set contractor order num");
  }
  // A message of only white space counts as missing. The text matters beyond this order: it
  // becomes JOBNAME, which GetOrder and KeyFigures later give out as a party's name.
  if (text::IsBlank(order.Order.Message)) {
    if (std::optional<std::string> message = FallbackMessage(*current)) {
      order.Order.Message = *std::move(message);
    }
  }

  const std::string team_name = getPartyName(contractor);
  const std::string_view job_type = JobTypeFor(order.ServiceItemNum);
  OQPJobAssignment assignment;
  assignment.P_PARENTFIELDNAME = "_globalId";
  // Collection names carry the organisation's prefix: with a prefix "ab" these two are "abPOrdre"
  // and "abPTommerdrift".
  assignment.P_PARENTCOLLECTION = prefix_ + "POrdre";
  assignment.P_SUBCOLLECTION = prefix_ + "PTommerdrift";
  assignment.P_PARENTGLOBALID = head_id;
  assignment.P_REFERENCEFIELDNAME = "_headId";
  assignment.P_SERVICEORDERID = order.ServiceOrderID;
  assignment.P_HEADID = head_id;
  assignment.P_ORDERID = *order.OrderID;
  assignment.P_WORKTEAMORGNUM = contractor;
  assignment.WORKTEAMORGNAME = team_name;
  assignment.TEAMNAME = team_name;
  assignment.JOBNUMBER = order.Order.OrderNum;
  assignment.JOBNAME = order.Order.Message;
  assignment.JOBTYPE = std::string(job_type);
  assignment.OWNERSHIPMARK = order.OwnershipMark;
  assignment.PARENTJOBNUMBER = parent_job_number;
  assignment.PLANNERORGNUM = planner_org;
  assignment.PLANNERORGNAME = getPartyName(planner_org);

  // The earlier assignment is cleared before the new one is written, so the search sees only what
  // was stored before this save. A failed removal ends the save, and no second assignment for the
  // same order is added.
  if (const Status cleared = removeJobAssignmentIfOrgNumChanged(*dbs, head_id, order, job_type);
      !cleared) {
    return cleared.error();
  }
  RETURN_IF_ERROR(assignments::AssignJob(*dbs, assignment));
  // The move comes last because contractor still refers into the order up to this point.
  return std::optional<SDContractorOrder>(std::move(order));
}

Result<ContractorOrdersWithBody> OqClient::GetContractorOrdersForHeadID(
    std::string_view head_id, const OptParms& /*parms*/) const {
  log::Debugf("OQCL GetContractorOrdersForHeadID %v", head_id);
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, syncDbs());
  ASSIGN_OR_RETURN(const assignments::JobAssignments found,
                   assignments::JobAssignmentsForParentGlobalID(*dbs, head_id));
  // A purchase order without assignments gives an empty list, not an error.
  ContractorOrdersWithBody answer;
  for (const OQPJobAssignment& assignment : found) {
    answer.orders.push_back(rireroro::ToContractorOrder(assignment));
  }
  log::Debugf("OQCL GetContractorOrdersForHeadID %v returning %v orders", head_id,
              answer.orders.size());
  return answer;
}

Result<Fetched<rireroro::SDContractResult>> OqClient::GetOrder(std::string_view order_id,
                                                               const OptParms& /*parms*/) const {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, syncDbs());
  ASSIGN_OR_RETURN(const OQPJobAssignment assignment,
                   assignments::JobAssignmentsForContractorID(*dbs, order_id));
  Fetched<rireroro::SDContractResult> answer;
  answer.value.OrderID = std::string(order_id);
  // JOBNAME is the order's message from HandleContractorOrder, or the nickname or seller's name
  // that stood in for a blank one. The order id in the answer is the one asked for, whichever of
  // its ids that was.
  answer.value.BuyerParty.Name = assignment.JOBNAME;
  answer.value.SellerParty.OrgNum = assignment.P_WORKTEAMORGNUM;
  answer.value.SellerParty.Name = assignment.WORKTEAMORGNAME;
  return answer;
}

// --- Production data.

Result<KeyFiguresAnswer> OqClient::KeyFigures(std::string_view order_id,
                                              const OptParms& parms) const {
  log::Debugf("OQCL KeyFigures %v", order_id);
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, syncDbs());
  // Comes before the production data is asked for, so an id without an assignment fails here. The
  // assignment supplies the head of the answer, and the production client its lines.
  ASSIGN_OR_RETURN(const OQPJobAssignment assignment,
                   assignments::JobAssignmentsForContractorID(*dbs, order_id));
  ASSIGN_OR_RETURN(
      const std::vector<productiondata::KeyFigure> figures,
      stanfordCt_->KeyFigures(Context(), order_id, productiondata::kPriceVolume, ModesOf(parms)));
  KeyFiguresAnswer answer;
  answer.figures.ForestOwnerName = assignment.JOBNAME;
  answer.figures.OwnershipMark = assignment.OWNERSHIPMARK;
  answer.figures.OrderID = std::string(order_id);
  answer.figures.OrderNum = assignment.JOBNUMBER;
  for (const productiondata::KeyFigure& figure : figures) {
    // The reference holds only until the next emplace_back, which may move the lines, so each line
    // is filled before the loop goes on.
    rireroro::SDKeyFiguresLine& line = answer.figures.Lines.emplace_back();
    line.AssortmentNum = figure.ProductKey;
    line.AssortmentName = figure.ProductName;
    // Volumes become whole numbers line by line: 0.4 gives 0 and 0.5 gives 1, so a sum of the
    // lines can differ from a rounded total. The volume shipped to the road is not set here.
    line.ProducedVolume = RoundHalfAway(figure.Volume);
  }
  return answer;
}

Result<std::string> OqClient::KeyFiguresVMJSON(std::string_view order_id, bool include_produced,
                                               const OptParms& parms) const {
  log::Debugf("OQCL KeyFiguresVMJSON %v %v", order_id, include_produced);
  return rireroro::KeyFiguresVMJSON(*this, order_id, include_produced, parms);
}

Result<rireroro::SDReportedShippedToRoadMessage> OqClient::AddShippedToRoadMessage(
    std::string_view order_id, const rireroro::SDPostShippedToRoadMessage& message,
    const OptParms& /*parms*/) const {
  log::Debugf("OQCL AddShippedToRoadMessage %s", order_id);
  // The caller's parameters are not used for this write or for SetDeliveredToRoad; the modes
  // matter only for the reads, such as the totals below.
  return stanfordCt_->AddShippedToRoadMessage(Context(), order_id, message);
}

Result<rireroro::SDTotalShippedToRoadMessages> OqClient::GetTotalShippedToRoadMessages(
    std::string_view order_id, std::string_view geoposition_id, const OptParms& parms) const {
  log::Debugf("OQCL GetTotalShippedToRoadMessages %s %s", order_id, geoposition_id);
  return stanfordCt_->GetTotalShippedToRoadMessages(Context(), order_id, geoposition_id,
                                                    ModesOf(parms));
}

Status OqClient::SetDeliveredToRoad(std::string_view order_id, bool value,
                                    const OptParms& /*parms*/) const {
  log::Debugf("OQCL SetDeliveredToRoad %v %v", order_id, value);
  return stanfordCt_->SetDeliveredToRoad(Context(), order_id, value);
}

}  // namespace ovra::oqclient
