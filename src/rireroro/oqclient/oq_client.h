// The trade client of an organisation that works without the timber-trade system. It keeps the
// trade client's operations over what the library already holds: the planner's current purchase
// order, the job assignments and their attachments on the sync server, the configuration
// server's party and seller lists, the production-data service, and code books and an example
// price list built into the library. Many operations do nothing and answer empty values.
//
// The client is its own login token and the source of its key-figures table. It is made once per
// login, never changes, and holds no state of its own, so any number of threads may use it at
// once. Log lines begin with "OQCL " (those about job assignments with "PJA ").
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/tradeendpoints/credentials.h"
#include "base/cache/request_handler.h"
#include "rireroro/configcache/party_cache.h"
#include "rireroro/oqclient/from_planner.h"
#include "rireroro/productiondata/production_data.h"
#include "rireroro/records/production.h"
#include "rireroro/tradeclient/key_figures_input.h"
#include "rireroro/tradeclient/planner_client.h"
#include "rireroro/tradeclient/token.h"

namespace ovra::oqclient {

using rireroro::SDAttachmentDownload;
using rireroro::SDAttachmentInfo;
using rireroro::SDAttachmentInfos;
using rireroro::SDContractorOrder;
using rireroro::SDExtPurchaseLine;
using rireroro::SDExtPurchaseOrder;
using rireroro::SDRetroSupplyPoint;
using tradeclient::ContractorOrdersWithBody;
using tradeclient::ContractorOrderWithBody;
using tradeclient::CredentialPtr;
using tradeclient::Fetched;
using tradeclient::ITokenPtr;
using tradeclient::KeyFiguresAnswer;
using tradeclient::OptParms;
using tradeclient::WithBody;
using tradeclient::WithJson;
using tradeclient::WithRaw;
using tradeclient::WithStatus;

// The collection of job assignments, whose attachments hold the orders' documents.
inline constexpr std::string_view kJobAssignments = "OQPJobAssignment";

// What the client is made from.
struct OqClientFields {
  std::shared_ptr<cache::CacheRequestHandler> cache;
  tradeendpoints::Credential credential;
  std::shared_ptr<const FromPlanner> fromPlanner;
  std::string prefix;  // The organisation's company prefix in the registry.
  std::shared_ptr<const productiondata::ProductionFileClient> stanfordCt;
  std::shared_ptr<configcache::PartyCache> partyCache;
};

class OqClient final : public tradeclient::PlannerClient,
                       public tradeclient::IToken,
                       public tradeclient::KeyFiguresVMJSONInput,
                       public std::enable_shared_from_this<OqClient> {
 public:
  // NewOqClient() makes it. `fields.fromPlanner` is never null, and the client is held by a
  // shared_ptr, for it hands itself out as its token.
  explicit OqClient(OqClientFields fields);

  // --- Identity, role and token (client.cc).
  Result<ITokenPtr> CachedToken() const override;
  std::string GetBearerSource() const override;
  CredentialPtr GetCredential() const override;
  std::string GetEmail() const override;
  const tradeendpoints::Endpoint& GetEndpoint() const override;
  tradeendpoints::SDEnvironment GetEnv() const override;
  std::string GetOrgNum() const override;
  std::string GetPhone() const override;
  std::string GetTemplateKey() const override;
  Result<ITokenPtr> GetToken(bool force) const override;
  Result<std::string> GetTokenForURL(std::string_view url) const override;
  bool HasCachedToken() const override;
  Status RemoveCachedToken() const override;
  bool Expired() const override;
  std::string GetFullName() const override;
  std::string GetRole() const override;
  bool HasRole(std::string_view role) const override;
  bool IsAdmin() const override;
  Result<ValueMap> Payload() override;

  // --- Operations that do nothing (client.cc).
  void CloseMock() const override;
  Status MarkEverythingDeliveredToRoad(std::string_view head_id,
                                       std::string_view supply_point_id) const override;
  Result<rireroro::SDVolumeDeliveredToRoadGroups> GetVolumeDeliveredToRoadGroup(
      std::string_view head_id, std::string_view supply_point_id,
      const OptParms& parms) const override;
  Result<Fetched<rireroro::SDContractorOrderSearchResultRow>> GetContractorOrderWithCache(
      std::string_view org_num, std::string_view order_id, const OptParms& parms) const override;
  Result<ContractorOrderWithBody> GetContractorOrderWithHead(std::string_view order_id,
                                                             const OptParms& parms) const override;
  Result<rireroro::SDContractorOrderSearchResult> GetContractorOrderSearchNoCache(
      const rireroro::SDContractorOrderSearchInput& search,
      std::optional<std::string_view> mode) const override;
  Result<WithBody<rireroro::SDContractorOrderSearchResults>> GetContractorOrders(
      std::string_view service_order_id, const OptParms& parms) const override;
  WithStatus<rireroro::SDRetroRegisterVsysParties> GetRegisterBuyers(
      std::string_view org_num) const override;
  Result<rireroro::SDAssortmentBuyersList> GetBuyersPerAssortment(
      std::string_view order_id, const OptParms& parms) const override;
  Result<std::string> GetRetroCodebookAssortmentUrl() const override;
  Result<rireroro::SDRetroLocalLocations> GetRetroLocalLocation(
      std::string_view head_id, const OptParms& parms) const override;
  Status DeleteExtPurchaseOrder(std::string_view head_id) const override;
  Result<WithRaw<SDExtPurchaseOrder>> UpdateExtPurchaseOrder(
      SDExtPurchaseOrder& order) const override;
  Status SaveShipmentConnection(
      const rireroro::SDSaveShipmentConnection& connection) const override;
  Result<WithRaw<rireroro::SDPurchaseResale>> GetExtResaleOrderLines(
      std::string_view head_id) const override;
  Result<WithRaw<rireroro::SDExtResaleConnectionsResponse>> GetExtResaleExistingConnections(
      std::string_view id) const override;
  Result<WithRaw<rireroro::SDFFindSaleOrdersForPurchaseResaleResponse>> GetExtResaleShipmentList(
      std::string_view id) const override;
  Result<WithRaw<rireroro::SDExtOrderLinesForResaleResponse>> GetExtResaleOrderLinesAllPeriods(
      std::string_view id) const override;
  Result<WithRaw<rireroro::SDExtResaleCreateConnectionResponse>> CreateExtResaleConnection(
      const rireroro::SDExtResaleCreateConnection& connection) const override;
  Status DeleteExtResaleConnection(std::string_view shipment_id,
                                   std::string_view sale_order_id) const override;
  Result<Fetched<rireroro::SDTotalProducedMessages>> GetProducedMessages(
      std::string_view order_id, const OptParms& parms) const override;
  // The organisation's departments: none.
  std::optional<std::vector<rireroro::SDRegisterDepartmentRetro>> GetRetroPartyDepartments(
      std::string_view org_num) const;

  // --- Purchase orders, supply points, lines and service orders (purchase_orders.cc).
  Result<WithRaw<SDExtPurchaseOrder>> CreateExtPurchaseOrder(
      SDExtPurchaseOrder& order) const override;
  Result<WithRaw<SDExtPurchaseOrder>> GetExtPurchaseOrder(std::string_view head_id,
                                                          const OptParms& parms) const override;
  Result<WithRaw<SDExtPurchaseOrder>> ActivateExtPurchaseOrder(
      const SDExtPurchaseOrder* order) const override;
  Result<rireroro::SDRetroSupplyPoints> GetRetroSupplyPoints(std::string_view head_id,
                                                             const OptParms& parms) const override;
  Result<SDRetroSupplyPoint> CreateSupplyPoint(std::string_view head_id,
                                               const SDRetroSupplyPoint& point) const override;
  Result<SDRetroSupplyPoint> UpdateSupplyPoint(const SDRetroSupplyPoint& point) const override;
  Status DeleteSupplyPoint(std::string_view head_id, std::string_view group_id) const override;
  Result<WithRaw<SDExtPurchaseLine>> PersistExtPurchaseLine(SDExtPurchaseLine& line) const override;
  Status DeleteExtOrderLine(std::string_view head_id, std::string_view line_id) const override;
  Result<rireroro::SDServiceOrder> CreateServiceOrder(std::string_view head_id) const override;
  Result<WithBody<rireroro::SDServiceOrder>> GetServiceOrderForHeadID(
      std::string_view head_id, const OptParms& parms) const override;
  Result<rireroro::SDServiceOrder> ActivateServiceOrder(
      const rireroro::SDServiceOrder& order) const override;
  Result<std::optional<std::string>> GetServiceOrderIdForHeadID(
      std::string_view head_id, const OptParms& parms) const override;
  Result<model::OrderNumBundle> OrderNumBundleByHeadID(std::string_view head_id,
                                                       const OptParms& parms) const override;
  Result<model::OrderNumBundle> OrderNumBundleByServiceOrderID(
      std::string_view service_order_id, const OptParms& parms) const override;
  Result<rireroro::SDSoAndHeadId> ServiceOrderIdAndHeadIdForOrderId(
      std::string_view order_id, const OptParms& parms) const override;
  // One row per purchase order among the organisation's job assignments.
  Result<rireroro::PGetVPurchaseHeadGridByParamResult> GetPurchaseHeadGridByParam(
      const rireroro::PGetVPurchaseHeadGridByParamQuery& query,
      std::optional<std::string_view> mode) const override;

  // --- Contractor orders and production (contractor_orders.cc).
  Result<std::optional<SDContractorOrder>> HandleContractorOrder(
      const SDContractorOrder& order) const override;
  Result<ContractorOrdersWithBody> GetContractorOrdersForHeadID(
      std::string_view head_id, const OptParms& parms) const override;
  Result<Fetched<rireroro::SDContractResult>> GetOrder(std::string_view order_id,
                                                       const OptParms& parms) const override;
  Result<KeyFiguresAnswer> KeyFigures(std::string_view order_id,
                                      const OptParms& parms) const override;
  Result<std::string> KeyFiguresVMJSON(std::string_view order_id, bool include_produced,
                                       const OptParms& parms) const override;
  Result<rireroro::SDReportedShippedToRoadMessage> AddShippedToRoadMessage(
      std::string_view order_id, const rireroro::SDPostShippedToRoadMessage& message,
      const OptParms& parms = {}) const;
  Result<rireroro::SDTotalShippedToRoadMessages> GetTotalShippedToRoadMessages(
      std::string_view order_id, std::string_view geoposition_id, const OptParms& parms = {}) const;
  Status SetDeliveredToRoad(std::string_view order_id, bool value,
                            const OptParms& parms = {}) const;

  // --- Attachments (attachments.cc). The files of an order are those of the job-assignment
  // collection under the order's id, synced with the bucket jobAssignmentsBucket().
  Result<WithBody<SDAttachmentInfos>> AttachmentsForContractorOrderID(
      std::string_view order_id, const OptParms& parms) const override;
  Status UploadAttachment(const rireroro::SDAttachmentUpload& upload) const override;
  Result<SDAttachmentDownload> DownloadAttachment(std::string_view order_id,
                                                  std::string_view file_id,
                                                  const OptParms& parms) const override;
  Status DeleteAttachment(std::string_view file_id) const override;
  // Every file of the order whose name begins with the prefix in any case, stopping at the first
  // failure. An empty prefix is an error.
  Status DeleteAttachmentsWithPrefix(std::string_view order_id,
                                     std::string_view prefix) const override;
  Result<std::optional<SDAttachmentInfo>> NewestAttachmentMatching(
      std::string_view order_id, const rireroro::AttachmentQuery& query,
      const OptParms& parms) const override;
  std::string jobAssignmentsBucket() const;

  // --- Parties, code books and price lists (parties.cc).
  Result<rireroro::RetroPartyResultSet> GetRetroParty(std::string_view org_num,
                                                      std::string_view name,
                                                      std::string_view role) const override;
  Result<rireroro::SDMergedParty> RegisterParty(std::string_view org_num, std::string_view role,
                                                const OptParms& parms) const override;
  Result<rireroro::SDRegisterPartyRetro> RegisterPartyRetro(std::string_view org_num,
                                                            const OptParms& parms = {}) const;
  WithStatus<rireroro::SDRetroRegisterVsysParties> GetVsysSellerList(
      std::string_view org_num) const override;
  Result<rireroro::SDRegisterSearchPartyResultList> SearchParties(
      std::string_view text, std::string_view role) const override;
  Result<rireroro::RetroCodebookAssortment> GetRetroCodebookAssortment() const override;
  Result<WithJson<std::shared_ptr<const rireroro::SDCodeBook>>> GetCodeBookJson() const override;
  Result<WithJson<std::shared_ptr<const rireroro::SDCodebookTransport>>> GetCodebookTransport()
      const override;
  Result<WithJson<std::vector<rireroro::SDIntKV>>> GetMeasurementMethods() const override;
  Result<WithJson<std::vector<rireroro::SDIntKV>>> GetMeasuringPoints() const override;
  Result<rireroro::SDRetroPriceListResults> GetRetroPriceLists(
      const rireroro::PriceListQuery& query) const override;
  Result<WithJson<rireroro::SDPriceListDetails>> GetPriceListDetails(
      const rireroro::PriceListDetailsQuery& query, const OptParms& parms) const override;

 private:
  std::optional<purchaseorder::SDPurchaseOrder> currentOrder() const;
  // The sync registry, or an error that says there is none.
  Result<syncdbs::SyncDbsPtr> syncDbs() const;
  const Clock& clock() const;
  std::string getPartyName(std::string_view org_num) const;
  Status removeJobAssignmentIfOrgNumChanged(const syncdbs::SyncDbs& dbs, std::string_view head_id,
                                            const SDContractorOrder& order,
                                            std::string_view job_type) const;
  Status syncAttachments(std::string_view global_id) const;
  Status deleteAttachment(std::string_view global_id, std::string_view file_id) const;

  const std::shared_ptr<cache::CacheRequestHandler> cache_;
  const std::shared_ptr<const tradeendpoints::Credential> credential_;
  const std::shared_ptr<const FromPlanner> fromPlanner_;
  const std::string prefix_;
  const std::shared_ptr<const productiondata::ProductionFileClient> stanfordCt_;
  const std::shared_ptr<configcache::PartyCache> partyCache_;
  const tradeendpoints::Endpoint endpoint_;
};

// Builds the client of an organisation that the company registry knows; the production-data
// client is the production service's when the planner's environment is empty, else the test
// service's. An organisation without a company prefix gets no client.
Result<std::shared_ptr<OqClient>> NewOqClient(std::shared_ptr<cache::CacheRequestHandler> cache,
                                              std::string username, std::string password,
                                              std::string org_num,
                                              std::shared_ptr<const FromPlanner> from_planner,
                                              std::string config_server_url);

}  // namespace ovra::oqclient
