// The trade-system operations that the timber-order controller needs, each for an organisation
// number and an order id or head id, and the adapter that offers them over any planner client.
#pragma once

#include <memory>
#include <string_view>

#include "base/error/error.h"
#include "rireroro/records/contractor_orders.h"
#include "rireroro/records/supply_points.h"
#include "rireroro/tradeclient/answers.h"
#include "rireroro/tradeclient/planner_client.h"
#include "rireroro/tradeclient/req_parms.h"

namespace ovra::controller {

using tradeclient::OptParms;

// Implementations may be shared by threads.
class SdClient {
 public:
  virtual ~SdClient() = default;

  virtual Result<tradeclient::Fetched<rireroro::SDContractorOrderSearchResultRow>>
  GetContractorOrderWithCache(std::string_view org_num, std::string_view order_id,
                              const OptParms& parms) const = 0;
  virtual Result<tradeclient::ContractorOrderWithBody> GetContractorOrderWithHead(
      std::string_view org_num, std::string_view order_id, const OptParms& parms) const = 0;
  // Of the older interface.
  virtual Result<rireroro::SDRetroLocalLocations> GetRetroLocalLocation(
      std::string_view org_num, std::string_view order_num_or_head_id,
      const OptParms& parms) const = 0;
  virtual Result<rireroro::SDRetroSupplyPoints> GetRetroSupplyPoints(
      std::string_view org_num, std::string_view order_num_or_head_id,
      const OptParms& parms) const = 0;
};

using SdClientPtr = std::shared_ptr<const SdClient>;

// A planner client acts for the one organisation that it was made for, so the organisation
// number is not passed on. Null for a null client.
SdClientPtr SdClientOver(std::shared_ptr<const tradeclient::PlannerClient> client);

}  // namespace ovra::controller
