// A trade client in memory, for planner tests: the contractor orders, search rows, bundles,
// supply points, local locations and key figures that a test puts in, answered as the trade
// system's client answers them. Any operation fails on demand, and every call is counted.
// Threads may share it, also while a test changes it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/oqtime/time.h"
#include "rireroro/tradeclient/planner_client.h"

namespace ovra::standin {

// A token with the facts a test gives it. Not changed once handed out.
class TradeToken final : public tradeclient::IToken {
 public:
  std::string access_token = "access";
  std::string retro_token = "retro";
  std::string full_name;
  std::string phone;
  std::vector<std::string> roles;
  bool expired = false;
  ValueMap claims;  // What Payload() answers.

  bool Expired() const override { return expired; }
  std::string GetFullName() const override { return full_name; }
  std::string GetPhone() const override { return phone; }
  std::string GetRole() const override { return "planner"; }
  Result<std::string> GetTokenForURL(std::string_view url) const override;
  bool HasRole(std::string_view role) const override;
  bool IsAdmin() const override { return HasRole("admin"); }
  Result<ValueMap> Payload() override { return claims; }
};

class InMemoryPlannerClient final : public tradeclient::PlannerClient {
 public:
  explicit InMemoryPlannerClient(std::string org_num = "100000000",
                                 std::string username = "planner@skog.no");

  // What a test puts in. A contractor order belongs to the purchase head of its `Order.OrderID`.
  void PutContractorOrder(const rireroro::SDContractorOrder& order);
  void PutSearchRow(const rireroro::SDContractorOrderSearchResultRow& row, double updated = 0);
  void PutBundle(std::string_view head_id, const model::OrderNumBundle& bundle);
  void PutSupplyPoints(std::string_view head_id, rireroro::SDRetroSupplyPoints points);
  void PutLocalLocations(std::string_view head_id, rireroro::SDRetroLocalLocations locations);
  void PutKeyFigures(std::string_view order_id, const rireroro::SDKeyFiguresResponse& figures);
  void PutCodeBook(rireroro::SDCodeBook book);
  // The trade system's party record of an organisation, and what every party search answers.
  void PutParty(rireroro::SDMergedParty party);
  void PutPartySearch(rireroro::SDRegisterSearchPartyResultList found);
  // The cache mode of the last RegisterParty().
  std::string LastPartyMode() const;
  // The product lines stored, by line id. A line pushed without an id is given one and a row
  // version; each push gives a new row version.
  std::vector<rireroro::SDExtPurchaseLine> Lines(std::string_view head_id) const;
  // The price lists offered for every query, and the details of one price list.
  void PutPriceLists(rireroro::SDRetroPriceListResults lists);
  void PutPriceListDetails(int64_t price_list_num, rireroro::SDPriceListDetails details);
  // The buyers per assortment of a contractor order; one without is an empty-result failure.
  void PutBuyersPerAssortment(std::string_view order_id, rireroro::SDAssortmentBuyersList buyers);
  // The last details query with the mode it came in.
  std::pair<rireroro::PriceListDetailsQuery, std::string> LastPriceListDetailsQuery() const;
  // The stored token; none removes it. A forced or first GetToken() logs in and stores `login`.
  void SetCachedToken(std::shared_ptr<TradeToken> token);
  void SetLoginToken(std::shared_ptr<TradeToken> token);

  // The files of the contractor and service orders, by order id, in upload order. An upload is
  // given the next file id and a created time one second after the last file's of any order,
  // from 2024-03-05T08:00:00 on; PutFile keeps the times it is given.
  void PutFile(const rireroro::SDAttachmentInfo& info, std::string data);
  std::vector<rireroro::SDAttachmentInfo> Files(std::string_view order_id) const;
  // The bytes of a file and the upload record it came with (a put file has none).
  std::optional<std::string> FileData(std::string_view file_id) const;
  std::optional<rireroro::SDAttachmentUpload> FileUpload(std::string_view file_id) const;

  // Every call of `operation` (its name, "GetToken") fails with `error` until cleared with none.
  void Fail(std::string_view operation, std::optional<Error> error);
  int Calls(std::string_view operation) const;
  // CreateSupplyPoint() creates the point but answers `error`, as when the trade system's answer
  // is lost on the way, until cleared with none.
  void LoseAnswer(std::string_view operation, std::optional<Error> error);
  // Runs after each RemoveCachedToken() that succeeds, under no lock: for a test that needs
  // something to happen at that moment of a logout.
  void OnRemoveCachedToken(std::function<void()> hook);
  // Runs at the start of each UploadAttachment(), under no lock: for a test that needs something
  // to happen while an upload is under way. None removes it.
  void OnUploadAttachment(std::function<void()> hook);
  int Logins() const;
  rireroro::SDRetroSupplyPoints SupplyPoints(std::string_view head_id) const;

  Result<tradeclient::WithBody<rireroro::SDAttachmentInfos>> AttachmentsForContractorOrderID(
      std::string_view order_id, const tradeclient::OptParms& parms) const override;
  Status DeleteAttachment(std::string_view file_id) const override;
  Status DeleteAttachmentsWithPrefix(std::string_view order_id,
                                     std::string_view prefix) const override;
  Result<rireroro::SDAttachmentDownload> DownloadAttachment(
      std::string_view order_id, std::string_view file_id,
      const tradeclient::OptParms& parms) const override;
  Result<std::optional<std::string>> GetServiceOrderIdForHeadID(
      std::string_view head_id, const tradeclient::OptParms& parms) const override;
  Result<std::optional<rireroro::SDAttachmentInfo>> NewestAttachmentMatching(
      std::string_view order_id, const rireroro::AttachmentQuery& query,
      const tradeclient::OptParms& parms) const override;
  Status UploadAttachment(const rireroro::SDAttachmentUpload& upload) const override;
  Result<tradeclient::ITokenPtr> CachedToken() const override;
  Status DeleteExtOrderLine(std::string_view head_id, std::string_view line_id) const override;
  Result<tradeclient::WithRaw<rireroro::SDExtPurchaseLine>> PersistExtPurchaseLine(
      rireroro::SDExtPurchaseLine& line) const override;
  Result<rireroro::SDRetroSupplyPoint> CreateSupplyPoint(
      std::string_view head_id, const rireroro::SDRetroSupplyPoint& point) const override;
  Status DeleteSupplyPoint(std::string_view head_id, std::string_view group_id) const override;
  std::string GetBearerSource() const override { return "sd"; }
  Result<tradeclient::WithJson<std::shared_ptr<const rireroro::SDCodeBook>>> GetCodeBookJson()
      const override;
  Result<tradeclient::Fetched<rireroro::SDContractorOrderSearchResultRow>>
  GetContractorOrderWithCache(std::string_view org_num, std::string_view order_id,
                              const tradeclient::OptParms& parms) const override;
  Result<tradeclient::ContractorOrderWithBody> GetContractorOrderWithHead(
      std::string_view order_id, const tradeclient::OptParms& parms) const override;
  Result<tradeclient::ContractorOrdersWithBody> GetContractorOrdersForHeadID(
      std::string_view head_id, const tradeclient::OptParms& parms) const override;
  tradeclient::CredentialPtr GetCredential() const override;
  std::string GetEmail() const override { return username_; }
  tradeendpoints::SDEnvironment GetEnv() const override { return tradeendpoints::SDEnvironment(); }
  std::string GetOrgNum() const override { return org_num_; }
  std::string GetPhone() const override;
  Result<rireroro::SDRetroLocalLocations> GetRetroLocalLocation(
      std::string_view head_id, const tradeclient::OptParms& parms) const override;
  Result<rireroro::SDRetroSupplyPoints> GetRetroSupplyPoints(
      std::string_view head_id, const tradeclient::OptParms& parms) const override;
  std::string GetTemplateKey() const override { return "sdtoken"; }
  Result<tradeclient::ITokenPtr> GetToken(bool force) const override;
  Result<std::string> GetTokenForURL(std::string_view url) const override;
  bool HasCachedToken() const override;
  Result<tradeclient::WithJson<rireroro::SDPriceListDetails>> GetPriceListDetails(
      const rireroro::PriceListDetailsQuery& query,
      const tradeclient::OptParms& parms) const override;
  Result<rireroro::SDRetroPriceListResults> GetRetroPriceLists(
      const rireroro::PriceListQuery& query) const override;
  Result<rireroro::SDAssortmentBuyersList> GetBuyersPerAssortment(
      std::string_view order_id, const tradeclient::OptParms& parms) const override;
  Result<tradeclient::KeyFiguresAnswer> KeyFigures(
      std::string_view order_id, const tradeclient::OptParms& parms) const override;
  Result<model::OrderNumBundle> OrderNumBundleByHeadID(
      std::string_view head_id, const tradeclient::OptParms& parms) const override;
  Status RemoveCachedToken() const override;
  Result<rireroro::SDMergedParty> RegisterParty(std::string_view org_num, std::string_view role,
                                                const tradeclient::OptParms& parms) const override;
  Result<rireroro::SDRegisterSearchPartyResultList> SearchParties(
      std::string_view text, std::string_view role) const override;
  Result<rireroro::SDRetroSupplyPoint> UpdateSupplyPoint(
      const rireroro::SDRetroSupplyPoint& point) const override;

 private:
  // Counts the call, and answers the failure set for it.
  Status Enter(std::string_view operation) const;
  Status EnterLocked(std::string_view operation) const;
  Result<tradeclient::ITokenPtr> TokenLocked(bool force) const;

  const std::string org_num_;
  const std::string username_;

  mutable std::mutex mutex_;
  mutable std::map<std::string, int, std::less<>> calls_;
  std::map<std::string, Error, std::less<>> failures_;
  std::map<std::string, Error, std::less<>> lost_answers_;
  std::map<std::string, rireroro::SDContractorOrder, std::less<>> orders_;
  std::map<std::string, tradeclient::Fetched<rireroro::SDContractorOrderSearchResultRow>,
           std::less<>>
      rows_;
  std::map<std::string, model::OrderNumBundle, std::less<>> bundles_;
  std::map<std::string, rireroro::SDMergedParty, std::less<>> parties_;
  rireroro::SDRegisterSearchPartyResultList party_search_;
  mutable std::string last_party_mode_;
  mutable std::map<std::string, rireroro::SDRetroSupplyPoints, std::less<>> supply_points_;
  mutable int next_group_ = 1;
  std::map<std::string, rireroro::SDRetroLocalLocations, std::less<>> local_locations_;
  std::map<std::string, rireroro::SDKeyFiguresResponse, std::less<>> key_figures_;
  rireroro::SDRetroPriceListResults price_lists_;
  std::map<int64_t, rireroro::SDPriceListDetails> price_list_details_;
  std::map<std::string, rireroro::SDAssortmentBuyersList, std::less<>> buyers_;
  mutable std::pair<rireroro::PriceListDetailsQuery, std::string> last_details_query_;
  std::shared_ptr<const rireroro::SDCodeBook> code_book_;
  mutable std::map<std::string, rireroro::SDExtPurchaseLine, std::less<>> lines_;
  mutable int next_line_ = 1;
  mutable std::shared_ptr<TradeToken> cached_token_;
  std::function<void()> on_remove_cached_token_;
  std::function<void()> on_upload_attachment_;
  std::shared_ptr<TradeToken> login_token_ = std::make_shared<TradeToken>();
  mutable int logins_ = 0;
  struct StoredFile {
    rireroro::SDAttachmentInfo info;
    std::string data;
    std::optional<rireroro::SDAttachmentUpload> upload;
  };
  mutable std::vector<StoredFile> files_;
  mutable int next_file_ = 1;
  mutable Time last_created_;
};

}  // namespace ovra::standin
