// The positions that harvesting contractors share with the planner, on the map of a purchase
// order. They are the features of the collection of the app feature "ContractorPoints", each
// tagged with its service order. When the organisation has the sharing switched on, the order's
// map gets a layer of its service order's positions, the positions of that service order are
// synced, and the feature server's answers for the collection keep only the positions that are
// fresh and shared.
//
// Free functions over the planner's env and a state snapshot; threads may call them at once. The
// rewriter may be shared by threads.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/oqtime/time.h"
#include "base/value/value.h"
#include "model/agsfeature/feature.h"
#include "org/orgconfig/client.h"
#include "planner/planner/env.h"
#include "schema/messages/messages.h"
#include "store/ags/rewriters.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {

inline constexpr char kContractorPositionAlias[] = "Entreprenørposisjon";
// A position is shown for this long after its "_modified_Date".
inline constexpr Duration kContractorPositionFreshFor = std::chrono::minutes(15);

// Appends the layer of the service order's positions to `map` (which may be null) when the
// sharing is on. It never fails: what goes wrong is logged, and leaves the map without the layer,
// but for a failed sync filter, which still adds it.
void considerAddingContractorPositionLayer(PlannerEnv& env, const PlannerStatePtr& state,
                                           pb::PBMapViewModel* map, std::string_view head_id);

// The "_serviceOrderId" of the order's stored feature, else the trade client's answer; empty when
// the trade client knows none.
Result<std::string> contractorPositionServiceOrderIDForHeadID(const PlannerStatePtr& state,
                                                              std::string_view head_id);

// Adds the service order's filter to the collection's database, syncing its features first.
Status ensureContractorPositionSyncFilter(const PlannerStatePtr& state, std::string_view collection,
                                          std::string_view service_order_id);

// Shared with the planner, of no hidden type, and dated within the freshness limit before `now`.
bool contractorPositionVisibleForPlanner(const model::PointFeature* feature, Time now);
// 1, 1.0, true, or the texts "1" and "true" in any case.
bool contractorPositionAttributeTruthy(const Value* value);

// Filters the feature server's query answers of the position collection. It holds the
// configuration of the organisation it was made for, and the sync databases for their clock.
class ContractorPositionRewriter final : public ags::FeatureServerResponseRewriter {
 public:
  ContractorPositionRewriter(orgconfig::ConfigPtr config, syncdbs::SyncDbsPtr dbs);

  // The key is the collection's name.
  std::optional<std::string> ShouldRewriteQueryResponse(
      const http::Request& request) const override;
  void RewriteResponseForRequest(model::PointQueryResult& result,
                                 std::string_view collection) const override;

 private:
  const orgconfig::ConfigPtr config_;
  const syncdbs::SyncDbsPtr dbs_;
};

// The name under which the rewriter is one of the feature server's further rewriters.
inline constexpr char kContractorPositionRewriterName[] = "contractor positions";

// Gives the state's feature server the rewriter of the state's organisation, in place of one an
// earlier set-up gave it; without a configuration it removes that one. The job layer's rewriter
// stays the first the server asks.
void InstallContractorPositionRewriter(PlannerEnv& env, const PlannerStatePtr& state);

}  // namespace ovra::planner
