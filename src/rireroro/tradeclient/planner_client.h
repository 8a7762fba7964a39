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
#include "auth/tradeendpoints/endpoints.h"
#include "auth/tradeendpoints/environment.h"
#include "base/error/error.h"
#include "model/records/order_num_bundle.h"
#include "rireroro/records/assortment_buyers.h"
#include "rireroro/records/attachments.h"
#include "rireroro/records/codebook.h"
#include "rireroro/records/codebook_entries.h"
#include "rireroro/records/contractor_orders.h"
#include "rireroro/records/order_search.h"
#include "rireroro/records/parties.h"
#include "rireroro/records/price_lists.h"
#include "rireroro/records/purchase_head_grid.h"
#include "rireroro/records/purchase_orders.h"
#include "rireroro/records/registers.h"
#include "rireroro/records/resale.h"
#include "rireroro/records/resale_connections.h"
#include "rireroro/records/service_orders.h"
#include "rireroro/records/supply_points.h"
#include "rireroro/records/trade_order.h"
#include "rireroro/records/volume_delivered.h"
#include "rireroro/tradeclient/answers.h"
#include "rireroro/tradeclient/req_parms.h"
#include "rireroro/tradeclient/token.h"

namespace ovra::tradeclient {

// A copy of the client's login; changing it changes nothing in the client.
using CredentialPtr = std::shared_ptr<const tradeendpoints::MigrationCredentials>;

// In the order of the operation set; further operations join it in their place. Those with a body
// answer NotAvailable() where an implementation does not offer them.
class PlannerClient {
 public:
  virtual ~PlannerClient() = default;

  // Returns the order with its new status.
  virtual Result<WithRaw<rireroro::SDExtPurchaseOrder>> ActivateExtPurchaseOrder(
      const rireroro::SDExtPurchaseOrder* /*order*/) const {
    return NotAvailable("ActivateExtPurchaseOrder");
  }
  virtual Result<rireroro::SDServiceOrder> ActivateServiceOrder(
      const rireroro::SDServiceOrder& /*order*/) const {
    return NotAvailable("ActivateServiceOrder");
  }
  // The files of a contractor or service order, and the answer's body.
  virtual Result<WithBody<rireroro::SDAttachmentInfos>> AttachmentsForContractorOrderID(
      std::string_view /*order_id*/, const OptParms& /*parms*/) const {
    return NotAvailable("AttachmentsForContractorOrderID");
  }
  // The stored token, expired or not; null when none is stored.
  virtual Result<ITokenPtr> CachedToken() const = 0;
  // Asks an endpoint that is a mock of the trade system to shut down; a failure is only logged.
  virtual void CloseMock() const {}
  // Posts the head without its lines, which the caller then persists one by one under the new
  // head id; a failed create leaves the caller's order as it was.
  virtual Result<WithRaw<rireroro::SDExtPurchaseOrder>> CreateExtPurchaseOrder(
      rireroro::SDExtPurchaseOrder& /*order*/) const {
    return NotAvailable("CreateExtPurchaseOrder");
  }
  virtual Result<WithRaw<rireroro::SDExtResaleCreateConnectionResponse>> CreateExtResaleConnection(
      const rireroro::SDExtResaleCreateConnection& /*connection*/) const {
    return NotAvailable("CreateExtResaleConnection");
  }
  virtual Result<rireroro::SDServiceOrder> CreateServiceOrder(
      std::string_view /*trade_order_id*/) const {
    return NotAvailable("CreateServiceOrder");
  }
  // The trade system's answer: the point with its group and position ids.
  virtual Result<rireroro::SDRetroSupplyPoint> CreateSupplyPoint(
      std::string_view head_id, const rireroro::SDRetroSupplyPoint& point) const = 0;
  virtual Status DeleteAttachment(std::string_view /*file_id*/) const {
    return NotAvailable("DeleteAttachment");
  }
  // Those whose name starts with the prefix, ignoring case.
  virtual Status DeleteAttachmentsWithPrefix(std::string_view /*order_id*/,
                                             std::string_view /*prefix*/) const {
    return NotAvailable("DeleteAttachmentsWithPrefix");
  }
  virtual Status DeleteExtOrderLine(std::string_view /*head_id*/,
                                    std::string_view /*line_id*/) const {
    return NotAvailable("DeleteExtOrderLine");
  }
  virtual Status DeleteExtPurchaseOrder(std::string_view /*head_id*/) const {
    return NotAvailable("DeleteExtPurchaseOrder");
  }
  virtual Status DeleteExtResaleConnection(std::string_view /*shipment_id*/,
                                           std::string_view /*sale_order_id*/) const {
    return NotAvailable("DeleteExtResaleConnection");
  }
  virtual Status DeleteSupplyPoint(std::string_view head_id, std::string_view group_id) const = 0;
  virtual Result<rireroro::SDAttachmentDownload> DownloadAttachment(
      std::string_view /*order_id*/, std::string_view /*file_id*/,
      const OptParms& /*parms*/) const {
    return NotAvailable("DownloadAttachment");
  }
  // The name by which requests say whose bearer they carry.
  virtual std::string GetBearerSource() const = 0;
  virtual Result<rireroro::SDAssortmentBuyersList> GetBuyersPerAssortment(
      std::string_view /*order_id*/, const OptParms& /*parms*/) const {
    return NotAvailable("GetBuyersPerAssortment");
  }
  // The code book, read once and then shared unchanged, with its JSON in the current spelling.
  virtual Result<WithJson<std::shared_ptr<const rireroro::SDCodeBook>>> GetCodeBookJson() const {
    return NotAvailable("GetCodeBookJson");
  }
  virtual Result<WithJson<std::shared_ptr<const rireroro::SDCodebookTransport>>>
  GetCodebookTransport() const {
    return NotAvailable("GetCodebookTransport");
  }
  // Sent in `mode`, "WebNoCache" without one.
  virtual Result<rireroro::SDContractorOrderSearchResult> GetContractorOrderSearchNoCache(
      const rireroro::SDContractorOrderSearchInput& /*search*/,
      std::optional<std::string_view> /*mode*/) const {
    return NotAvailable("GetContractorOrderSearchNoCache");
  }
  // The search row of one contractor order and the time it was fetched. The first argument is
  // not used.
  virtual Result<Fetched<rireroro::SDContractorOrderSearchResultRow>> GetContractorOrderWithCache(
      std::string_view org_num, std::string_view order_id, const OptParms& parms) const = 0;
  // A contractor order with its head. A 403 is ErrContractorOrderForbidden.
  virtual Result<ContractorOrderWithBody> GetContractorOrderWithHead(
      std::string_view order_id, const OptParms& parms) const = 0;
  // The search rows of a service order's contractor orders.
  virtual Result<WithBody<rireroro::SDContractorOrderSearchResults>> GetContractorOrders(
      std::string_view /*service_order_id*/, const OptParms& /*parms*/) const {
    return NotAvailable("GetContractorOrders");
  }
  virtual Result<ContractorOrdersWithBody> GetContractorOrdersForHeadID(
      std::string_view head_id, const OptParms& parms) const = 0;
  virtual CredentialPtr GetCredential() const = 0;
  // The credential's user name.
  virtual std::string GetEmail() const = 0;
  // The endpoint that the client speaks to; an empty one where an implementation has none.
  virtual const tradeendpoints::Endpoint& GetEndpoint() const {
    static const tradeendpoints::Endpoint kNone;
    return kNone;
  }
  virtual tradeendpoints::SDEnvironment GetEnv() const = 0;
  virtual Result<WithRaw<rireroro::SDExtPurchaseOrder>> GetExtPurchaseOrder(
      std::string_view /*head_id*/, const OptParms& /*parms*/) const {
    return NotAvailable("GetExtPurchaseOrder");
  }
  virtual Result<WithRaw<rireroro::SDExtResaleConnectionsResponse>> GetExtResaleExistingConnections(
      std::string_view /*id*/) const {
    return NotAvailable("GetExtResaleExistingConnections");
  }
  virtual Result<WithRaw<rireroro::SDPurchaseResale>> GetExtResaleOrderLines(
      std::string_view /*head_id*/) const {
    return NotAvailable("GetExtResaleOrderLines");
  }
  virtual Result<WithRaw<rireroro::SDExtOrderLinesForResaleResponse>>
  GetExtResaleOrderLinesAllPeriods(std::string_view /*id*/) const {
    return NotAvailable("GetExtResaleOrderLinesAllPeriods");
  }
  virtual Result<WithRaw<rireroro::SDFFindSaleOrdersForPurchaseResaleResponse>>
  GetExtResaleShipmentList(std::string_view /*id*/) const {
    return NotAvailable("GetExtResaleShipmentList");
  }
  // Fixed lists, with their JSON.
  virtual Result<WithJson<std::vector<rireroro::SDIntKV>>> GetMeasurementMethods() const {
    return NotAvailable("GetMeasurementMethods");
  }
  virtual Result<WithJson<std::vector<rireroro::SDIntKV>>> GetMeasuringPoints() const {
    return NotAvailable("GetMeasuringPoints");
  }
  virtual Result<Fetched<rireroro::SDContractResult>> GetOrder(std::string_view /*order_id*/,
                                                               const OptParms& /*parms*/) const {
    return NotAvailable("GetOrder");
  }
  virtual std::string GetOrgNum() const = 0;
  // The user's phone as the token has it; else the credential's user name.
  virtual std::string GetPhone() const = 0;
  // The details of a price list, always in NOK, with the answer's body.
  virtual Result<WithJson<rireroro::SDPriceListDetails>> GetPriceListDetails(
      const rireroro::PriceListDetailsQuery& /*query*/, const OptParms& /*parms*/) const {
    return NotAvailable("GetPriceListDetails");
  }
  virtual Result<rireroro::PGetVPurchaseHeadGridByParamResult> GetPurchaseHeadGridByParam(
      const rireroro::PGetVPurchaseHeadGridByParamQuery& /*query*/,
      std::optional<std::string_view> /*mode*/) const {
    return NotAvailable("GetPurchaseHeadGridByParam");
  }
  // The older register's buyers of an organisation, with the answer's status.
  virtual WithStatus<rireroro::SDRetroRegisterVsysParties> GetRegisterBuyers(
      std::string_view /*org_num*/) const {
    return {.error = NotAvailable("GetRegisterBuyers")};
  }
  // The older interface's assortment code book, read cache first, in either spelling.
  virtual Result<rireroro::RetroCodebookAssortment> GetRetroCodebookAssortment() const {
    return NotAvailable("GetRetroCodebookAssortment");
  }
  // Its path, after the older interface's root.
  virtual Result<std::string> GetRetroCodebookAssortmentUrl() const {
    return NotAvailable("GetRetroCodebookAssortmentUrl");
  }
  virtual Result<rireroro::SDRetroLocalLocations> GetRetroLocalLocation(
      std::string_view head_id, const OptParms& parms) const = 0;
  // The older register's search by organisation number and name; with a role, its parties only.
  virtual Result<rireroro::RetroPartyResultSet> GetRetroParty(std::string_view /*org_num*/,
                                                              std::string_view /*name*/,
                                                              std::string_view /*role*/) const {
    return NotAvailable("GetRetroParty");
  }
  virtual Result<rireroro::SDRetroPriceListResults> GetRetroPriceLists(
      const rireroro::PriceListQuery& /*query*/) const {
    return NotAvailable("GetRetroPriceLists");
  }
  virtual Result<rireroro::SDRetroSupplyPoints> GetRetroSupplyPoints(
      std::string_view head_id, const OptParms& parms) const = 0;
  virtual Result<WithBody<rireroro::SDServiceOrder>> GetServiceOrderForHeadID(
      std::string_view /*head_id*/, const OptParms& /*parms*/) const {
    return NotAvailable("GetServiceOrderForHeadID");
  }
  // None when the head has no service order.
  virtual Result<std::optional<std::string>> GetServiceOrderIdForHeadID(
      std::string_view /*head_id*/, const OptParms& /*parms*/) const {
    return NotAvailable("GetServiceOrderIdForHeadID");
  }
  // The name under which templates find the token.
  virtual std::string GetTemplateKey() const = 0;
  // The current token, or a new one from a login when `force`, when none is stored or when it has
  // expired.
  virtual Result<ITokenPtr> GetToken(bool force) const = 0;
  // The bearer for a request to `url`.
  virtual Result<std::string> GetTokenForURL(std::string_view url) const = 0;
  virtual Result<rireroro::SDVolumeDeliveredToRoadGroups> GetVolumeDeliveredToRoadGroup(
      std::string_view /*head_id*/, std::string_view /*supply_point_id*/,
      const OptParms& /*parms*/) const {
    return NotAvailable("GetVolumeDeliveredToRoadGroup");
  }
  // The older register's sellers of an organisation, with the answer's status.
  virtual WithStatus<rireroro::SDRetroRegisterVsysParties> GetVsysSellerList(
      std::string_view /*org_num*/) const {
    return {.error = NotAvailable("GetVsysSellerList")};
  }
  // Creates an order without an id, updates one with, deletes one marked deleted (answering none).
  virtual Result<std::optional<rireroro::SDContractorOrder>> HandleContractorOrder(
      const rireroro::SDContractorOrder& /*order*/) const {
    return NotAvailable("HandleContractorOrder");
  }
  virtual bool HasCachedToken() const = 0;
  virtual Result<KeyFiguresAnswer> KeyFigures(std::string_view order_id,
                                              const OptParms& parms) const = 0;
  // The key figures as the table's JSON.
  virtual Result<std::string> KeyFiguresVMJSON(std::string_view /*order_id*/,
                                               bool /*include_produced*/,
                                               const OptParms& /*parms*/) const {
    return NotAvailable("KeyFiguresVMJSON");
  }
  virtual Status MarkEverythingDeliveredToRoad(std::string_view /*head_id*/,
                                               std::string_view /*supply_point_id*/) const {
    return NotAvailable("MarkEverythingDeliveredToRoad");
  }
  // The latest created file that matches, or none.
  virtual Result<std::optional<rireroro::SDAttachmentInfo>> NewestAttachmentMatching(
      std::string_view /*order_id*/, const rireroro::AttachmentQuery& /*query*/,
      const OptParms& /*parms*/) const {
    return NotAvailable("NewestAttachmentMatching");
  }
  virtual Result<model::OrderNumBundle> OrderNumBundleByHeadID(std::string_view head_id,
                                                               const OptParms& parms) const = 0;
  virtual Result<model::OrderNumBundle> OrderNumBundleByServiceOrderID(
      std::string_view /*service_order_id*/, const OptParms& /*parms*/) const {
    return NotAvailable("OrderNumBundleByServiceOrderID");
  }
  // Updates a line that the trade system has stored, creates any other.
  virtual Result<WithRaw<rireroro::SDExtPurchaseLine>> PersistExtPurchaseLine(
      rireroro::SDExtPurchaseLine& /*line*/) const {
    return NotAvailable("PersistExtPurchaseLine");
  }
  // Contractors from the current register, sellers and buyers from the older one.
  virtual Result<rireroro::SDMergedParty> RegisterParty(std::string_view /*org_num*/,
                                                        std::string_view /*role*/,
                                                        const OptParms& /*parms*/) const {
    return NotAvailable("RegisterParty");
  }
  virtual Status RemoveCachedToken() const = 0;
  virtual Status SaveShipmentConnection(
      const rireroro::SDSaveShipmentConnection& /*connection*/) const {
    return NotAvailable("SaveShipmentConnection");
  }
  // A text with more digits than letters is searched as an organisation number.
  virtual Result<rireroro::SDRegisterSearchPartyResultList> SearchParties(
      std::string_view /*text*/, std::string_view /*role*/) const {
    return NotAvailable("SearchParties");
  }
  virtual Result<rireroro::SDSoAndHeadId> ServiceOrderIdAndHeadIdForOrderId(
      std::string_view /*order_id*/, const OptParms& /*parms*/) const {
    return NotAvailable("ServiceOrderIdAndHeadIdForOrderId");
  }
  // Answers the updated order carrying the caller's lines.
  virtual Result<WithRaw<rireroro::SDExtPurchaseOrder>> UpdateExtPurchaseOrder(
      rireroro::SDExtPurchaseOrder& /*order*/) const {
    return NotAvailable("UpdateExtPurchaseOrder");
  }
  // Needs the point's group id.
  virtual Result<rireroro::SDRetroSupplyPoint> UpdateSupplyPoint(
      const rireroro::SDRetroSupplyPoint& point) const = 0;
  virtual Status UploadAttachment(const rireroro::SDAttachmentUpload& /*upload*/) const {
    return NotAvailable("UploadAttachment");
  }
};

}  // namespace ovra::tradeclient
