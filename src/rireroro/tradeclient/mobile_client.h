// The view of a trade client that the order controller and the production uploads use: one
// organisation's orders, their production and shipments, and the token. Implementations say
// whether threads may share them.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/task/context.h"
#include "rireroro/records/contractor_orders.h"
#include "rireroro/records/production.h"
#include "rireroro/records/supply_points.h"
#include "rireroro/tradeclient/answers.h"
#include "rireroro/tradeclient/planner_client.h"
#include "rireroro/tradeclient/req_parms.h"
#include "rireroro/tradeclient/token.h"

namespace ovra::tradeclient {

// In the order of the operation set; further operations join it in their place. Those that the
// planner's view also has mean the same there.
class MobileClient {
 public:
  virtual ~MobileClient() = default;

  virtual Result<ITokenPtr> CachedToken() const = 0;
  virtual std::string GetBearerSource() const = 0;
  virtual Result<Fetched<rireroro::SDContractorOrderSearchResultRow>> GetContractorOrderWithCache(
      std::string_view org_num, std::string_view order_id, const OptParms& parms) const = 0;
  virtual Result<ContractorOrderWithBody> GetContractorOrderWithHead(
      std::string_view order_id, const OptParms& parms) const = 0;
  virtual CredentialPtr GetCredential() const = 0;
  virtual std::string GetOrgNum() const = 0;
  virtual Result<Fetched<rireroro::SDPickupLocations>> GetPickupLocations(
      std::string_view order_id, const OptParms& parms) const = 0;
  virtual Result<Fetched<rireroro::SDTotalProducedMessages>> GetProducedMessages(
      std::string_view order_id, const OptParms& parms) const = 0;
  virtual Result<Fetched<rireroro::SDReportedShippedToRoadMessages>>
  GetReportedShippedToRoadMessages(std::string_view order_id, std::string_view geoposition_id,
                                   const OptParms& parms) const = 0;
  virtual Result<rireroro::SDRetroLocalLocations> GetRetroLocalLocation(
      std::string_view head_id, const OptParms& parms) const = 0;
  virtual Result<rireroro::SDRetroSupplyPoints> GetRetroSupplyPoints(
      std::string_view head_id, const OptParms& parms) const = 0;
  virtual std::string GetTemplateKey() const = 0;
  virtual Result<ITokenPtr> GetToken(bool force) const = 0;
  virtual Result<std::string> GetTokenForURL(std::string_view url) const = 0;
  virtual Result<Fetched<rireroro::SDTotalShippedToRoadMessages>> GetTotalShippedToRoadMessages(
      std::string_view order_id, std::string_view geoposition_id, const OptParms& parms) const = 0;
  virtual Result<KeyFiguresAnswer> KeyFigures(std::string_view order_id,
                                              const OptParms& parms) const = 0;
  virtual Result<rireroro::SDProducedResponse> PostProducedMessage(
      const Context& ctx, const rireroro::SDPostProducedMessage& message) const = 0;
  // The trade system's record of the reported shipment.
  virtual Result<rireroro::SDReportedShippedToRoadMessage> PostShippedToRoadMessage(
      const Context& ctx, const rireroro::SDPostShippedToRoadMessage& message) const = 0;
  virtual Status RemoveCachedToken() const = 0;
};

}  // namespace ovra::tradeclient
