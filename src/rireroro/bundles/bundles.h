// Order-number bundles: the ids and names under which the trade system knows one timber order
// (purchase head, service order, the harvesting and the forwarding contractor order with their
// work teams, forest owner and municipality), gathered from any one of a service-order id, a
// purchase-order number or a purchase-head id.
//
// Free functions over a Client; any thread may call them. They keep nothing: every read goes
// through the request core with the caller's parameters.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "model/records/order_num_bundle.h"
#include "rireroro/client/client.h"

namespace ovra::rireroro {

// One of the two must be set; the service order wins when both are.
struct OrderNumBundleQuery {
  std::string ServiceOrderId;
  std::string PurchaseOrderNum;
};

Result<model::OrderNumBundle> OrderNumBundle(const Client& client, const OrderNumBundleQuery& query,
                                             const OptParms& parms = {});
Result<model::OrderNumBundle> OrderNumBundleByServiceOrderID(const Client& client,
                                                             std::string_view service_order_id,
                                                             const OptParms& parms = {});
Result<model::OrderNumBundle> OrderNumBundleByOrderNum(const Client& client,
                                                       std::string_view purchase_order_num);
// An EmptyResult when the head has no service order.
Result<model::OrderNumBundle> OrderNumBundleByHeadID(const Client& client, std::string_view head_id,
                                                     const OptParms& parms = {});

// Fills in the summary's municipality, from the purchase head, and marks its source version.
Status AddPurchaseHeadMetadata(const Client& client, model::OrderNumBundle* bundle,
                               const OptParms& parms = {});

}  // namespace ovra::rireroro
