// The trade system's own implementation of the planner's, the field apps' and the forest-fire
// form's operation sets, over one shared Client. Each operation hands the client to the module of
// its concern; the client holds the login, and nothing else is kept here.
//
// Built once per organisation and login and then shared read-only: any number of threads may use
// it at once. The few operations outside the sets are members, for the callers that hold this
// client itself.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rireroro/attachments/attachments.h"
#include "rireroro/client/client.h"
#include "rireroro/codebooks/codebooks.h"
#include "rireroro/orders/order_searches.h"
#include "rireroro/purchase/purchase_orders.h"
#include "rireroro/purchase/resale.h"
#include "rireroro/purchase/supply_points.h"
#include "rireroro/records/service_orders.h"
#include "rireroro/records/trade_order.h"
#include "rireroro/register/register.h"
#include "rireroro/tradeclient/mobile_client.h"
#include "rireroro/tradeclient/planner_client.h"
#include "rireroro/tradeclient/skogbrann_client.h"

namespace ovra::vsys {

using tradeclient::ContractorOrdersWithBody;
using tradeclient::ContractorOrderWithBody;
using tradeclient::CredentialPtr;
using tradeclient::Fetched;
using tradeclient::ITokenPtr;
using tradeclient::KeyFiguresAnswer;
using tradeclient::OptParms;

// One object converts to a reference to each of the three sets. Where two sets declare the same
// operation, such as GetRetroCodebookAssortment in the planner's and the field apps', the single
// override here answers for both, so a changed signature must still match every set that declares
// it; override makes the compiler check this.
class Client final : public tradeclient::PlannerClient,
                     public tradeclient::MobileClient,
                     public tradeclient::SkogbrannClient {
 public:
  // Takes a share in the ownership of the client, so it lives at least as long as this object. The
  // pointer must not be null: trade() dereferences it without a check. Inside this namespace the
  // bare name Client means this class, hence the qualified type here.
  explicit Client(std::shared_ptr<const rireroro::Client> client);

  // For the module functions that take the underlying client and have no member here, as in
  // rireroro::OrderNumBundleByOrderNum(vsys.trade(), "4711"). The reference is good only while
  // this object or another owner keeps the client alive.
  const rireroro::Client& trade() const { return *client_; }

  // Tokens and the login.
  Result<ITokenPtr> CachedToken() const override;
  std::string GetBearerSource() const override;
  CredentialPtr GetCredential() const override;
  std::string GetEmail() const override;
  tradeendpoints::SDEnvironment GetEnv() const override;
  const tradeendpoints::Endpoint& GetEndpoint() const override;
  std::string GetOrgNum() const override;
  std::string GetPhone() const override;
  std::string GetTemplateKey() const override;
  Result<ITokenPtr> GetToken(bool force) const override;
  Result<std::string> GetTokenForURL(std::string_view url) const override;
  bool HasCachedToken() const override;
  // Const like the rest, because the token it removes is not a member of this class. Afterwards
  // HasCachedToken answers false until a token is stored again, and that holds for whoever shares
  // the same login.
  Status RemoveCachedToken() const override;
  Result<rireroro::SDRetroToken> GetRetroToken(cache::CollectionMode mode) const override;

  // Contractor and service orders.
  Result<Fetched<rireroro::SDContractorOrderSearchResultRow>> GetContractorOrderWithCache(
      std::string_view org_num, std::string_view order_id, const OptParms& parms) const override;
  Result<ContractorOrderWithBody> GetContractorOrderWithHead(std::string_view order_id,
                                                             const OptParms& parms) const override;
  Result<ContractorOrdersWithBody> GetContractorOrdersForHeadID(
      std::string_view head_id, const OptParms& parms) const override;
  // Default arguments go by the static type of the call, not by the override that runs. A caller
  // holding this class may leave parms out here; a caller holding one of the sets gets whatever
  // default that set declares, so keep the two alike.
  Result<rireroro::WithBody<rireroro::SDContractorOrderSearchResults>> GetContractorOrders(
      std::string_view service_order_id, const OptParms& parms = {}) const override;
  // One entry for create, update and delete. Without an OrderID the order is created, with one it
  // is updated, and with Deleted set it is deleted. ServiceOrderID must be set in each case.
  // Deleted without an OrderID sends nothing and answers nullopt, so check the optional before
  // using it.
  Result<std::optional<rireroro::SDContractorOrder>> HandleContractorOrder(
      const rireroro::SDContractorOrder& order) const override;
  Status SetDataProcessorAgreement(std::string_view order_id, bool flag) const override;
  Status SetEverythingDeliveredToRoad(std::string_view order_id, bool flag) const override;
  Status SetEverythingProduced(std::string_view order_id, bool flag) const override;
  Result<std::vector<std::string>> GetDepartments() const override;
  // Searches first, then reads the full order behind the rows for its ownership mark. A row whose
  // full order is refused with 403 is left out of the answer, while another failure, such as a
  // 500, fails the whole search.
  Result<std::vector<rireroro::ContractorOrderWithOwnershipMark>>
  SearchContractorOrderWithOwnershipMark(
      std::string_view text, std::string_view department,
      std::optional<rireroro::ContractorOrderSearchFilter> filter = std::nullopt) const override;
  // The same search under a caller's context: once ctx is cancelled the call fails instead of
  // answering a partial list.
  Result<std::vector<rireroro::ContractorOrderWithOwnershipMark>>
  SearchContractorOrderWithOwnershipMarkContext(
      const Context& ctx, std::string_view text, std::string_view department,
      std::optional<rireroro::ContractorOrderSearchFilter> filter = std::nullopt) const override;
  // Not part of a set, so only callers holding this class reach it. A text that is a positive
  // number, such as "12345", runs two searches, by purchase number and by contractor order number,
  // and merges them; other texts, "0" and "-5" among them, run one supplier search.
  Result<rireroro::SDContractorOrderSearchResults> SearchContractorOrderFreetext(
      std::string_view text, std::string_view department,
      const rireroro::ContractorOrderSearchOptions& options = {}) const;
  Result<rireroro::SDSoAndHeadId> ServiceOrderIdAndHeadIdForOrderId(
      std::string_view order_id, const OptParms& parms = {}) const override;
  Result<rireroro::WithBody<rireroro::SDServiceOrder>> GetServiceOrder(
      std::string_view service_order_id, const OptParms& parms = {}) const override;
  Result<rireroro::WithBody<rireroro::SDServiceOrder>> GetServiceOrderForHeadID(
      std::string_view head_id, const OptParms& parms = {}) const override;
  // A blank head id is an error here, because the grid behind it would read blank as no filter and
  // answer some other head's service order.
  Result<std::optional<std::string>> GetServiceOrderIdForHeadID(
      std::string_view head_id, const OptParms& parms = {}) const override;
  Result<rireroro::SDServiceOrder> ActivateServiceOrder(
      const rireroro::SDServiceOrder& order) const override;
  Result<rireroro::SDServiceOrder> CreateServiceOrder(
      std::string_view trade_order_id) const override;

  // Bundles.
  Result<model::OrderNumBundle> OrderNumBundleByHeadID(std::string_view head_id,
                                                       const OptParms& parms) const override;
  // Needs a row with harvesting work among the service order's contractor orders and fails without
  // one. A missing forwarding row is allowed and leaves the forwarder's numbers unset.
  Result<model::OrderNumBundle> OrderNumBundleByServiceOrderID(
      std::string_view service_order_id, const OptParms& parms = {}) const override;

  // Production and key figures.
  Result<KeyFiguresAnswer> KeyFigures(std::string_view order_id,
                                      const OptParms& parms) const override;
  Result<std::string> KeyFiguresVMJSON(std::string_view order_id, bool include_produced,
                                       const OptParms& parms = {}) const override;
  // An order that the trade system does not know comes back as an error carrying EmptyResult,
  // which callers can look for with As to tell absence from a failed request.
  Result<Fetched<rireroro::SDContractResult>> GetOrder(std::string_view order_id,
                                                       const OptParms& parms = {}) const override;
  Result<Fetched<rireroro::SDPickupLocations>> GetPickupLocations(
      std::string_view order_id, const OptParms& parms) const override;
  Result<Fetched<rireroro::SDTotalProducedMessages>> GetProducedMessages(
      std::string_view order_id, const OptParms& parms) const override;
  Result<Fetched<rireroro::SDReportedShippedToRoadMessages>> GetReportedShippedToRoadMessages(
      std::string_view order_id, std::string_view geoposition_id,
      const OptParms& parms) const override;
  Result<Fetched<rireroro::SDTotalShippedToRoadMessages>> GetTotalShippedToRoadMessages(
      std::string_view order_id, std::string_view geoposition_id,
      const OptParms& parms) const override;
  Result<rireroro::SDProducedResponse> PostProducedMessage(
      const Context& ctx, const rireroro::SDPostProducedMessage& message) const override;
  Result<rireroro::SDReportedShippedToRoadMessage> PostShippedToRoadMessage(
      const Context& ctx, const rireroro::SDPostShippedToRoadMessage& message) const override;
  // Joins several reads into one answer: pickup locations, harvested totals, and shipped totals
  // kept in a map by location id. It fails as a whole when its reads do, so a caller does not get
  // half of the volumes as if they were complete.
  Result<rireroro::SDVolumeStructs> FetchAllVolumeStructs(
      std::string_view order_id, const OptParms& parms = {}) const override;
  // The WreckAnswer carries both the decoded list and the HTTP answer it came from, so the status
  // code stays at hand beside the figures.
  Result<rireroro::WreckAnswer<rireroro::SDWreckageAndDowngradePerAssortment>>
  WreckAndDowngradePerAssortment(std::string_view order_id,
                                 const OptParms& parms = {}) const override;
  Result<rireroro::WreckAnswer<rireroro::SDWreckageAndDowngradeTotal>> WreckAndDowngradeTotal(
      std::string_view order_id, const OptParms& parms = {}) const override;

  // External purchase orders.
  Result<rireroro::WithRaw<rireroro::SDExtPurchaseOrder>> GetExtPurchaseOrder(
      std::string_view head_id, const OptParms& parms = {}) const override;
  // Changes the caller's order, hence the plain reference. On success its product lines have moved
  // into the answer and the head ids of its supply points are cleared; on failure the order keeps
  // its lines and ids, so the same object can be sent again. The lines are not stored yet: each
  // goes through PersistExtPurchaseLine.
  Result<rireroro::WithRaw<rireroro::SDExtPurchaseOrder>> CreateExtPurchaseOrder(
      rireroro::SDExtPurchaseOrder& order) const override;
  // Refuses an order whose head id is empty or all zeros before a request is sent. Other ids pass,
  // also those that hold a run of zeros.
  Result<rireroro::WithRaw<rireroro::SDExtPurchaseOrder>> UpdateExtPurchaseOrder(
      rireroro::SDExtPurchaseOrder& order) const override;
  // Takes a pointer so that no order can be given: null is answered with the error for a missing
  // head id and is not dereferenced.
  Result<rireroro::WithRaw<rireroro::SDExtPurchaseOrder>> ActivateExtPurchaseOrder(
      const rireroro::SDExtPurchaseOrder* order) const override;
  Status DeleteExtPurchaseOrder(std::string_view head_id) const override;
  Status DeleteExtOrderLine(std::string_view head_id, std::string_view line_id) const override;
  // The row version decides the request: a line without one is created, a line with one is updated
  // and must then have a line id too. The line needs its head id, and is tidied in place: spaces
  // leave the organisation number, and a start period in the past becomes the current month.
  Result<rireroro::WithRaw<rireroro::SDExtPurchaseLine>> PersistExtPurchaseLine(
      rireroro::SDExtPurchaseLine& line) const override;

  // Supply points and local locations. The two reads fail when the request does, though the
  // module hands back what was read.
  Result<rireroro::SDRetroSupplyPoint> CreateSupplyPoint(
      std::string_view head_id, const rireroro::SDRetroSupplyPoint& point) const override;
  // Both ids are required. With one of them blank the address would name something other than one
  // supply point, so the call fails before sending.
  Status DeleteSupplyPoint(std::string_view head_id, std::string_view group_id) const override;
  // The group id that CreateSupplyPoint answered must be set on the point; without it the call
  // fails.
  Result<rireroro::SDRetroSupplyPoint> UpdateSupplyPoint(
      const rireroro::SDRetroSupplyPoint& point) const override;
  // A 204 or a JSON null means no locations and gives an empty list. A 200 with no body at all is
  // an error, since callers drop the locations that a successful read leaves out.
  Result<rireroro::SDRetroLocalLocations> GetRetroLocalLocation(
      std::string_view head_id, const OptParms& parms) const override;
  Result<rireroro::SDRetroSupplyPoints> GetRetroSupplyPoints(std::string_view head_id,
                                                             const OptParms& parms) const override;
  // Needs both ids. Fields of a group that its type does not name are kept and written out again
  // when the group is turned back into JSON.
  Result<rireroro::SDVolumeDeliveredToRoadGroups> GetVolumeDeliveredToRoadGroup(
      std::string_view head_id, std::string_view supply_point_id,
      const OptParms& parms = {}) const override;
  Status MarkEverythingDeliveredToRoad(std::string_view head_id,
                                       std::string_view supply_point_id) const override;

  // Resale.
  Result<rireroro::WithRaw<rireroro::SDExtResaleCreateConnectionResponse>>
  CreateExtResaleConnection(const rireroro::SDExtResaleCreateConnection& connection) const override;
  Status DeleteExtResaleConnection(std::string_view shipment_id,
                                   std::string_view sale_order_id) const override;
  Result<rireroro::WithRaw<rireroro::SDExtResaleConnectionsResponse>>
  GetExtResaleExistingConnections(std::string_view id) const override;
  Result<rireroro::WithRaw<rireroro::SDPurchaseResale>> GetExtResaleOrderLines(
      std::string_view head_id) const override;
  Result<rireroro::WithRaw<rireroro::SDExtOrderLinesForResaleResponse>>
  GetExtResaleOrderLinesAllPeriods(std::string_view id) const override;
  Result<rireroro::WithRaw<rireroro::SDFFindSaleOrdersForPurchaseResaleResponse>>
  GetExtResaleShipmentList(std::string_view id) const override;
  // Only a 200 counts as saved, a 204 does not. The body of the answer is not read, so text that
  // is no JSON does not matter.
  Status SaveShipmentConnection(
      const rireroro::SDSaveShipmentConnection& connection) const override;

  // Files.
  Result<tradeclient::WithBody<rireroro::SDAttachmentInfos>> AttachmentsForContractorOrderID(
      std::string_view order_id, const OptParms& parms = {}) const override;
  Status DeleteAttachment(std::string_view file_id) const override;
  // Upper and lower case count as equal in the prefix: "KONTRAKT" also deletes a file whose name
  // starts with "kontrakt".
  Status DeleteAttachmentsWithPrefix(std::string_view order_id,
                                     std::string_view prefix) const override;
  Result<rireroro::SDAttachmentDownload> DownloadAttachment(
      std::string_view order_id, std::string_view file_id,
      const OptParms& parms = {}) const override;
  Result<rireroro::SDAttachmentFileDownload> DownloadAttachmentFile(
      std::string_view file_id, const OptParms& parms = {}) const override;
  Result<rireroro::SDAttachmentDownload> DownloadLatestAttachment(
      std::string_view order_id, std::string_view filename,
      const OptParms& parms = {}) const override;
  Result<rireroro::SDAttachmentInfos> LatestFileInfosForCoAndSo(
      std::string_view order_id, const OptParms& parms = {}) const override;
  Result<std::optional<rireroro::SDAttachmentInfo>> NewestAttachmentMatching(
      std::string_view order_id, const rireroro::AttachmentQuery& query,
      const OptParms& parms = {}) const override;
  // A double quote in the file name is stored as %22, so look for the stored form when reading the
  // name back; letters such as æ, ø and å stay as they are.
  Status UploadAttachment(const rireroro::SDAttachmentUpload& upload) const override;

  // Parties, buyers and the purchase-head grid.
  Result<rireroro::SDRegisterSearchPartyResultList> SearchParties(
      std::string_view text, std::string_view role) const override;
  Result<rireroro::SDMergedParty> RegisterParty(std::string_view org_num, std::string_view role,
                                                const OptParms& parms = {}) const override;
  Result<rireroro::SDAssortmentBuyersList> GetBuyersPerAssortment(
      std::string_view order_id, const OptParms& parms = {}) const override;
  Result<rireroro::SDContractorOrderSearchResult> GetContractorOrderSearchNoCache(
      const rireroro::SDContractorOrderSearchInput& search,
      std::optional<std::string_view> mode = std::nullopt) const override;
  Result<rireroro::PGetVPurchaseHeadGridByParamResult> GetPurchaseHeadGridByParam(
      const rireroro::PGetVPurchaseHeadGridByParamQuery& query,
      std::optional<std::string_view> mode = std::nullopt) const override;

  // Reference data, the older register's lists and the mock's close.
  Result<rireroro::WithJson<std::shared_ptr<const rireroro::SDCodeBook>>> GetCodeBookJson()
      const override;
  // The decoded book is shared and const, so holders read the same object and must not try to
  // change it. WithJson gives the JSON text beside the decoded value.
  Result<rireroro::WithJson<std::shared_ptr<const rireroro::SDCodebookTransport>>>
  GetCodebookTransport() const override;
  Result<rireroro::WithJson<std::vector<rireroro::SDIntKV>>> GetMeasurementMethods() const override;
  Result<rireroro::WithJson<std::vector<rireroro::SDIntKV>>> GetMeasuringPoints() const override;
  Result<rireroro::WithJson<rireroro::SDPriceListDetails>> GetPriceListDetails(
      const rireroro::PriceListDetailsQuery& query, const OptParms& parms = {}) const override;
  Result<rireroro::WithAnswer<std::vector<rireroro::SDWMeasurementTicketsResponse>>>
  MeasuringTickets(std::string_view order_id, const OptParms& parms = {}) const override;
  Result<rireroro::WithAnswer<rireroro::SDWMeasurementTicketDetailResponse>> MeasuringTicketDetail(
      std::string_view order_id, std::string_view ticket_id,
      const OptParms& parms = {}) const override;
  Result<rireroro::RetroCodebookAssortment> GetRetroCodebookAssortment() const override;
  Result<std::string> GetRetroCodebookAssortmentUrl() const override;
  Result<rireroro::RetroPartyResultSet> GetRetroParty(std::string_view org_num,
                                                      std::string_view name,
                                                      std::string_view role = "") const override;
  Result<rireroro::SDRetroPriceListResults> GetRetroPriceLists(
      const rireroro::PriceListQuery& query) const override;
  // Not a Result: status, value and an optional error come back side by side. Check the error
  // member first, because an empty list alone does not tell a failure from a party without buyers.
  rireroro::WithStatus<rireroro::SDRetroRegisterVsysParties> GetRegisterBuyers(
      std::string_view org_num) const override;
  rireroro::WithStatus<rireroro::SDRetroRegisterVsysParties> GetVsysSellerList(
      std::string_view org_num) const override;
  void CloseMock() const override;

 private:
  // The pointer is const, so it is set once by the constructor and can be read from several
  // threads without a lock; it also leaves this class without assignment. The const pointee limits
  // this class to the client's const operations.
  const std::shared_ptr<const rireroro::Client> client_;
};

// Checks a newly entered credential as rireroro::ValidateAndPersistCredentials does, storing it
// when the trade system takes it, and answers the client over it and whether a stored token
// vouched for it.
struct VerifiedLogin {
  // The client of this namespace, ready for use with the verified login. It is set when the call
  // succeeds; a refused credential gives an error in place of this struct.
  std::shared_ptr<Client> client;
  // False when the trade system itself was asked to take the credential.
  bool cached = false;
};
// A refused credential answers an error and no client, so a caller keeps its earlier client until
// this one succeeds. Both this function and the one it follows have the same name; qualify calls
// from code that uses both namespaces.
Result<VerifiedLogin> ValidateAndPersistCredentials(rireroro::ClientEnv env,
                                                    const tradeendpoints::Endpoint& endpoint,
                                                    const tradeendpoints::Credential& credential);

}  // namespace ovra::vsys
