// The view of a trade client that the order controller and the production uploads use: one
// organisation's orders, their production and shipments, and the token. Implementations say
// whether threads may share them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/tradeendpoints/endpoints.h"
#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "base/task/context.h"
#include "rireroro/records/codebook_entries.h"
#include "rireroro/records/contractor_orders.h"
#include "rireroro/records/measuring_tickets.h"
#include "rireroro/records/production.h"
#include "rireroro/records/retro_token.h"
#include "rireroro/records/service_orders.h"
#include "rireroro/records/supply_points.h"
#include "rireroro/records/volume_structs.h"
#include "rireroro/tradeclient/answers.h"
#include "rireroro/tradeclient/planner_client.h"
#include "rireroro/tradeclient/req_parms.h"
#include "rireroro/tradeclient/token.h"

namespace ovra::tradeclient {

// In the order of the operation set; further operations join it in their place. Those that the
// planner's view also has mean the same there. Those with a body answer NotAvailable() where an
// implementation does not offer them.
class MobileClient {
 public:
  virtual ~MobileClient() = default;

  virtual Result<WithBody<rireroro::SDAttachmentInfos>> AttachmentsForContractorOrderID(
      std::string_view /*order_id*/, const OptParms& /*parms*/) const {
    return NotAvailable("AttachmentsForContractorOrderID");
  }
  virtual Result<ITokenPtr> CachedToken() const = 0;
  virtual Status DeleteAttachment(std::string_view /*file_id*/) const {
    return NotAvailable("DeleteAttachment");
  }
  virtual Status DeleteAttachmentsWithPrefix(std::string_view /*order_id*/,
                                             std::string_view /*prefix*/) const {
    return NotAvailable("DeleteAttachmentsWithPrefix");
  }
  virtual Result<rireroro::SDAttachmentDownload> DownloadAttachment(
      std::string_view /*order_id*/, std::string_view /*file_id*/,
      const OptParms& /*parms*/) const {
    return NotAvailable("DownloadAttachment");
  }
  virtual Result<rireroro::SDAttachmentFileDownload> DownloadAttachmentFile(
      std::string_view /*file_id*/, const OptParms& /*parms*/) const {
    return NotAvailable("DownloadAttachmentFile");
  }
  // The newest file of that name among the contractor order's.
  virtual Result<rireroro::SDAttachmentDownload> DownloadLatestAttachment(
      std::string_view /*order_id*/, std::string_view /*filename*/,
      const OptParms& /*parms*/) const {
    return NotAvailable("DownloadLatestAttachment");
  }
  // The order's volumes as the trade system has them.
  virtual Result<rireroro::SDVolumeStructs> FetchAllVolumeStructs(std::string_view /*order_id*/,
                                                                  const OptParms& /*parms*/) const {
    return NotAvailable("FetchAllVolumeStructs");
  }
  virtual std::string GetBearerSource() const = 0;
  virtual Result<Fetched<rireroro::SDContractorOrderSearchResultRow>> GetContractorOrderWithCache(
      std::string_view org_num, std::string_view order_id, const OptParms& parms) const = 0;
  virtual Result<ContractorOrderWithBody> GetContractorOrderWithHead(
      std::string_view order_id, const OptParms& parms) const = 0;
  virtual CredentialPtr GetCredential() const = 0;
  // Each seller department of the active contractor orders once.
  virtual Result<std::vector<std::string>> GetDepartments() const {
    return NotAvailable("GetDepartments");
  }
  virtual const tradeendpoints::Endpoint& GetEndpoint() const {
    static const tradeendpoints::Endpoint kNone;
    return kNone;
  }
  virtual Result<Fetched<rireroro::SDContractResult>> GetOrder(std::string_view /*order_id*/,
                                                               const OptParms& /*parms*/) const {
    return NotAvailable("GetOrder");
  }
  virtual std::string GetOrgNum() const = 0;
  virtual Result<Fetched<rireroro::SDPickupLocations>> GetPickupLocations(
      std::string_view order_id, const OptParms& parms) const = 0;
  virtual Result<Fetched<rireroro::SDTotalProducedMessages>> GetProducedMessages(
      std::string_view order_id, const OptParms& parms) const = 0;
  virtual Result<Fetched<rireroro::SDReportedShippedToRoadMessages>>
  GetReportedShippedToRoadMessages(std::string_view order_id, std::string_view geoposition_id,
                                   const OptParms& parms) const = 0;
  virtual Result<rireroro::RetroCodebookAssortment> GetRetroCodebookAssortment() const {
    return NotAvailable("GetRetroCodebookAssortment");
  }
  virtual Result<rireroro::SDRetroLocalLocations> GetRetroLocalLocation(
      std::string_view head_id, const OptParms& parms) const = 0;
  virtual Result<rireroro::SDRetroSupplyPoints> GetRetroSupplyPoints(
      std::string_view head_id, const OptParms& parms) const = 0;
  // The older interface's token, kept sealed: "CacheThenWeb" answers the kept copy when there is
  // one, "WebThenCache" falls back to it when the trade system cannot be reached.
  virtual Result<rireroro::SDRetroToken> GetRetroToken(cache::CollectionMode /*mode*/) const {
    return NotAvailable("GetRetroToken");
  }
  virtual Result<WithBody<rireroro::SDServiceOrder>> GetServiceOrder(
      std::string_view /*service_order_id*/, const OptParms& /*parms*/) const {
    return NotAvailable("GetServiceOrder");
  }
  virtual std::string GetTemplateKey() const = 0;
  virtual Result<ITokenPtr> GetToken(bool force) const = 0;
  virtual Result<std::string> GetTokenForURL(std::string_view url) const = 0;
  virtual Result<Fetched<rireroro::SDTotalShippedToRoadMessages>> GetTotalShippedToRoadMessages(
      std::string_view order_id, std::string_view geoposition_id, const OptParms& parms) const = 0;
  virtual Result<KeyFiguresAnswer> KeyFigures(std::string_view order_id,
                                              const OptParms& parms) const = 0;
  virtual Result<std::string> KeyFiguresVMJSON(std::string_view /*order_id*/,
                                               bool /*include_produced*/,
                                               const OptParms& /*parms*/) const {
    return NotAvailable("KeyFiguresVMJSON");
  }
  // The newest of each name among the contractor order's files and its service order's.
  virtual Result<rireroro::SDAttachmentInfos> LatestFileInfosForCoAndSo(
      std::string_view /*order_id*/, const OptParms& /*parms*/) const {
    return NotAvailable("LatestFileInfosForCoAndSo");
  }
  // One measuring ticket of an order, and the order's tickets, with the proxy's answers.
  virtual Result<WithAnswer<rireroro::SDWMeasurementTicketDetailResponse>> MeasuringTicketDetail(
      std::string_view /*order_id*/, std::string_view /*ticket_id*/,
      const OptParms& /*parms*/) const {
    return NotAvailable("MeasuringTicketDetail");
  }
  virtual Result<WithAnswer<std::vector<rireroro::SDWMeasurementTicketsResponse>>> MeasuringTickets(
      std::string_view /*order_id*/, const OptParms& /*parms*/) const {
    return NotAvailable("MeasuringTickets");
  }
  virtual Result<model::OrderNumBundle> OrderNumBundleByServiceOrderID(
      std::string_view /*service_order_id*/, const OptParms& /*parms*/) const {
    return NotAvailable("OrderNumBundleByServiceOrderID");
  }
  virtual Result<rireroro::SDProducedResponse> PostProducedMessage(
      const Context& ctx, const rireroro::SDPostProducedMessage& message) const = 0;
  // The trade system's record of the reported shipment.
  virtual Result<rireroro::SDReportedShippedToRoadMessage> PostShippedToRoadMessage(
      const Context& ctx, const rireroro::SDPostShippedToRoadMessage& message) const = 0;
  virtual Status RemoveCachedToken() const = 0;
  // The free-text search's rows that pass the filter, each with its full order; an order that the
  // user may not read is left out.
  virtual Result<std::vector<rireroro::ContractorOrderWithOwnershipMark>>
  SearchContractorOrderWithOwnershipMark(
      std::string_view /*text*/, std::string_view /*department*/,
      std::optional<rireroro::ContractorOrderSearchFilter> /*filter*/) const {
    return NotAvailable("SearchContractorOrderWithOwnershipMark");
  }
  virtual Result<std::vector<rireroro::ContractorOrderWithOwnershipMark>>
  SearchContractorOrderWithOwnershipMarkContext(
      const Context& /*ctx*/, std::string_view /*text*/, std::string_view /*department*/,
      std::optional<rireroro::ContractorOrderSearchFilter> /*filter*/) const {
    return NotAvailable("SearchContractorOrderWithOwnershipMarkContext");
  }
  virtual Result<rireroro::SDSoAndHeadId> ServiceOrderIdAndHeadIdForOrderId(
      std::string_view /*order_id*/, const OptParms& /*parms*/) const {
    return NotAvailable("ServiceOrderIdAndHeadIdForOrderId");
  }
  virtual Status SetDataProcessorAgreement(std::string_view /*order_id*/, bool /*flag*/) const {
    return NotAvailable("SetDataProcessorAgreement");
  }
  virtual Status SetEverythingDeliveredToRoad(std::string_view /*order_id*/, bool /*flag*/) const {
    return NotAvailable("SetEverythingDeliveredToRoad");
  }
  virtual Status SetEverythingProduced(std::string_view /*order_id*/, bool /*flag*/) const {
    return NotAvailable("SetEverythingProduced");
  }
  virtual Status UploadAttachment(const rireroro::SDAttachmentUpload& /*upload*/) const {
    return NotAvailable("UploadAttachment");
  }
  virtual Result<rireroro::WreckAnswer<rireroro::SDWreckageAndDowngradePerAssortment>>
  WreckAndDowngradePerAssortment(std::string_view /*order_id*/, const OptParms& /*parms*/) const {
    return NotAvailable("WreckAndDowngradePerAssortment");
  }
  virtual Result<rireroro::WreckAnswer<rireroro::SDWreckageAndDowngradeTotal>>
  WreckAndDowngradeTotal(std::string_view /*order_id*/, const OptParms& /*parms*/) const {
    return NotAvailable("WreckAndDowngradeTotal");
  }
};

}  // namespace ovra::tradeclient
