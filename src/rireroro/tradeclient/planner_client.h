// The planner's view of a trade client: the trade system's own for an organisation that has it,
// else the library's client that keeps the same records on the sync server. Implementations take
// the shared operations from both interfaces, and say whether threads may share them (the trade
// system's client may be shared).
//
// "Parameters" are the optional request parameters of req_parms.h; with none, a read is made
// web first, falling back to the proxy's copy.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "auth/tradeendpoints/credentials.h"
#include "auth/tradeendpoints/environment.h"
#include "base/error/error.h"
#include "model/records/order_num_bundle.h"
#include "rireroro/records/contractor_orders.h"
#include "rireroro/records/supply_points.h"
#include "rireroro/tradeclient/answers.h"
#include "rireroro/tradeclient/req_parms.h"
#include "rireroro/tradeclient/token.h"

namespace ovra::tradeclient {

// A copy of the client's login; changing it changes nothing in the client.
using CredentialPtr = std::shared_ptr<const tradeendpoints::MigrationCredentials>;

// In the order of the operation set; further operations join it in their place.
class PlannerClient {
 public:
  virtual ~PlannerClient() = default;

  // The stored token, expired or not; null when none is stored.
  virtual Result<ITokenPtr> CachedToken() const = 0;
  // The trade system's answer: the point with its group and position ids.
  virtual Result<rireroro::SDRetroSupplyPoint> CreateSupplyPoint(
      std::string_view head_id, const rireroro::SDRetroSupplyPoint& point) const = 0;
  virtual Status DeleteSupplyPoint(std::string_view head_id, std::string_view group_id) const = 0;
  // The name by which requests say whose bearer they carry.
  virtual std::string GetBearerSource() const = 0;
  // The search row of one contractor order and the time it was fetched. The first argument is
  // not used.
  virtual Result<Fetched<rireroro::SDContractorOrderSearchResultRow>> GetContractorOrderWithCache(
      std::string_view org_num, std::string_view order_id, const OptParms& parms) const = 0;
  // A contractor order with its head. A 403 is ErrContractorOrderForbidden.
  virtual Result<ContractorOrderWithBody> GetContractorOrderWithHead(
      std::string_view order_id, const OptParms& parms) const = 0;
  virtual Result<ContractorOrdersWithBody> GetContractorOrdersForHeadID(
      std::string_view head_id, const OptParms& parms) const = 0;
  virtual CredentialPtr GetCredential() const = 0;
  // The credential's user name.
  virtual std::string GetEmail() const = 0;
  virtual tradeendpoints::SDEnvironment GetEnv() const = 0;
  virtual std::string GetOrgNum() const = 0;
  // The user's phone as the token has it; else the credential's user name.
  virtual std::string GetPhone() const = 0;
  virtual Result<rireroro::SDRetroLocalLocations> GetRetroLocalLocation(
      std::string_view head_id, const OptParms& parms) const = 0;
  virtual Result<rireroro::SDRetroSupplyPoints> GetRetroSupplyPoints(
      std::string_view head_id, const OptParms& parms) const = 0;
  // The name under which templates find the token.
  virtual std::string GetTemplateKey() const = 0;
  // The current token, or a new one from a login when `force`, when none is stored or when it has
  // expired.
  virtual Result<ITokenPtr> GetToken(bool force) const = 0;
  // The bearer for a request to `url`.
  virtual Result<std::string> GetTokenForURL(std::string_view url) const = 0;
  virtual bool HasCachedToken() const = 0;
  virtual Result<KeyFiguresAnswer> KeyFigures(std::string_view order_id,
                                              const OptParms& parms) const = 0;
  virtual Result<model::OrderNumBundle> OrderNumBundleByHeadID(std::string_view head_id,
                                                               const OptParms& parms) const = 0;
  virtual Status RemoveCachedToken() const = 0;
  // Needs the point's group id.
  virtual Result<rireroro::SDRetroSupplyPoint> UpdateSupplyPoint(
      const rireroro::SDRetroSupplyPoint& point) const = 0;
};

}  // namespace ovra::tradeclient
