#include "rireroro/vsys/vsys.h"

#include "rireroro/bundles/bundles.h"
#include "rireroro/codebooks/codebooks.h"
#include "rireroro/orders/contractor_orders.h"
#include "rireroro/orders/grid.h"
#include "rireroro/production/production.h"
#include "rireroro/tradeclient/answers.h"
#include "rireroro/volumes/volumes.h"

namespace ovra::vsys {
namespace {

template <class T>
Result<T> Read(T value, const Status& status) {
  if (!status) return status.error();
  return value;
}

}  // namespace

Client::Client(std::shared_ptr<const rireroro::Client> client) : client_(std::move(client)) {}

Result<ITokenPtr> Client::CachedToken() const { return client_->CachedToken(); }
std::string Client::GetBearerSource() const { return client_->GetBearerSource(); }
CredentialPtr Client::GetCredential() const { return client_->GetCredential(); }
std::string Client::GetEmail() const { return client_->GetEmail(); }
tradeendpoints::SDEnvironment Client::GetEnv() const { return client_->GetEnv(); }
const tradeendpoints::Endpoint& Client::GetEndpoint() const { return client_->GetEndpoint(); }
std::string Client::GetOrgNum() const { return client_->GetOrgNum(); }
std::string Client::GetPhone() const { return client_->GetPhone(); }
std::string Client::GetTemplateKey() const { return client_->GetTemplateKey(); }
Result<ITokenPtr> Client::GetToken(bool force) const { return client_->GetToken(force); }
Result<std::string> Client::GetTokenForURL(std::string_view url) const {
  return client_->TokenForURL(url);
}
bool Client::HasCachedToken() const { return client_->HasCachedToken(); }
Status Client::RemoveCachedToken() const { return client_->RemoveCachedToken(); }
Result<rireroro::SDRetroToken> Client::GetRetroToken(cache::CollectionMode mode) const {
  return client_->GetRetroToken(mode);
}

Result<Fetched<rireroro::SDContractorOrderSearchResultRow>> Client::GetContractorOrderWithCache(
    std::string_view org_num, std::string_view order_id, const OptParms& parms) const {
  return rireroro::GetContractorOrderWithCache(*client_, org_num, order_id, parms);
}
Result<ContractorOrderWithBody> Client::GetContractorOrderWithHead(std::string_view order_id,
                                                                   const OptParms& parms) const {
  return rireroro::GetContractorOrderWithHead(*client_, order_id, parms);
}
Result<ContractorOrdersWithBody> Client::GetContractorOrdersForHeadID(std::string_view head_id,
                                                                      const OptParms& parms) const {
  return rireroro::GetContractorOrdersForHeadID(*client_, head_id, parms);
}
Result<rireroro::WithBody<rireroro::SDContractorOrderSearchResults>> Client::GetContractorOrders(
    std::string_view service_order_id, const OptParms& parms) const {
  return rireroro::GetContractorOrders(*client_, service_order_id, parms);
}
Result<std::optional<rireroro::SDContractorOrder>> Client::HandleContractorOrder(
    const rireroro::SDContractorOrder& order) const {
  return rireroro::HandleContractorOrder(*client_, order);
}
Status Client::SetDataProcessorAgreement(std::string_view order_id, bool flag) const {
  return rireroro::SetDataProcessorAgreement(*client_, order_id, flag);
}
Status Client::SetEverythingDeliveredToRoad(std::string_view order_id, bool flag) const {
  return rireroro::SetEverythingDeliveredToRoad(*client_, order_id, flag);
}
Status Client::SetEverythingProduced(std::string_view order_id, bool flag) const {
  return rireroro::SetEverythingProduced(*client_, order_id, flag);
}
Result<std::vector<std::string>> Client::GetDepartments() const {
  return rireroro::GetDepartments(*client_);
}
Result<std::vector<rireroro::ContractorOrderWithOwnershipMark>>
Client::SearchContractorOrderWithOwnershipMark(
    std::string_view text, std::string_view department,
    std::optional<rireroro::ContractorOrderSearchFilter> filter) const {
  return rireroro::SearchContractorOrderWithOwnershipMark(*client_, text, department, filter);
}
Result<std::vector<rireroro::ContractorOrderWithOwnershipMark>>
Client::SearchContractorOrderWithOwnershipMarkContext(
    const Context& ctx, std::string_view text, std::string_view department,
    std::optional<rireroro::ContractorOrderSearchFilter> filter) const {
  return rireroro::SearchContractorOrderWithOwnershipMarkContext(ctx, *client_, text, department,
                                                                 filter);
}
Result<rireroro::SDContractorOrderSearchResults> Client::SearchContractorOrderFreetext(
    std::string_view text, std::string_view department,
    const rireroro::ContractorOrderSearchOptions& options) const {
  return rireroro::SearchContractorOrderFreetext(*client_, text, department, options);
}
Result<rireroro::SDSoAndHeadId> Client::ServiceOrderIdAndHeadIdForOrderId(
    std::string_view order_id, const OptParms& parms) const {
  return rireroro::ServiceOrderIdAndHeadIdForOrderId(*client_, order_id, parms);
}
Result<rireroro::WithBody<rireroro::SDServiceOrder>> Client::GetServiceOrder(
    std::string_view service_order_id, const OptParms& parms) const {
  return rireroro::GetServiceOrder(*client_, service_order_id, parms);
}
Result<rireroro::WithBody<rireroro::SDServiceOrder>> Client::GetServiceOrderForHeadID(
    std::string_view head_id, const OptParms& parms) const {
  return rireroro::GetServiceOrderForHeadID(*client_, head_id, parms);
}
Result<std::optional<std::string>> Client::GetServiceOrderIdForHeadID(std::string_view head_id,
                                                                      const OptParms& parms) const {
  return rireroro::GetServiceOrderIdForHeadID(*client_, head_id, parms);
}
Result<rireroro::SDServiceOrder> Client::ActivateServiceOrder(
    const rireroro::SDServiceOrder& order) const {
  return rireroro::ActivateServiceOrder(*client_, order);
}
Result<rireroro::SDServiceOrder> Client::CreateServiceOrder(std::string_view trade_order_id) const {
  return rireroro::CreateServiceOrder(*client_, trade_order_id);
}

Result<model::OrderNumBundle> Client::OrderNumBundleByHeadID(std::string_view head_id,
                                                             const OptParms& parms) const {
  return rireroro::OrderNumBundleByHeadID(*client_, head_id, parms);
}
Result<model::OrderNumBundle> Client::OrderNumBundleByServiceOrderID(
    std::string_view service_order_id, const OptParms& parms) const {
  return rireroro::OrderNumBundleByServiceOrderID(*client_, service_order_id, parms);
}

Result<KeyFiguresAnswer> Client::KeyFigures(std::string_view order_id,
                                            const OptParms& parms) const {
  return rireroro::KeyFigures(*client_, order_id, parms);
}
Result<std::string> Client::KeyFiguresVMJSON(std::string_view order_id, bool include_produced,
                                             const OptParms& parms) const {
  return rireroro::KeyFiguresVMJSON(*client_, order_id, include_produced, parms);
}
Result<Fetched<rireroro::SDContractResult>> Client::GetOrder(std::string_view order_id,
                                                             const OptParms& parms) const {
  return rireroro::GetOrder(*client_, order_id, parms);
}
Result<Fetched<rireroro::SDPickupLocations>> Client::GetPickupLocations(
    std::string_view order_id, const OptParms& parms) const {
  return rireroro::GetPickupLocations(*client_, order_id, parms);
}
Result<Fetched<rireroro::SDTotalProducedMessages>> Client::GetProducedMessages(
    std::string_view order_id, const OptParms& parms) const {
  return rireroro::GetProducedMessages(*client_, order_id, parms);
}
Result<Fetched<rireroro::SDReportedShippedToRoadMessages>> Client::GetReportedShippedToRoadMessages(
    std::string_view order_id, std::string_view geoposition_id, const OptParms& parms) const {
  return rireroro::GetReportedShippedToRoadMessages(*client_, order_id, geoposition_id, parms);
}
Result<Fetched<rireroro::SDTotalShippedToRoadMessages>> Client::GetTotalShippedToRoadMessages(
    std::string_view order_id, std::string_view geoposition_id, const OptParms& parms) const {
  return rireroro::GetTotalShippedToRoadMessages(*client_, order_id, geoposition_id, parms);
}
Result<rireroro::SDProducedResponse> Client::PostProducedMessage(
    const Context& ctx, const rireroro::SDPostProducedMessage& message) const {
  return rireroro::PostProducedMessage(*client_, ctx, message);
}
Result<rireroro::SDReportedShippedToRoadMessage> Client::PostShippedToRoadMessage(
    const Context& ctx, const rireroro::SDPostShippedToRoadMessage& message) const {
  return rireroro::PostShippedToRoadMessage(*client_, ctx, message);
}
Result<rireroro::SDVolumeStructs> Client::FetchAllVolumeStructs(std::string_view order_id,
                                                                const OptParms& parms) const {
  return rireroro::FetchAllVolumeStructs(*client_, order_id, parms);
}
Result<rireroro::WreckAnswer<rireroro::SDWreckageAndDowngradePerAssortment>>
Client::WreckAndDowngradePerAssortment(std::string_view order_id, const OptParms& parms) const {
  return rireroro::WreckAndDowngradePerAssortment(*client_, order_id, parms);
}
Result<rireroro::WreckAnswer<rireroro::SDWreckageAndDowngradeTotal>> Client::WreckAndDowngradeTotal(
    std::string_view order_id, const OptParms& parms) const {
  return rireroro::WreckAndDowngradeTotal(*client_, order_id, parms);
}

Result<rireroro::WithRaw<rireroro::SDExtPurchaseOrder>> Client::GetExtPurchaseOrder(
    std::string_view head_id, const OptParms& parms) const {
  return rireroro::GetExtPurchaseOrder(*client_, head_id, parms);
}
Result<rireroro::WithRaw<rireroro::SDExtPurchaseOrder>> Client::CreateExtPurchaseOrder(
    rireroro::SDExtPurchaseOrder& order) const {
  return rireroro::CreateExtPurchaseOrder(*client_, order);
}
Result<rireroro::WithRaw<rireroro::SDExtPurchaseOrder>> Client::UpdateExtPurchaseOrder(
    rireroro::SDExtPurchaseOrder& order) const {
  return rireroro::UpdateExtPurchaseOrder(*client_, order);
}
Result<rireroro::WithRaw<rireroro::SDExtPurchaseOrder>> Client::ActivateExtPurchaseOrder(
    const rireroro::SDExtPurchaseOrder* order) const {
  return rireroro::ActivateExtPurchaseOrder(*client_, order);
}
Status Client::DeleteExtPurchaseOrder(std::string_view head_id) const {
  return rireroro::DeleteExtPurchaseOrder(*client_, head_id);
}
Status Client::DeleteExtOrderLine(std::string_view head_id, std::string_view line_id) const {
  return rireroro::DeleteExtOrderLine(*client_, head_id, line_id);
}
Result<rireroro::WithRaw<rireroro::SDExtPurchaseLine>> Client::PersistExtPurchaseLine(
    rireroro::SDExtPurchaseLine& line) const {
  return rireroro::PersistExtPurchaseLine(*client_, line);
}

Result<rireroro::SDRetroSupplyPoint> Client::CreateSupplyPoint(
    std::string_view head_id, const rireroro::SDRetroSupplyPoint& point) const {
  return rireroro::CreateSupplyPoint(*client_, head_id, point);
}
Status Client::DeleteSupplyPoint(std::string_view head_id, std::string_view group_id) const {
  return rireroro::DeleteSupplyPoint(*client_, head_id, group_id);
}
Result<rireroro::SDRetroSupplyPoint> Client::UpdateSupplyPoint(
    const rireroro::SDRetroSupplyPoint& point) const {
  return rireroro::UpdateSupplyPoint(*client_, point);
}
Result<rireroro::SDRetroLocalLocations> Client::GetRetroLocalLocation(std::string_view head_id,
                                                                      const OptParms& parms) const {
  rireroro::LocalLocationsRead read = rireroro::GetRetroLocalLocation(*client_, head_id, parms);
  return Read(std::move(read.locations), read.status);
}
Result<rireroro::SDRetroSupplyPoints> Client::GetRetroSupplyPoints(std::string_view head_id,
                                                                   const OptParms& parms) const {
  rireroro::SupplyPointsRead read = rireroro::GetRetroSupplyPoints(*client_, head_id, parms);
  return Read(std::move(read.points), read.status);
}
Result<rireroro::SDVolumeDeliveredToRoadGroups> Client::GetVolumeDeliveredToRoadGroup(
    std::string_view head_id, std::string_view supply_point_id, const OptParms& parms) const {
  return rireroro::GetVolumeDeliveredToRoadGroup(*client_, head_id, supply_point_id, parms);
}
Status Client::MarkEverythingDeliveredToRoad(std::string_view head_id,
                                             std::string_view supply_point_id) const {
  return rireroro::MarkEverythingDeliveredToRoad(*client_, head_id, supply_point_id);
}

Result<rireroro::WithRaw<rireroro::SDExtResaleCreateConnectionResponse>>
Client::CreateExtResaleConnection(const rireroro::SDExtResaleCreateConnection& connection) const {
  return rireroro::CreateExtResaleConnection(*client_, connection);
}
Status Client::DeleteExtResaleConnection(std::string_view shipment_id,
                                         std::string_view sale_order_id) const {
  return rireroro::DeleteExtResaleConnection(*client_, shipment_id, sale_order_id);
}
Result<rireroro::WithRaw<rireroro::SDExtResaleConnectionsResponse>>
Client::GetExtResaleExistingConnections(std::string_view id) const {
  return rireroro::GetExtResaleExistingConnections(*client_, id);
}
Result<rireroro::WithRaw<rireroro::SDPurchaseResale>> Client::GetExtResaleOrderLines(
    std::string_view head_id) const {
  return rireroro::GetExtResaleOrderLines(*client_, head_id);
}
Result<rireroro::WithRaw<rireroro::SDExtOrderLinesForResaleResponse>>
Client::GetExtResaleOrderLinesAllPeriods(std::string_view id) const {
  return rireroro::GetExtResaleOrderLinesAllPeriods(*client_, id);
}
Result<rireroro::WithRaw<rireroro::SDFFindSaleOrdersForPurchaseResaleResponse>>
Client::GetExtResaleShipmentList(std::string_view id) const {
  return rireroro::GetExtResaleShipmentList(*client_, id);
}
Status Client::SaveShipmentConnection(const rireroro::SDSaveShipmentConnection& connection) const {
  return rireroro::SaveShipmentConnection(*client_, connection);
}

Result<tradeclient::WithBody<rireroro::SDAttachmentInfos>> Client::AttachmentsForContractorOrderID(
    std::string_view order_id, const OptParms& parms) const {
  ASSIGN_OR_RETURN(rireroro::AttachmentList list,
                   rireroro::AttachmentsForContractorOrderID(*client_, order_id, parms));
  return tradeclient::WithBody<rireroro::SDAttachmentInfos>{std::move(list.infos),
                                                            std::move(list.body)};
}
Status Client::DeleteAttachment(std::string_view file_id) const {
  return rireroro::DeleteAttachment(*client_, file_id);
}
Status Client::DeleteAttachmentsWithPrefix(std::string_view order_id,
                                           std::string_view prefix) const {
  return rireroro::DeleteAttachmentsWithPrefix(*client_, order_id, prefix);
}
Result<rireroro::SDAttachmentDownload> Client::DownloadAttachment(std::string_view order_id,
                                                                  std::string_view file_id,
                                                                  const OptParms& parms) const {
  return rireroro::DownloadAttachment(*client_, order_id, file_id, parms);
}
Result<rireroro::SDAttachmentFileDownload> Client::DownloadAttachmentFile(
    std::string_view file_id, const OptParms& parms) const {
  return rireroro::DownloadAttachmentFile(*client_, file_id, parms);
}
Result<rireroro::SDAttachmentDownload> Client::DownloadLatestAttachment(
    std::string_view order_id, std::string_view filename, const OptParms& parms) const {
  return rireroro::DownloadLatestAttachment(*client_, order_id, filename, parms);
}
Result<rireroro::SDAttachmentInfos> Client::LatestFileInfosForCoAndSo(std::string_view order_id,
                                                                      const OptParms& parms) const {
  return rireroro::LatestFileInfosForCoAndSo(*client_, order_id, parms);
}
Result<std::optional<rireroro::SDAttachmentInfo>> Client::NewestAttachmentMatching(
    std::string_view order_id, const rireroro::AttachmentQuery& query,
    const OptParms& parms) const {
  return rireroro::NewestAttachmentMatching(*client_, order_id, query, parms);
}
Status Client::UploadAttachment(const rireroro::SDAttachmentUpload& upload) const {
  return rireroro::UploadAttachment(*client_, upload);
}

Result<rireroro::SDRegisterSearchPartyResultList> Client::SearchParties(
    std::string_view text, std::string_view role) const {
  return rireroro::SearchParties(*client_, text, role);
}
Result<rireroro::SDMergedParty> Client::RegisterParty(std::string_view org_num,
                                                      std::string_view role,
                                                      const OptParms& parms) const {
  return rireroro::RegisterParty(*client_, org_num, role, parms);
}
Result<rireroro::SDAssortmentBuyersList> Client::GetBuyersPerAssortment(
    std::string_view order_id, const OptParms& parms) const {
  return rireroro::GetBuyersPerAssortment(*client_, order_id, parms);
}
Result<rireroro::SDContractorOrderSearchResult> Client::GetContractorOrderSearchNoCache(
    const rireroro::SDContractorOrderSearchInput& search,
    std::optional<std::string_view> mode) const {
  return rireroro::GetContractorOrderSearchNoCache(*client_, search, mode);
}
Result<rireroro::PGetVPurchaseHeadGridByParamResult> Client::GetPurchaseHeadGridByParam(
    const rireroro::PGetVPurchaseHeadGridByParamQuery& query,
    std::optional<std::string_view> mode) const {
  return rireroro::GetPurchaseHeadGridByParam(*client_, query, mode);
}

Result<rireroro::WithJson<std::shared_ptr<const rireroro::SDCodeBook>>> Client::GetCodeBookJson()
    const {
  return rireroro::GetCodeBookJson(*client_);
}
Result<rireroro::WithJson<std::shared_ptr<const rireroro::SDCodebookTransport>>>
Client::GetCodebookTransport() const {
  return rireroro::GetCodebookTransport(*client_);
}
Result<rireroro::WithJson<std::vector<rireroro::SDIntKV>>> Client::GetMeasurementMethods() const {
  return rireroro::GetMeasurementMethods();
}
Result<rireroro::WithJson<std::vector<rireroro::SDIntKV>>> Client::GetMeasuringPoints() const {
  return rireroro::GetMeasuringPoints();
}
Result<rireroro::WithJson<rireroro::SDPriceListDetails>> Client::GetPriceListDetails(
    const rireroro::PriceListDetailsQuery& query, const OptParms& parms) const {
  return rireroro::GetPriceListDetails(*client_, query, parms);
}
Result<rireroro::WithAnswer<std::vector<rireroro::SDWMeasurementTicketsResponse>>>
Client::MeasuringTickets(std::string_view order_id, const OptParms& parms) const {
  return rireroro::MeasuringTickets(*client_, order_id, parms);
}
Result<rireroro::WithAnswer<rireroro::SDWMeasurementTicketDetailResponse>>
Client::MeasuringTicketDetail(std::string_view order_id, std::string_view ticket_id,
                              const OptParms& parms) const {
  return rireroro::MeasuringTicketDetail(*client_, order_id, ticket_id, parms);
}
Result<rireroro::RetroCodebookAssortment> Client::GetRetroCodebookAssortment() const {
  return rireroro::GetRetroCodebookAssortment(*client_);
}
Result<std::string> Client::GetRetroCodebookAssortmentUrl() const {
  return rireroro::GetRetroCodebookAssortmentUrl(*client_);
}
Result<rireroro::RetroPartyResultSet> Client::GetRetroParty(std::string_view org_num,
                                                            std::string_view name,
                                                            std::string_view role) const {
  return rireroro::GetRetroParty(*client_, org_num, name, role);
}
Result<rireroro::SDRetroPriceListResults> Client::GetRetroPriceLists(
    const rireroro::PriceListQuery& query) const {
  return rireroro::GetRetroPriceLists(*client_, query);
}
rireroro::WithStatus<rireroro::SDRetroRegisterVsysParties> Client::GetRegisterBuyers(
    std::string_view org_num) const {
  return rireroro::GetRegisterBuyers(*client_, org_num);
}
rireroro::WithStatus<rireroro::SDRetroRegisterVsysParties> Client::GetVsysSellerList(
    std::string_view org_num) const {
  return rireroro::GetVsysSellerList(*client_, org_num);
}
void Client::CloseMock() const { rireroro::CloseMock(*client_); }

Result<VerifiedLogin> ValidateAndPersistCredentials(rireroro::ClientEnv env,
                                                    const tradeendpoints::Endpoint& endpoint,
                                                    const tradeendpoints::Credential& credential) {
  ASSIGN_OR_RETURN(rireroro::ValidatedClient validated,
                   rireroro::ValidateAndPersistCredentials(std::move(env), endpoint, credential));
  return VerifiedLogin{std::make_shared<Client>(std::move(validated.client)), validated.cached};
}

}  // namespace ovra::vsys
