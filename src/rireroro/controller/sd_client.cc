/*
 * Lets the controller use a planner client through the SdClient interface. Each call goes straight
 * to the wrapped client, and its result or error comes back unchanged. The adapter holds no state
 * besides its share in the client, which it keeps alive for as long as it exists itself.
 */
#include "rireroro/controller/sd_client.h"

#include <utility>

namespace ovra::controller {
namespace {

class PlannerSdClient final : public SdClient {
 public:
  explicit PlannerSdClient(std::shared_ptr<const tradeclient::PlannerClient> client)
      : client_(std::move(client)) {}

  Result<tradeclient::Fetched<rireroro::SDContractorOrderSearchResultRow>>
  GetContractorOrderWithCache(std::string_view org_num, std::string_view order_id,
                              const OptParms& parms) const override {
    // Unlike the other three calls, this one does hand the organisation number to the client.
    return client_->GetContractorOrderWithCache(org_num, order_id, parms);
  }
  Result<tradeclient::ContractorOrderWithBody> GetContractorOrderWithHead(
      std::string_view /*org_num*/, std::string_view order_id,
      const OptParms& parms) const override {
    return client_->GetContractorOrderWithHead(order_id, parms);
  }
  Result<rireroro::SDRetroLocalLocations> GetRetroLocalLocation(
      std::string_view /*org_num*/, std::string_view head_id,
      const OptParms& parms) const override {
    return client_->GetRetroLocalLocation(head_id, parms);
  }
  Result<rireroro::SDRetroSupplyPoints> GetRetroSupplyPoints(std::string_view /*org_num*/,
                                                             std::string_view head_id,
                                                             const OptParms& parms) const override {
    return client_->GetRetroSupplyPoints(head_id, parms);
  }

 private:
  const std::shared_ptr<const tradeclient::PlannerClient> client_;
};

}  // namespace

SdClientPtr SdClientOver(std::shared_ptr<const tradeclient::PlannerClient> client) {
  // Keeps a null client visible as a null SdClientPtr, which the controller's order lookups test
  // for before calling. A wrapper around null would pass that test and fail on the first call.
  if (!client) return nullptr;
  return std::make_shared<PlannerSdClient>(std::move(client));
}

}  // namespace ovra::controller
