/*
 * Shapes the delivery periods of a resale element for display and forwards the resale calls to the
 * trade client in the state snapshot. A read or create call checks for the client, calls it and
 * hands the answer to Raw, which gives either bytes or a failure under a Norwegian text. The two
 * save calls first decode the app's JSON with ReadConnection and go on to Save only if that
 * succeeds. No state is kept here between calls. A missing client is an ordinary error, reported
 * under the text of the operation that needed it.
 */
#include "planner/tradeviews/resale.h"

#include <algorithm>
#include <utility>

#include "base/log/log.h"
#include "base/value/json.h"
#include "base/value/number.h"
#include "rireroro/tradeclient/planner_client.h"

namespace ovra::tradeviews {
namespace {

using rireroro::SDPurchaseOrderShipment;

Error NoClient() { return Errorf("no trade client"); }

// The trade system's JSON as it came, or the failure. A client that kept no body gives the JSON
// of what it read.
template <class Answer>
planner::ByteResult Raw(const Result<Answer>& answer, std::string_view failure) {
  // The failure text is passed as an argument to "%v" and not as the format itself, so a percent
  // sign in it would be printed as it is.
  if (!answer) return planner::NewByteResultErr(answer.error(), "%v", failure);
  // An empty raw counts as no body kept, so the decoded value is written out as JSON instead.
  // Otherwise the bytes pass on without being parsed or reformatted here.
  if (!answer->raw.empty()) return {.Bytes = answer->raw};
  Result<std::string> json = ToJson(answer->value);
  if (!json) return planner::NewByteResultErr(json.error(), "%v", failure);
  return {.Bytes = *std::move(json)};
}

// The app's connection. JSON that names none of its fields (null, {}, other keys) decodes to a
// connection of defaults, which is no connection to save.
Result<rireroro::SDSaveShipmentConnection> ReadConnection(std::string_view json) {
  // Text that does not parse leaves here with the parser's own error, before the fields are looked
  // at.
  ASSIGN_OR_RETURN(rireroro::SDSaveShipmentConnection connection,
                   ParseJson<rireroro::SDSaveShipmentConnection>(json));
  // All six fields must be at their defaults for the refusal, so one that is set is enough to
  // pass: {"IsDeliverySourceOwner": true} is a connection, while the same key with false is not.
  // VolConnected is text, so "0" counts as set.
  if (connection.SaleHeadID.empty() && connection.SODeliveryScheduleID.empty() &&
      connection.PuODeliveryScheduleID.empty() && connection.VolConnected.empty() &&
      !connection.IsDeliverySourceOwner && connection.ShipmentID.empty()) {
    return Errorf("the JSON holds no shipment connection");
  }
  return connection;
}

// Both save operations end here, after ReadConnection has accepted the input. The client is tested
// at this point, so with bad JSON and no client the caller hears about the JSON.
Status Save(const PlannerStatePtr& state, const rireroro::SDSaveShipmentConnection& connection) {
  if (!state->sdClient) return NoClient();
  return state->sdClient->SaveShipmentConnection(connection);
}

}  // namespace

// Period 3 with Vol 120, VolSource 80 and two shipments of 10 and 15 ready, of which only the
// first has a sales schedule, becomes "Periode 3", "120 (80)", connected 0, ready 25 and an
// enabled button.
std::vector<ResaleVMPeriod> NewResaleVMPeriod(const rireroro::SDPurchaseResaleElement& element) {
  std::vector<ResaleVMPeriod> periods;
  for (const auto& entry : element.PurchaseOrderDeliveryScheduleList) {
    // A connected volume that is absent is shown as 0, the same as one given as 0.
    ResaleVMPeriod period{.Title = Sprintf("Periode %d", entry.Period),
                          .AllocatedVolume = Sprintf("%d (%d)", entry.Vol, entry.VolSource),
                          .ConnectedVolume = entry.VolConnected.value_or(0)};
    // One shipment without a sales schedule id is enough to enable the button. An entry with no
    // shipments leaves it disabled, since any_of over an empty list is false.
    period.ConnectButtonEnabled = std::ranges::any_of(
        entry.Shipments,
        [](const SDPurchaseOrderShipment& shipment) { return !shipment.SODeliveryScheduleID; });
    for (const SDPurchaseOrderShipment& shipment : entry.Shipments) {
      // The trade system's numbers: a sum beyond the range stops at its end.
      period.ReadyForTransportVolume =
          SaturatingAdd(period.ReadyForTransportVolume, shipment.VolReadyToShip);
    }
    periods.push_back(std::move(period));
  }
  return periods;
}

planner::ByteResult GetExtResaleOrderLines(const PlannerStatePtr& state, std::string_view id) {
  if (!state->sdClient)
    return planner::NewByteResultErr(NoClient(), "Klarte ikke laste videresalg");
  return Raw(state->sdClient->GetExtResaleOrderLines(id), "Klarte ikke laste videresalg");
}

planner::ByteResult GetExtResaleExistingConnections(
    const PlannerStatePtr& state, std::string_view purchase_delivery_schedule_id) {
  // Held in one constant so that a missing client and a failed call are reported under the same
  // text.
  constexpr std::string_view kFailure = "Klarte ikke laste eksisterende koblinger";
  // Logged before the client is tested, so a call that fails for want of a client still leaves its
  // ids in the debug log.
  log::Debugf("GetExtResaleExistingConnections(purchaseDeliveryScheduleID: %v)",
              purchase_delivery_schedule_id);
  if (!state->sdClient) return planner::NewByteResultErr(NoClient(), "%v", kFailure);
  return Raw(state->sdClient->GetExtResaleExistingConnections(purchase_delivery_schedule_id),
             kFailure);
}

planner::ByteResult GetExtResaleShipmentList(const PlannerStatePtr& state,
                                             std::string_view purchase_delivery_schedule_id) {
  constexpr std::string_view kFailure = "Klarte ikke laste videresalg (koblingsliste)";
  log::Debugf("GetExtResaleShipmentList(purchaseDeliveryScheduleID %v)",
              purchase_delivery_schedule_id);
  if (!state->sdClient) return planner::NewByteResultErr(NoClient(), "%v", kFailure);
  return Raw(state->sdClient->GetExtResaleShipmentList(purchase_delivery_schedule_id), kFailure);
}

planner::ByteResult GetExtResaleOrderLinesAllPeriods(const PlannerStatePtr& state,
                                                     std::string_view purchase_order_line_id) {
  constexpr std::string_view kFailure = "Klarte ikke laste videresalg (perioder)";
  log::Debugf("GetExtResaleOrderLinesAllPeriods(purchaseOrderLineID: %v)", purchase_order_line_id);
  if (!state->sdClient) return planner::NewByteResultErr(NoClient(), "%v", kFailure);
  return Raw(state->sdClient->GetExtResaleOrderLinesAllPeriods(purchase_order_line_id), kFailure);
}

planner::ByteResult CreateExtResaleConnection(const PlannerStatePtr& state,
                                              std::string_view sale_head_id,
                                              std::string_view sale_order_line_id,
                                              std::string_view purchase_order_line_id) {
  constexpr std::string_view kFailure = "Klarte ikke koble";
  log::Debugf(
      "CreateExtResaleConnection(saleHeadID: %v, saleOrderLineID: %v, purchaseOrderLineID: %v)",
      sale_head_id, sale_order_line_id, purchase_order_line_id);
  if (!state->sdClient) return planner::NewByteResultErr(NoClient(), "%v", kFailure);
  // The views are copied into strings that the request owns. The request is a temporary that lives
  // until Raw has returned.
  return Raw(state->sdClient->CreateExtResaleConnection(
                 {.SaleHeadID = std::string(sale_head_id),
                  .SaleOrderLineID = std::string(sale_order_line_id),
                  .PurchaseOrderLineID = std::string(purchase_order_line_id)}),
             kFailure);
}

planner::BoolResult DeleteExtResaleConnection(const PlannerStatePtr& state,
                                              std::string_view shipment_id,
                                              std::string_view sale_order_id) {
  log::Debugf("DeleteExtResaleConnection(shipmentID: %v, saleOrderID: %v)", shipment_id,
              sale_order_id);
  // The error is wrapped in Status so that both arms of the conditional have one type; a missing
  // client then takes the same path as a failed delete.
  const Status deleted =
      state->sdClient ? state->sdClient->DeleteExtResaleConnection(shipment_id, sale_order_id)
                      : Status(NoClient());
  return planner::NewBoolResultErr(deleted, "Klarte ikke fjerne kobling");
}

planner::BoolResult CreateOrUpdateResaleConnection(const PlannerStatePtr& state,
                                                   std::string_view connection) {
  log::Debugf("CreateOrUpdateResaleConnection %v", connection);
  const Result<rireroro::SDSaveShipmentConnection> read = ReadConnection(connection);
  // Returning here keeps input that is no connection from reaching Save.
  if (!read) {
    return planner::NewBoolResultErr(read.error(),
                                     "Noe gikk feil, forventa SDSaveShipmentConnection");
  }
  return planner::NewBoolResultErr(Save(state, *read), "Noe gikk feil ved lagring til server");
}

// Takes the same steps as CreateOrUpdateResaleConnection and differs in its failure texts: this
// one quotes the input, so abc gives "Uventa JSON-format 'abc'" followed by the error.
planner::BoolResult CreateOrUpdateResale(const PlannerStatePtr& state,
                                         std::string_view connection) {
  log::Debugf("CreateOrUpdateResale %v", connection);
  const Result<rireroro::SDSaveShipmentConnection> read = ReadConnection(connection);
  if (!read) return planner::NewBoolResultErr(read.error(), "Uventa JSON-format '%v'", connection);
  return planner::NewBoolResultErr(Save(state, *read), "Feil ved lagring av videresalg");
}

}  // namespace ovra::tradeviews
