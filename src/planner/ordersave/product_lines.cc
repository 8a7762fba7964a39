#include "planner/ordersave/product_lines.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "planner/localorders/store.h"
#include "rireroro/model/contractor_orders.h"
#include "rireroro/tradeclient/planner_client.h"

namespace ovra::ordersave {
namespace {

using rireroro::SDExtPurchaseLine;
using rireroro::SDKeyFiguresResponse;

bool HasProduction(const SDKeyFiguresResponse& figures, int64_t assortment) {
  return std::ranges::any_of(figures.Lines, [&](const rireroro::SDKeyFiguresLine& line) {
    return line.AssortmentNum == assortment &&
           (line.ProducedVolume > 0 || line.ShippedToRoadVolume > 0);
  });
}

// A line that the step pushes and has no number yet.
bool NeedsNumber(const SDExtPurchaseLine& line) {
  return !line.LineNum && !purchaseorder::IsDeleteSet(&line) &&
         (!purchaseorder::HasRowVersion(&line) || line.ModifiedLocally);
}

std::string OrderNumText(const rireroro::SDExtPurchaseOrder& head) {
  return head.OrderNum ? std::to_string(*head.OrderNum) : "uten nr";
}

// Whether the flagged line leaves the order: deleted in the trade system, or never there.
bool RemoveLine(const PlannerStatePtr& state, const rireroro::SDExtPurchaseOrder& head,
                const SDExtPurchaseLine& line) {
  if (!purchaseorder::HasRowVersion(&line)) {
    log::Debugf("Ignoring (removing) local line %v %v without row version", line.AssortmentNum,
                line.AssortmentName);
    return true;
  }
  const std::string& line_id = *line.LineID;
  const Status deleted = state->sdClient->DeleteExtOrderLine(head.PurchaseHeadID, line_id);
  if (deleted) {
    log::Infof("Deleted purchase line %v (user removed in client)", line_id);
    return true;
  }
  if (tradeclient::IsNotFound(deleted.error())) {
    log::Infof("Purchase line %v was no longer in the trade system", line_id);
    return true;
  }
  log::Errorf("Unable to delete existing purchase line %v: %v", line_id, deleted.error());
  return false;
}

}  // namespace

Result<SDKeyFiguresResponse> keyFiguresForPo(PlannerEnv& env, const PlannerStatePtr& state,
                                             const SDPurchaseOrder& order) {
  (void)env;
  const std::string& head_id = order.Head.PurchaseHeadID;
  if (!purchaseorder::HasDeletes(order.Head.Products)) {
    log::Debug(
        "This PO does not have deletes, so no need to check key figures for produced volume");
    return SDKeyFiguresResponse();
  }
  if (!state->sdClient) return Errorf("no trade client");
  const Result<model::OrderNumBundle> bundle =
      state->sdClient->OrderNumBundleByHeadID(head_id, std::nullopt);
  if (!bundle) {
    // The lookup answers a failure as not found too, so an order whose contractor orders have an
    // id is taken to have one, and only an order that the trade system says has no service order
    // has no production.
    if (bundle.error().As<EmptyResult>() == nullptr || rireroro::OrderID(order.ContractorOrders)) {
      return Errorf("unable to find the contractor order of %v: %v", head_id, bundle.error());
    }
    const Result<std::optional<std::string>> service_order =
        state->sdClient->GetServiceOrderIdForHeadID(head_id, std::nullopt);
    if (!service_order || *service_order) {
      return Errorf("unable to find the contractor order of %v: %v", head_id,
                    service_order ? bundle.error() : service_order.error());
    }
    log::Infof("Unable to find contractor order for %v: %v", head_id, bundle.error());
    return SDKeyFiguresResponse();
  }
  if (!bundle->ContractorOrderID || bundle->ContractorOrderID->empty()) {
    log::Infof("Unable to find contractor order for %v", head_id);
    return SDKeyFiguresResponse();
  }
  const std::string& order_id = *bundle->ContractorOrderID;
  // The figures as they are now: an older copy kept by the proxy may show no production where
  // there is some.
  const Result<tradeclient::KeyFiguresAnswer> figures =
      state->sdClient->KeyFigures(order_id, tradeclient::CurrentReqParms());
  if (!figures) {
    if (figures.error().As<EmptyResult>() == nullptr) {
      return Errorf("Unable to fetch key figures for %v: %v", order_id, figures.error());
    }
    log::Infof("No key figures found for %v", order_id);
    return SDKeyFiguresResponse();
  }
  if (figures->figures.Lines.empty()) log::Infof("No key figures found for %v", order_id);
  return figures->figures;
}

Status RequireLineNumbers(const rireroro::SDExtPurchaseLines& lines) {
  const int64_t needed = std::ranges::count_if(lines, NeedsNumber);
  if (needed == 0) return {};
  const std::optional<int64_t> next = purchaseorder::NextValidLineNum(lines);
  constexpr int64_t kLast = std::numeric_limits<int64_t>::max();
  if (next && needed - 1 <= kLast - *next) return {};
  return NewLocalizedErrf("Det er ingen linjenumre igjen til de nye linjene etter linje %d",
                          "No line number is left for the new lines after line %d",
                          next ? *next - 1 : kLast);
}

std::optional<int64_t> deleteRemovedOrderLines(PlannerEnv& env, const PlannerStatePtr& state,
                                               SDPurchaseOrder& order) {
  rireroro::SDExtPurchaseOrder& head = order.Head;
  if (head.Products.empty()) return 1;
  // Counted before any line goes, so that a removed line's number is not given again.
  const std::optional<int64_t> next = purchaseorder::NextValidLineNum(head.Products);
  const Result<SDKeyFiguresResponse> figures = keyFiguresForPo(env, state, order);
  if (!figures) {
    log::Errorf("Keeping the removed lines of %v until the next save: %v", head.PurchaseHeadID,
                figures.error());
  }
  rireroro::SDExtPurchaseLines kept;
  for (SDExtPurchaseLine& line : head.Products) {
    if (!purchaseorder::IsDeleteSet(&line) || line.LineID.value_or("").empty()) {
      kept.push_back(std::move(line));
      continue;
    }
    if (figures && HasProduction(*figures, line.AssortmentNum)) {
      env.events()->messageToUser("Kan ikke slette",
                                  "IO %v sortiment %v har tilknyttet framkjørt eller produsert "
                                  "volum, linjen kan ikke slettes",
                                  OrderNumText(head), line.AssortmentNum);
      kept.push_back(std::move(line));
      continue;
    }
    // Without the figures only a line that never reached the trade system can go.
    if (!figures && purchaseorder::HasRowVersion(&line)) {
      kept.push_back(std::move(line));
      continue;
    }
    if (!RemoveLine(state, head, line)) kept.push_back(std::move(line));
  }
  head.Products = std::move(kept);
  return next;
}

bool FollowPickupIds(SDPurchaseOrder& order, const PickupIds& pickup_ids) {
  bool moved_any = false;
  for (SDExtPurchaseLine& line : order.Head.Products) {
    if (!line.PickUpLocationGeoposID) continue;
    const auto moved = pickup_ids.find(*line.PickUpLocationGeoposID);
    if (moved == pickup_ids.end()) continue;
    log::Infof("Updated product´s pickup location geo pos ID from %v to %v", moved->first,
               moved->second);
    line.PickUpLocationGeoposID = moved->second;
    moved_any = true;
  }
  return moved_any;
}

Status handleLocalProducts(PlannerEnv& env, const PlannerStatePtr& state, SDPurchaseOrder& order,
                           const PickupIds& pickup_ids) {
  // Before a line is deleted, moved or pushed.
  RETURN_IF_ERROR(RequireLineNumbers(order.Head.Products));
  const std::optional<int64_t> first = deleteRemovedOrderLines(env, state, order);
  int64_t numbered = 0;
  rireroro::SDExtPurchaseLines& lines = order.Head.Products;
  if (lines.empty()) return {};
  // Every line before the first is pushed: the points are known by the trade system's ids now, and
  // a push that fails must leave none of the lines after it naming the old ones. The trade system's
  // ids, not an edit of the user's: the row's log stays as it is.
  if (FollowPickupIds(order, pickup_ids) &&
      !localorders::_persistPurchaseOrderLocally(env, state, &order,
                                                 planner::ChangeLogMode::kKeepLog)) {
    log::Error("Unable to persist purchase order locally");
  }
  if (!state->sdClient) return Errorf("no trade client");
  for (SDExtPurchaseLine& line : lines) {
    if (purchaseorder::IsDeleteSet(&line)) {
      log::Infof("Purchase line for product %v - %v has been flagged for deletion",
                 line.AssortmentNum, line.AssortmentName);
      continue;
    }
    if (purchaseorder::HasRowVersion(&line) && !line.ModifiedLocally) {
      log::Debugf("Skipping push to server for %v - %v", line.AssortmentNum, line.AssortmentName);
      continue;
    }
    // There is a number for each line that needs one, so `first` is there and none runs past.
    if (!line.LineNum) line.LineNum = *first + numbered++;
    ASSIGN_OR_RETURN(tradeclient::WithRaw<SDExtPurchaseLine> pushed,
                     state->sdClient->PersistExtPurchaseLine(line));
    // The answer carries the line's id and row version, so the next save updates it.
    line = std::move(pushed.value);
  }
  return {};
}

}  // namespace ovra::ordersave
