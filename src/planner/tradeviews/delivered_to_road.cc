/*
 * Combines the locally held order with figures from the trade client to tell how far delivery to
 * the road has come. The check and the marking both take the supply points from the local order
 * and then call the client once per location. The check sums the volume groups into one JSON
 * answer, and turns failures on the way into a user message in that same JSON. The key figures
 * skip the local order and go through OrderBundle to the contractor order's number.
 */
#include "planner/tradeviews/delivered_to_road.h"

#include <vector>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/value/json.h"
#include "planner/localorders/slim_list.h"
#include "planner/tradeviews/bundle.h"
#include "rireroro/tradeclient/planner_client.h"

namespace ovra::tradeviews {
namespace {

std::string Answer(const EverythingDeliveredToRoad& answer) {
  Result<std::string> json = ToJson(answer);
  if (!json) return Sprintf(R"({"userErrMsg":"%v"})", json.error());
  return *std::move(json);
}

// Both flags keep their default of false, so a refusal also hides the switch.
std::string Refused(std::string message) { return Answer({.UserErrMsg = std::move(message)}); }

struct KeyFiguresVM {
  std::string Title;
  std::vector<std::vector<std::string>> Values;
  double Updated = 0;
};
RECORD(KeyFiguresVM) = {
    FIELD(Title, "title"),
    FIELD(Values, "values"),
    FIELD(Updated, "updated"),
};

}  // namespace

// Values holds one empty row, not zero rows, which gives [[]] in the JSON.
std::string EmptyKeyFiguresVM() { return ToJson(KeyFiguresVM{.Values = {{}}}).value_or(""); }

std::string CheckIsEverythingDeliveredToRoadJSON(PlannerEnv& env, const PlannerStatePtr& state,
                                                 std::string_view head_id) {
  const auto& client = state->sdClient;
  if (!client) return Refused("Mangler kobling til RireRoro");
  const Result<purchaseorder::SDPurchaseOrder> order =
      localorders::getPurchaseOrderFromLocal(env, state, head_id);
  // The cause goes to the log, and the user gets only a short text. The refusals below that log
  // follow the same split.
  if (!order) {
    log::Errorf("CheckIsEverythingDeliveredToRoad: Unable to get purchase order from local: %v",
                order.error());
    return Refused("Ukjent IO");
  }
  const rireroro::SDRetroSupplyPoints& locations = order->Head.SupplyPoints;
  if (locations.empty()) {
    log::Error("CheckIsEverythingDeliveredToRoad: Missing supply points");
    return Refused("Mangler hentested");
  }
  rireroro::SDVolumeDeliveredToRoadGroups groups;
  for (const rireroro::SDRetroSupplyPoint& location : locations) {
    Result<rireroro::SDVolumeDeliveredToRoadGroups> read =
        client->GetVolumeDeliveredToRoadGroup(head_id, location.GroupID, {});
    if (!read) {
      log::Errorf(
          "CheckIsEverythingDeliveredToRoad: Unable to get volume delivered to road group: %v",
          read.error());
      // One unreadable location ends the check, since sums over the remaining ones would
      // understate the volume.
      return Refused("Feil ved innlasting");
    }
    groups.insert(groups.end(), read->begin(), read->end());
  }
  const Result<model::OrderNumBundle> bundle = OrderBundle(state, head_id);
  // The bundle serves only as a test that a contractor order exists; its numbers are not used
  // afterwards. The result is tested first because the later conditions dereference it.
  if (!bundle || !bundle->ContractorOrderID || bundle->ContractorOrderID->empty()) {
    log::Errorf(
        "CheckIsEverythingDeliveredToRoad: Unable to get contractor and service order id for head "
        "id: %v",
        bundle ? Error(Errorf("no contractor order")) : bundle.error());
    return Refused("Mangler entreprenørordre");
  }
  // Starts as true because the loop can only clear it: a single group not fully delivered makes
  // the whole answer false. With no groups at all it stays true, but both sums are then 0 and the
  // switch stays hidden.
  EverythingDeliveredToRoad answer{.IsEverythingDeliveredToRoadFlagSet = true};
  double ready = 0, connected = 0;
  for (const rireroro::SDVolumeDeliveredToRoadGroup& group : groups) {
    answer.IsEverythingDeliveredToRoadFlagSet &= group.EverythingDeliveredToRoad;
    ready += group.VolumeReadyToShip;
    connected += group.VolumeConnected;
  }
  // Example: one group with 120 ready and 80 connected and another with 30 and 0 give 150 and 80,
  // so the switch is shown and the message reports 150 m³. If nothing were connected, the message
  // would be the same but the switch hidden.
  answer.ShouldShowEverythingDeliveredToRoadSwitch = ready > 0 && connected > 0;
  answer.UserMessage = ready > 0 ? Sprintf("%v m³ meldt TrKlart", ready) : "Mangler TrKlart volum";
  return Answer(answer);
}

Status MarkEverythingDeliveredToRoad(PlannerEnv& env, const PlannerStatePtr& state,
                                     std::string_view head_id) {
  const auto& client = state->sdClient;
  if (!client) return Errorf("sdClient is nil");
  const Result<purchaseorder::SDPurchaseOrder> order =
      localorders::getPurchaseOrderFromLocal(env, state, head_id);
  if (!order) {
    log::Errorf("CheckIsEverythingDeliveredToRoad: Unable to get purchase order from local: %v",
                order.error());
    return Errorf("ukjent IO");
  }
  for (const rireroro::SDRetroSupplyPoint& location : order->Head.SupplyPoints) {
    // Tested as the loop reaches each location, not up front. If the second of three has no group
    // id, the first is already marked and the third is never tried.
    if (location.GroupID.empty()) {
      log::Error("MarkEverythingDeliveredToRoad: Missing geo group id");
      return Errorf("mangler hentested");
    }
    RETURN_IF_ERROR(client->MarkEverythingDeliveredToRoad(head_id, location.GroupID));
    log::Debugf("MarkEverythingDeliveredToRoad for %v/%v OK", head_id,
                location.PickupPoint.GeoPositionID.value_or(""));
  }
  return {};
}

planner::ByteResult KeyFiguresVM_JSON(PlannerEnv&, const PlannerStatePtr& state,
                                      std::string_view head_id) {
  const auto& client = state->sdClient;
  if (!client) return planner::NewByteResultErr(Errorf("no trade client"), "");
  const Result<model::OrderNumBundle> bundle = OrderBundle(state, head_id);
  if (!bundle) {
    // An order that is not found shows as an empty table, not as an error.
    if (bundle.error().As<EmptyResult>() != nullptr) return {.Bytes = EmptyKeyFiguresVM()};
    return planner::NewByteResultErr(bundle.error(), "");
  }
  const Result<std::string> json =
      client->KeyFiguresVMJSON(bundle->ContractorOrderID.value_or(""), true, {});
  if (!json) return planner::NewByteResultErr(json.error(), "Klarte ikke laste nøkkeltall");
  // An empty reply is replaced by the empty table, so the caller still gets JSON it can parse.
  if (json->empty()) return {.Bytes = EmptyKeyFiguresVM()};
  return {.Bytes = *json};
}

}  // namespace ovra::tradeviews
