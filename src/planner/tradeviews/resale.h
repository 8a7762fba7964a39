// The resale of timber bought on a purchase order: the delivery periods of an order line shaped
// for display, and the connection operations of the trade client, whose answers reach the app as
// the trade system sent them.
//
// Free functions given the state snapshot; threads may call them at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "rireroro/records/resale.h"

namespace ovra::tradeviews {

using planner::PlannerStatePtr;

struct ResaleVMPeriod {
  std::string Title;
  bool ConnectButtonEnabled = false;
  std::string AllocatedVolume;
  int64_t ConnectedVolume = 0;
  int64_t ReadyForTransportVolume = 0;
};
RECORD(ResaleVMPeriod) = {
    FIELD(Title, "title"),
    FIELD(ConnectButtonEnabled, "connectButtonEnabled"),
    FIELD(AllocatedVolume, "allocatedVolume"),
    FIELD(ConnectedVolume, "connectedVolume"),
    FIELD(ReadyForTransportVolume, "readyForTransportVolume"),
};

// One period for each delivery-schedule entry, in order.
std::vector<ResaleVMPeriod> NewResaleVMPeriod(const rireroro::SDPurchaseResaleElement& element);

planner::ByteResult GetExtResaleOrderLines(const PlannerStatePtr& state, std::string_view id);
planner::ByteResult GetExtResaleExistingConnections(const PlannerStatePtr& state,
                                                    std::string_view purchase_delivery_schedule_id);
planner::ByteResult GetExtResaleShipmentList(const PlannerStatePtr& state,
                                             std::string_view purchase_delivery_schedule_id);
planner::ByteResult GetExtResaleOrderLinesAllPeriods(const PlannerStatePtr& state,
                                                     std::string_view purchase_order_line_id);
planner::ByteResult CreateExtResaleConnection(const PlannerStatePtr& state,
                                              std::string_view sale_head_id,
                                              std::string_view sale_order_line_id,
                                              std::string_view purchase_order_line_id);
planner::BoolResult DeleteExtResaleConnection(const PlannerStatePtr& state,
                                              std::string_view shipment_id,
                                              std::string_view sale_order_id);
// Both save the connection that the JSON describes; nothing is sent for JSON that is none.
planner::BoolResult CreateOrUpdateResaleConnection(const PlannerStatePtr& state,
                                                   std::string_view connection);
planner::BoolResult CreateOrUpdateResale(const PlannerStatePtr& state, std::string_view connection);

}  // namespace ovra::tradeviews
