// Maintenance around the planner's stored data: one-time upgrades guarded by markers in the
// key/value store, the end-report sync filters of silviculture jobs, the trade system's order ids
// on a feature that is saved, forgetting the stored credentials, and a few reads passed to the
// trade client. Failures are logged and the work goes on, unless a result says otherwise.
// Threads may call at once; Migration handles the local purchase orders one after the other.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "planner/planner/env.h"
#include "planner/planner/purchase_orders.h"
#include "planner/planner/results.h"
#include "rireroro/purchaseorder/purchase_order.h"
#include "rireroro/tradeclient/planner_client.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

// The markers, each written as 1 once its step has run.
inline constexpr char kSluttrapportFilterMarker[] = "fix_sync_filters_for_sluttrapport";
inline constexpr char kSignStatusMarker[] = "715migration";
inline constexpr char kEnvelopeIdMarker[] = "722migration";

// The local purchase-order store, which its own module hands in. An operation that is missing
// fails as the store would.
struct LocalOrders {
  std::function<Result<PurchaseOrderSlims>()> localPurchaseOrders;
  std::function<Result<purchaseorder::SDPurchaseOrder>(std::string_view head_id)>
      getPurchaseOrderFromLocal;
  // Stores the order again with save mode 1, which rebuilds its summary.
  std::function<Status(const purchaseorder::SDPurchaseOrder&)> persistPurchaseOrderLocally;
  // The e-signing envelope of the order's verified contract; an empty success for none.
  std::function<StringResult(int64_t order_num)> EnvelopeIdForOrderNum;
};

// The upgrades whose markers are not set, and on every run with an organisation number the rename
// of the purchase-order list "local_orders" to "local_orders_" and that number. A marker is written
// once its step has begun, also when the step failed part-way.
void Migration(PlannerEnv& env, const PlannerStatePtr& state, const LocalOrders& orders);

// Makes the end-report collection PREFIX + `child_feature` follow every silviculture job of the
// first job collection: one filter alternative `attribute_key` = the job's global id each.
void maintainSyncDbFiltersForActiveSkogkulturJobs(PlannerEnv& env, const PlannerStatePtr& state,
                                                  std::string_view child_feature,
                                                  std::string_view attribute_key);

// Stamps the trade system's order ids on a feature of an activated purchase order ("_headId"),
// in its values.
void setServiceAndContractorOrderIDs(PlannerEnv& env, const PlannerStatePtr& state,
                                     const LocalOrders& orders, const model::Collection& collection,
                                     pb::PBSlimFeature& feature);

// Forgets the stored login token, the trade client's cached token and every stored trade-system
// credential; each step regardless of the others.
void removeCredentials(PlannerEnv& env, const PlannerStatePtr& state);

// Drops the caching proxy's entries of the organisation's collection; answers their number.
IntResult ClearVsysCache(PlannerEnv& env, const PlannerStatePtr& state);

// The simplified EUDR polygon of a purchase order, as GeoJSON, in one request to the sync server.
Result<std::string> ProductionPlaceAsGeoJSON(PlannerEnv& env, const PlannerStatePtr& state,
                                             std::string_view head_id);

// Reads of the trade client, answered unchanged. The organisation numbers are not used.
Result<tradeclient::ContractorOrderWithBody> GetContractorOrderWithHead(
    PlannerEnv& env, const PlannerStatePtr& state, std::string_view org_num,
    std::string_view order_id, const tradeclient::OptParms& parms = std::nullopt);
Result<tradeclient::Fetched<rireroro::SDContractorOrderSearchResultRow>>
GetContractorOrderWithCache(PlannerEnv& env, const PlannerStatePtr& state, std::string_view org_num,
                            std::string_view order_id,
                            const tradeclient::OptParms& parms = std::nullopt);
Result<rireroro::SDRetroSupplyPoints> GetRetroSupplyPoints(
    PlannerEnv& env, const PlannerStatePtr& state, std::string_view org_num,
    std::string_view order_ref, const tradeclient::OptParms& parms = std::nullopt);
Result<rireroro::SDRetroLocalLocations> GetRetroLocalLocation(
    PlannerEnv& env, const PlannerStatePtr& state, std::string_view org_num,
    std::string_view order_ref, const tradeclient::OptParms& parms = std::nullopt);

syncdbs::SyncDbsPtr GetSynkDbsForTest(PlannerEnv& env, const PlannerStatePtr& state);
// Always one zero byte.
Result<std::string> PanicIssue(PlannerEnv& env, const PlannerStatePtr& state);

}  // namespace ovra::planner
