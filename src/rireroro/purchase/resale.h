// Resale in the trade system's older interface: the purchase lines that can be sold on, the sales
// orders and their lines to connect them to, the connections that exist, making and deleting
// them, one sales order, and the shipment requests of the older purchase and shipment paths.
//
// Free functions over a Client; any thread may call them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/value/value.h"
#include "rireroro/client/client.h"
#include "rireroro/purchase/purchase_orders.h"
#include "rireroro/records/resale.h"
#include "rireroro/records/resale_connections.h"

namespace ovra::rireroro {

Result<WithRaw<SDPurchaseResale>> GetExtResaleOrderLines(const Client& client,
                                                         std::string_view head_id);
Result<WithRaw<SDFFindSaleOrdersForPurchaseResaleResponse>> GetExtResaleShipmentList(
    const Client& client, std::string_view id);
Result<WithRaw<SDExtOrderLinesForResaleResponse>> GetExtResaleOrderLinesAllPeriods(
    const Client& client, std::string_view id);
Result<WithRaw<SDExtResaleConnectionsResponse>> GetExtResaleExistingConnections(
    const Client& client, std::string_view id);
Result<WithRaw<SDExtResaleCreateConnectionResponse>> CreateExtResaleConnection(
    const Client& client, const SDExtResaleCreateConnection& connection);
Result<WithRaw<std::optional<std::string>>> CreateExtResalePeriodConnection(
    const Client& client, const SDExtResaleCreatePeriodConnection& connection);
Status DeleteExtResaleConnection(const Client& client, std::string_view shipment_id,
                                 std::string_view sale_order_id);
Result<WithRaw<SDExtSalesOrder>> GetExtSalesOrder(const Client& client,
                                                  std::string_view sale_order_id);

// The purchase lines open for resale; an empty list, never an absent one.
Result<WithRaw<SDPurchaseResale>> GetResale(const Client& client, std::string_view head_id);
Result<WithRaw<SDFFindSaleOrdersForPurchaseResaleResponse>>
GetShipmentsByPurchaseOrderDeliveryScheduleId(const Client& client,
                                              std::string_view delivery_schedule_id);
Result<WithRaw<SDFFindSaleOrdersForPurchaseResaleResponse>> FindOrderLinesForResale(
    const Client& client, const SDFindSaleOrderLinesForPurchaseResaleRequest& request);
// Only an answer 200 counts, whatever its body.
Status SaveShipmentConnection(const Client& client, const SDSaveShipmentConnection& connection);

}  // namespace ovra::rireroro
