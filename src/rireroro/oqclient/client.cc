// Construction, identity, token and the operations that do nothing.
#include <utility>

#include "auth/session/auth.h"
#include "auth/user/user.h"
#include "base/log/log.h"
#include "base/text/unicode.h"
#include "org/companies/registry.h"
#include "rireroro/oqclient/json_log.h"
#include "rireroro/oqclient/oq_client.h"

namespace ovra::oqclient {
namespace {

// These two are the answers of GetRole, and HasRole compares against them without regard to case.
constexpr char kPlanner[] = "planner";
constexpr char kContractor[] = "contractor";

// The endpoint by which the rest of the library knows the organisation; empty when the registry
// has no company for it.
tradeendpoints::Endpoint EndpointFor(std::string_view org_num, std::string env) {
  const companies::Company* company = companies::ByOrgNum(org_num);
  // An empty number or one that the registry lacks gives an endpoint with an empty OrgNum, which
  // is the mark GetEndpoint tests for. The company pointer is read only after this check.
  if (org_num.empty() || company == nullptr) return {};
  return {.EndpointURL = "https://" + company->orgnum(),
          .ClientName = company->name(),
          .OrgNum = std::string(org_num),
          .AppEnvironment = std::move(env),
          .Type = 1};
}

}  // namespace

// The fields are moved into the members, and endpoint_ is then worked out from prefix_ and
// fromPlanner_. Members are initialised in the order of their declaration, so both must stay
// declared before endpoint_. The planner is dereferenced here, so it must not be null; NewOqClient
// checks that first.
OqClient::OqClient(OqClientFields fields)
    : cache_(std::move(fields.cache)),
      credential_(std::make_shared<const tradeendpoints::Credential>(std::move(fields.credential))),
      fromPlanner_(std::move(fields.fromPlanner)),
      prefix_(std::move(fields.prefix)),
      stanfordCt_(std::move(fields.stanfordCt)),
      partyCache_(std::move(fields.partyCache)),
      endpoint_(EndpointFor(companies::OrgNumForPrefix(prefix_), fromPlanner_->GetEnv())) {}

// Builds the client in steps that can each stop it: a planner is required, the production data
// client must open, and the organisation must have a prefix. The result is shared, since GetToken
// hands out a pointer to the same object.
Result<std::shared_ptr<OqClient>> NewOqClient(std::shared_ptr<cache::CacheRequestHandler> cache,
                                              std::string username, std::string password,
                                              std::string org_num,
                                              std::shared_ptr<const FromPlanner> from_planner,
                                              std::string config_server_url) {
  // Checked before anything else because the next line and the constructor both dereference the
  // planner.
  if (!from_planner) return Errorf("the own trade client needs the planner");
  const std::string env = from_planner->GetEnv();
  ASSIGN_OR_RETURN(auto production, productiondata::NewCachedClient(env, cache, org_num));
  auto parties = std::make_shared<configcache::PartyCache>(std::move(config_server_url), cache);
  std::string prefix = companies::PrefixForOrgNum(org_num);
  // The prefix is what the client keeps of its identity: GetOrgNum and the endpoint are derived
  // from it, and the names of the job assignment collections begin with it.
  if (prefix.empty()) return Errorf("config error (prefix missing) for %v", org_num);
  // The moves wait until this point because the cache and the organisation number are still needed
  // above, the number also for the error text. make_shared is what makes weak_from_this work in
  // GetToken.
  return std::make_shared<OqClient>(
      OqClientFields{.cache = std::move(cache),
                     .credential = {std::move(username), std::move(password), std::move(org_num)},
                     .fromPlanner = std::move(from_planner),
                     .prefix = std::move(prefix),
                     .stanfordCt = std::move(production),
                     .partyCache = std::move(parties)});
}

// --- Identity, role and token.

std::string OqClient::GetOrgNum() const { return companies::OrgNumForPrefix(prefix_); }

tradeendpoints::SDEnvironment OqClient::GetEnv() const {
  // Read from the planner at each call, while the endpoint keeps the environment that held when
  // the client was built.
  return tradeendpoints::SDEnvironment(fromPlanner_->GetEnv());
}

// Asks the planner's login for the user and falls back to the credential's user name when there is
// no login or the lookup fails. A user who is found but has an empty address gives the empty
// string, without the fallback.
std::string OqClient::GetEmail() const {
  const std::shared_ptr<auth::Auth> auth = fromPlanner_->GetAuth();
  // A missing login is turned into a failed result of the same type, so one branch below logs and
  // handles both cases.
  const Result<pb::PBUser> me =
      auth ? auth::GetMe(*auth) : Result<pb::PBUser>(Errorf("no authentication"));
  if (!me) {
    log::Errorf("Unable to get me %v", me.error());
    return credential_->Username;
  }
  return me->email();
}

// No user lookup is made here: the name and the phone are both answered with the user name of the
// credential.
std::string OqClient::GetFullName() const { return credential_->Username; }
std::string OqClient::GetPhone() const { return credential_->Username; }

std::string OqClient::GetRole() const {
  // Decided by the organisation number given at construction, not by the user: a forest owner's
  // organisation plans, and every other one counts as a contractor.
  return companies::IsForestOwner(credential_->OrgNum) ? kPlanner : kContractor;
}

// Compared without regard to case, so "Planner" and "planner" both match.
bool OqClient::HasRole(std::string_view role) const { return text::EqualFold(role, GetRole()); }
bool OqClient::IsAdmin() const { return false; }
// The bearer is the fixed password of a const credential, so there is no lifetime to run out.
bool OqClient::Expired() const { return false; }

Result<ValueMap> OqClient::Payload() {
  return ValueMap{{"role", Value("Entreprenør")}, {"email", Value(credential_->Username)}};
}

// The client's login is the bearer of every request it makes.
Result<std::string> OqClient::GetTokenForURL(std::string_view /*url*/) const {
  // The address is ignored: the same password answers for every one, with no request made and no
  // way to fail.
  return credential_->Password;
}

// The client holds nothing that a token could change, so it hands itself out.
Result<ITokenPtr> OqClient::GetToken(bool /*force*/) const {
  // The lock succeeds only while a shared_ptr owns the client. One built on the stack, or asked
  // from within its own constructor, gets the error below.
  const std::shared_ptr<const OqClient> self = weak_from_this().lock();
  if (!self) return Errorf("the own trade client is not shared");
  // The token interface is handed out as non-const while this method is const, hence the cast. It
  // shares ownership, so a holder of the token keeps the whole client alive.
  return std::const_pointer_cast<OqClient>(self);
}
// No token is stored apart from the client itself, so this takes the same path as GetToken, and
// RemoveCachedToken has nothing to drop.
Result<ITokenPtr> OqClient::CachedToken() const { return GetToken(false); }
bool OqClient::HasCachedToken() const { return false; }
Status OqClient::RemoveCachedToken() const { return {}; }
std::string OqClient::GetTemplateKey() const { return ""; }
std::string OqClient::GetBearerSource() const { return "oq"; }
CredentialPtr OqClient::GetCredential() const { return credential_; }

// Returns the endpoint made at construction, by a reference that lasts as long as the client. An
// unknown organisation is logged at each call, and the empty endpoint is still returned, so a
// caller that needs one must look at its OrgNum.
const tradeendpoints::Endpoint& OqClient::GetEndpoint() const {
  if (endpoint_.OrgNum.empty()) {
    log::Errorf("OqClient.GetEndpoint: unable to create endpoint for unknown orgNum %v",
                GetOrgNum());
  }
  return endpoint_;
}

// --- Operations that do nothing.

void OqClient::CloseMock() const { log::Debug("OQCL CloseMock"); }

Status OqClient::MarkEverythingDeliveredToRoad(std::string_view /*head_id*/,
                                               std::string_view /*supply_point_id*/) const {
  // Reports success without storing anything, so a caller cannot tell from the status that nothing
  // was marked.
  return {};
}

Result<rireroro::SDVolumeDeliveredToRoadGroups> OqClient::GetVolumeDeliveredToRoadGroup(
    std::string_view /*head_id*/, std::string_view /*supply_point_id*/,
    const OptParms& /*parms*/) const {
  return rireroro::SDVolumeDeliveredToRoadGroups{};
}

Result<Fetched<rireroro::SDContractorOrderSearchResultRow>> OqClient::GetContractorOrderWithCache(
    std::string_view /*org_num*/, std::string_view order_id, const OptParms& /*parms*/) const {
  log::Debugf("OQCL GetContractorOrderWithCache %v", order_id);
  // A default-constructed answer and no error: callers see a success that holds no order, and must
  // not read it as a failed lookup.
  return Fetched<rireroro::SDContractorOrderSearchResultRow>{};
}

Result<ContractorOrderWithBody> OqClient::GetContractorOrderWithHead(
    std::string_view order_id, const OptParms& /*parms*/) const {
  log::Debugf("OQCL GetContractorOrderWithHead %v", order_id);
  return ContractorOrderWithBody{};
}

Result<rireroro::SDContractorOrderSearchResult> OqClient::GetContractorOrderSearchNoCache(
    const rireroro::SDContractorOrderSearchInput& /*search*/,
    std::optional<std::string_view> /*mode*/) const {
  // The search's texts may name people, so the line goes without them.
  log::Debug("OQCL GetContractorOrderSearchNoCache");
  return rireroro::SDContractorOrderSearchResult{};
}

Result<WithBody<rireroro::SDContractorOrderSearchResults>> OqClient::GetContractorOrders(
    std::string_view service_order_id, const OptParms& /*parms*/) const {
  log::Debugf("OQCL GetContractorOrders %v", service_order_id);
  return WithBody<rireroro::SDContractorOrderSearchResults>{};
}

WithStatus<rireroro::SDRetroRegisterVsysParties> OqClient::GetRegisterBuyers(
    std::string_view org_num) const {
  log::Debugf("OQCL GetRegisterBuyers %v", org_num);
  return {};
}

Result<rireroro::SDAssortmentBuyersList> OqClient::GetBuyersPerAssortment(
    std::string_view order_id, const OptParms& /*parms*/) const {
  log::Debugf("OQCL GetBuyersPerAssortment %v", order_id);
  return rireroro::SDAssortmentBuyersList{};
}

Result<std::string> OqClient::GetRetroCodebookAssortmentUrl() const { return std::string(); }

Result<rireroro::SDRetroLocalLocations> OqClient::GetRetroLocalLocation(
    std::string_view head_id, const OptParms& /*parms*/) const {
  log::Debugf("OQCL GetRetroLocalLocation %v", head_id);
  return rireroro::SDRetroLocalLocations{};
}

Status OqClient::DeleteExtPurchaseOrder(std::string_view /*head_id*/) const { return {}; }

Result<WithRaw<SDExtPurchaseOrder>> OqClient::UpdateExtPurchaseOrder(
    SDExtPurchaseOrder& order) const {
  log::Debug("OQCL UpdateExtPurchaseOrder");
  // Echoes a copy of the order as if it had been accepted. The caller's own object is left
  // unchanged though it comes by non-const reference, and the raw part of the answer keeps its
  // default.
  return WithRaw<SDExtPurchaseOrder>{.value = order};
}

Status OqClient::SaveShipmentConnection(
    const rireroro::SDSaveShipmentConnection& connection) const {
  DumpJSON("OQCL SaveShipmentConnection", connection);
  return {};
}

Result<WithRaw<rireroro::SDPurchaseResale>> OqClient::GetExtResaleOrderLines(
    std::string_view head_id) const {
  log::Debugf("OQCL GetExtResaleOrderLines %v", head_id);
  return WithRaw<rireroro::SDPurchaseResale>{};
}

Result<WithRaw<rireroro::SDExtResaleConnectionsResponse>> OqClient::GetExtResaleExistingConnections(
    std::string_view /*id*/) const {
  return WithRaw<rireroro::SDExtResaleConnectionsResponse>{};
}

Result<WithRaw<rireroro::SDFFindSaleOrdersForPurchaseResaleResponse>>
OqClient::GetExtResaleShipmentList(std::string_view /*id*/) const {
  return WithRaw<rireroro::SDFFindSaleOrdersForPurchaseResaleResponse>{};
}

Result<WithRaw<rireroro::SDExtOrderLinesForResaleResponse>>
OqClient::GetExtResaleOrderLinesAllPeriods(std::string_view /*id*/) const {
  return WithRaw<rireroro::SDExtOrderLinesForResaleResponse>{};
}

Result<WithRaw<rireroro::SDExtResaleCreateConnectionResponse>> OqClient::CreateExtResaleConnection(
    const rireroro::SDExtResaleCreateConnection& /*connection*/) const {
  return WithRaw<rireroro::SDExtResaleCreateConnectionResponse>{};
}

Status OqClient::DeleteExtResaleConnection(std::string_view /*shipment_id*/,
                                           std::string_view /*sale_order_id*/) const {
  return {};
}

Result<Fetched<rireroro::SDTotalProducedMessages>> OqClient::GetProducedMessages(
    std::string_view order_id, const OptParms& /*parms*/) const {
  log::Debugf("OQCL GetProducedMessages %v", order_id);
  return Fetched<rireroro::SDTotalProducedMessages>{};
}

std::optional<std::vector<rireroro::SDRegisterDepartmentRetro>> OqClient::GetRetroPartyDepartments(
    std::string_view /*org_num*/) const {
  // No value at all, which a caller can tell apart from a list that is there but empty.
  return std::nullopt;
}

// --- What the operations share.

std::optional<purchaseorder::SDPurchaseOrder> OqClient::currentOrder() const {
  // Asked of the planner anew at each call, so two calls within one operation could give different
  // orders. An operation should take it once and work from that copy, as HandleContractorOrder
  // does.
  return fromPlanner_->GetCurrentPurchaseOrder();
}

Result<syncdbs::SyncDbsPtr> OqClient::syncDbs() const {
  syncdbs::SyncDbsPtr dbs = fromPlanner_->GetSyncDbs();
  // A null pointer becomes an error here, so callers that get past ASSIGN_OR_RETURN can
  // dereference the databases without a check of their own.
  if (!dbs) return Errorf("no sync databases");
  return dbs;
}

const Clock& OqClient::clock() const {
  const syncdbs::SyncDbsPtr dbs = fromPlanner_->GetSyncDbs();
  // Missing databases are no error here, unlike in syncDbs: the time then comes from the system
  // clock.
  return dbs ? dbs->clock() : SystemClock();
}

}  // namespace ovra::oqclient
