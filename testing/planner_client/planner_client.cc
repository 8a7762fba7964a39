/*
 * Plays the trade system from memory: tests put in orders, parties, price lists, files and tokens,
 * and the client operations answer from them. An operation normally takes the one mutex, calls
 * Enter() to be counted and perhaps refused, and only then reads or changes the stored data.
 * Helpers differ in whether they take the mutex or expect it held, which matters to anyone
 * combining them. Hooks run outside the mutex so that a test can call back into the client. Token
 * requests share one path that reuses the cached token or logs in.
 */
#include "testing/planner_client/planner_client.h"

#include <algorithm>
#include <utility>

#include "auth/tradeendpoints/credentials.h"
#include "base/error/kinds.h"
#include "base/format/format.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/text/unicode.h"
#include "base/value/json.h"

namespace ovra::standin {

using rireroro::SDRetroSupplyPoint;
using rireroro::SDRetroSupplyPoints;
using tradeclient::OptParms;

Result<std::string> TradeToken::GetTokenForURL(std::string_view url) const {
  return text::ToLower(url).find("/vhx/") != std::string::npos ? retro_token : access_token;
}

// Role names are compared without regard to case, and a token without roles has none.
bool TradeToken::HasRole(std::string_view role) const {
  return std::ranges::any_of(roles, [&](const auto& r) { return text::EqualFold(r, role); });
}

InMemoryPlannerClient::InMemoryPlannerClient(std::string org_num, std::string username)
    : org_num_(std::move(org_num)), username_(std::move(username)) {}

// An order without an id is kept under the empty id, and a later order with the same id replaces
// the earlier one.
void InMemoryPlannerClient::PutContractorOrder(const rireroro::SDContractorOrder& order) {
  const std::lock_guard lock(mutex_);
  orders_[order.OrderID.value_or("")] = order;
}

// The row and `updated` are kept together as the answer that GetContractorOrderWithCache() gives
// unchanged.
void InMemoryPlannerClient::PutSearchRow(const rireroro::SDContractorOrderSearchResultRow& row,
                                         double updated) {
  const std::lock_guard lock(mutex_);
  rows_[row.OrderID] = {row, updated};
}

// Feeds two operations: OrderNumBundleByHeadID() answers the whole bundle,
// GetServiceOrderIdForHeadID() just its service order id.
void InMemoryPlannerClient::PutBundle(std::string_view head_id,
                                      const model::OrderNumBundle& bundle) {
  const std::lock_guard lock(mutex_);
  bundles_[std::string(head_id)] = bundle;
}

void InMemoryPlannerClient::PutSupplyPoints(std::string_view head_id, SDRetroSupplyPoints points) {
  const std::lock_guard lock(mutex_);
  supply_points_[std::string(head_id)] = std::move(points);
}

void InMemoryPlannerClient::PutLocalLocations(std::string_view head_id,
                                              rireroro::SDRetroLocalLocations locations) {
  const std::lock_guard lock(mutex_);
  local_locations_[std::string(head_id)] = std::move(locations);
}

void InMemoryPlannerClient::PutKeyFigures(std::string_view order_id,
                                          const rireroro::SDKeyFiguresResponse& figures) {
  const std::lock_guard lock(mutex_);
  key_figures_[std::string(order_id)] = figures;
}

// The book is immutable once stored. Putting another swaps the pointer, so a caller that still
// holds the earlier book keeps it intact.
void InMemoryPlannerClient::PutCodeBook(rireroro::SDCodeBook book) {
  const std::lock_guard lock(mutex_);
  code_book_ = std::make_shared<const rireroro::SDCodeBook>(std::move(book));
}

// Lines are stored by line id, so this walks them all. A line without a head id is found by asking
// for the empty one.
std::vector<rireroro::SDExtPurchaseLine> InMemoryPlannerClient::Lines(
    std::string_view head_id) const {
  const std::lock_guard lock(mutex_);
  std::vector<rireroro::SDExtPurchaseLine> lines;
  for (const auto& [id, line] : lines_) {
    if (line.HeadID.value_or("") == head_id) lines.push_back(line);
  }
  return lines;
}

// The line is found by its id alone; the head id plays no part, so a line of another head would be
// deleted as well.
Status InMemoryPlannerClient::DeleteExtOrderLine(std::string_view /*head_id*/,
                                                 std::string_view line_id) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("DeleteExtOrderLine"));
  const auto found = lines_.find(line_id);
  if (found == lines_.end()) {
    return tradeclient::NewNotFound(Sprintf("line not found: %v", line_id));
  }
  lines_.erase(found);
  return {};
}

// Stores a copy and answers that copy with its JSON. The caller's `line` is left as it was, so the
// new id and row version have to be taken from the answer.
Result<tradeclient::WithRaw<rireroro::SDExtPurchaseLine>>
InMemoryPlannerClient::PersistExtPurchaseLine(rireroro::SDExtPurchaseLine& line) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("PersistExtPurchaseLine"));
  rireroro::SDExtPurchaseLine stored = line;
  // Ids and row versions draw on one counter. With the counter at 7, a new line becomes "line-7"
  // with "rv-8", and saving it again keeps the id and gives "rv-9".
  if (stored.LineID.value_or("").empty()) stored.LineID = Sprintf("line-%d", next_line_++);
  stored.RowVersion = Sprintf("rv-%d", next_line_++);
  stored.ModifiedLocally = false;
  lines_[*stored.LineID] = stored;
  ASSIGN_OR_RETURN(std::string raw, ToJson(stored));
  return tradeclient::WithRaw<rireroro::SDExtPurchaseLine>{std::move(stored), std::move(raw)};
}

void InMemoryPlannerClient::PutParty(rireroro::SDMergedParty party) {
  const std::lock_guard lock(mutex_);
  // std::move() is only a cast here: the key is looked up before the assignment moves the party's
  // contents away.
  parties_[party.OrgNum] = std::move(party);
}

void InMemoryPlannerClient::PutPartySearch(rireroro::SDRegisterSearchPartyResultList found) {
  const std::lock_guard lock(mutex_);
  party_search_ = std::move(found);
}

std::string InMemoryPlannerClient::LastPartyMode() const {
  const std::lock_guard lock(mutex_);
  return last_party_mode_;
}

Result<rireroro::SDMergedParty> InMemoryPlannerClient::RegisterParty(
    std::string_view org_num, std::string_view /*role*/, const tradeclient::OptParms& parms) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("RegisterParty"));
  // Noted after Enter(), so a call refused by Fail() leaves the mode of the call before it.
  // Without parameters the mode is recorded as empty.
  last_party_mode_ = parms ? parms->Mode : "";
  const auto found = parties_.find(org_num);
  // An unknown organisation answers an empty party and no error.
  if (found == parties_.end()) return rireroro::SDMergedParty{};
  return found->second;
}

// The search text and role are ignored: each search answers the list last given to
// PutPartySearch().
Result<rireroro::SDRegisterSearchPartyResultList> InMemoryPlannerClient::SearchParties(
    std::string_view /*text*/, std::string_view /*role*/) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("SearchParties"));
  return party_search_;
}

void InMemoryPlannerClient::PutPriceLists(rireroro::SDRetroPriceListResults lists) {
  const std::lock_guard lock(mutex_);
  price_lists_ = std::move(lists);
}

void InMemoryPlannerClient::PutPriceListDetails(int64_t price_list_num,
                                                rireroro::SDPriceListDetails details) {
  const std::lock_guard lock(mutex_);
  price_list_details_[price_list_num] = std::move(details);
}

std::pair<rireroro::PriceListDetailsQuery, std::string>
InMemoryPlannerClient::LastPriceListDetailsQuery() const {
  const std::lock_guard lock(mutex_);
  return last_details_query_;
}

Result<tradeclient::WithJson<rireroro::SDPriceListDetails>>
InMemoryPlannerClient::GetPriceListDetails(const rireroro::PriceListDetailsQuery& query,
                                           const OptParms& parms) const {
  const std::lock_guard lock(mutex_);
  // Noted before Enter(), so that a test sees the query even when the call is made to fail.
  last_details_query_ = {query, parms ? parms->Mode : ""};
  RETURN_IF_ERROR(Enter("GetPriceListDetails"));
  const auto it = price_list_details_.find(query.price_list_num);
  if (it == price_list_details_.end()) return NewEmptyResult("no such price list");
  // The JSON is made from the stored details, so the two halves of the answer agree.
  ASSIGN_OR_RETURN(std::string json, ToJson(it->second));
  return tradeclient::WithJson<rireroro::SDPriceListDetails>{it->second, std::move(json)};
}

void InMemoryPlannerClient::PutBuyersPerAssortment(std::string_view order_id,
                                                   rireroro::SDAssortmentBuyersList buyers) {
  const std::lock_guard lock(mutex_);
  buyers_[std::string(order_id)] = std::move(buyers);
}

// An order for which nothing was put answers an empty-result error, which differs from a list put
// in with no buyers.
Result<rireroro::SDAssortmentBuyersList> InMemoryPlannerClient::GetBuyersPerAssortment(
    std::string_view order_id, const OptParms& /*parms*/) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("GetBuyersPerAssortment"));
  const auto it = buyers_.find(order_id);
  if (it == buyers_.end()) return NewEmptyResult("no buyers for that order");
  return it->second;
}

Result<rireroro::SDRetroPriceListResults> InMemoryPlannerClient::GetRetroPriceLists(
    const rireroro::PriceListQuery& /*query*/) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("GetRetroPriceLists"));
  return price_lists_;
}

// Sets what the client holds already, as if an earlier login had left it. No login is counted.
void InMemoryPlannerClient::SetCachedToken(std::shared_ptr<TradeToken> token) {
  const std::lock_guard lock(mutex_);
  cached_token_ = std::move(token);
}

// Sets what the next login will yield; the cached token stays in use until it is missing, expired
// or passed over by force.
void InMemoryPlannerClient::SetLoginToken(std::shared_ptr<TradeToken> token) {
  const std::lock_guard lock(mutex_);
  login_token_ = std::move(token);
}

// The file is kept with the id and times given, and nothing checks for an id in use. Lookups by id
// answer the first match.
void InMemoryPlannerClient::PutFile(const rireroro::SDAttachmentInfo& info, std::string data) {
  const std::lock_guard lock(mutex_);
  files_.push_back({.info = info, .data = std::move(data)});
}

// Takes the mutex itself, so an operation that calls it must not be holding the mutex at that
// point.
std::vector<rireroro::SDAttachmentInfo> InMemoryPlannerClient::Files(
    std::string_view order_id) const {
  const std::lock_guard lock(mutex_);
  std::vector<rireroro::SDAttachmentInfo> infos;
  for (const StoredFile& file : files_) {
    if (file.info.OrderID == order_id) infos.push_back(file.info);
  }
  return infos;
}

std::optional<std::string> InMemoryPlannerClient::FileData(std::string_view file_id) const {
  const std::lock_guard lock(mutex_);
  for (const StoredFile& file : files_) {
    if (file.info.FileID == file_id) return file.data;
  }
  return std::nullopt;
}

// UploadAttachment() keeps the upload as it was received; PutFile() fills none in.
std::optional<rireroro::SDAttachmentUpload> InMemoryPlannerClient::FileUpload(
    std::string_view file_id) const {
  const std::lock_guard lock(mutex_);
  for (const StoredFile& file : files_) {
    if (file.info.FileID == file_id) return file.upload;
  }
  return std::nullopt;
}

// Unlike Fail(), this is for an operation that does its work and then reports an error, as when
// the reply is lost on the way. CreateSupplyPoint() consults it after storing the point.
void InMemoryPlannerClient::LoseAnswer(std::string_view operation, std::optional<Error> error) {
  const std::lock_guard lock(mutex_);
  if (error) {
    lost_answers_.insert_or_assign(std::string(operation), *std::move(error));
  } else if (auto it = lost_answers_.find(operation); it != lost_answers_.end()) {
    lost_answers_.erase(it);
  }
}

// The error stays in force for every later call until cleared with none. Enter() answers it before
// the operation touches its data.
void InMemoryPlannerClient::Fail(std::string_view operation, std::optional<Error> error) {
  const std::lock_guard lock(mutex_);
  if (error) {
    failures_.insert_or_assign(std::string(operation), *std::move(error));
  } else if (auto it = failures_.find(operation); it != failures_.end()) {
    failures_.erase(it);
  }
}

// Refused calls are included, and an operation that was never called counts 0.
int InMemoryPlannerClient::Calls(std::string_view operation) const {
  const std::lock_guard lock(mutex_);
  auto it = calls_.find(operation);
  return it == calls_.end() ? 0 : it->second;
}

// Counts the times a token request went past the cache, not the token requests themselves.
int InMemoryPlannerClient::Logins() const {
  const std::lock_guard lock(mutex_);
  return logins_;
}

// Reads what GetRetroSupplyPoints() would answer, but is not counted and cannot be made to fail,
// so a test can check the state without disturbing it.
SDRetroSupplyPoints InMemoryPlannerClient::SupplyPoints(std::string_view head_id) const {
  const std::lock_guard lock(mutex_);
  auto it = supply_points_.find(head_id);
  return it == supply_points_.end() ? SDRetroSupplyPoints{} : it->second;
}

// Takes the mutex for the length of Enter() only. It serves operations that go on to call Files(),
// which locks again; calling it with the mutex held would lock twice.
Status InMemoryPlannerClient::EnterLocked(std::string_view operation) const {
  const std::lock_guard lock(mutex_);
  return Enter(operation);
}

// The caller must hold the mutex. Counting comes before the failure lookup, so that Calls() covers
// refused calls as well.
Status InMemoryPlannerClient::Enter(std::string_view operation) const {
  auto [call, added] = calls_.try_emplace(std::string(operation), 0);
  ++call->second;
  if (auto it = failures_.find(operation); it != failures_.end()) return it->second;
  return {};
}

// The caller must hold the mutex, despite the name's likeness to EnterLocked(), which takes it.
// Each use counts as "GetToken", also when it comes from GetPhone() or GetTokenForURL().
Result<tradeclient::ITokenPtr> InMemoryPlannerClient::TokenLocked(bool force) const {
  RETURN_IF_ERROR(Enter("GetToken"));
  // A live cached token is answered without a login unless `force` is set.
  if (!force && cached_token_ && !cached_token_->Expired()) return cached_token_;
  ++logins_;
  // The login token is not checked for expiry. If it has expired, it is cached all the same and
  // the next request logs in again.
  cached_token_ = login_token_;
  return cached_token_;
}

// Answers the token as it is, expired or null, and never logs in.
Result<tradeclient::ITokenPtr> InMemoryPlannerClient::CachedToken() const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("CachedToken"));
  return tradeclient::ITokenPtr(cached_token_);
}

Result<SDRetroSupplyPoint> InMemoryPlannerClient::CreateSupplyPoint(
    std::string_view head_id, const SDRetroSupplyPoint& point) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("CreateSupplyPoint"));
  SDRetroSupplyPoint created = point;
  // One number serves all three ids: at 5 they are "group-5", "pickup-5" and "turning-5". Ids and
  // head that the caller filled in are overwritten.
  const int number = next_group_++;
  created.HeadID = head_id;
  created.GroupID = Sprintf("group-%d", number);
  created.PickupPoint.GeoPositionID = Sprintf("pickup-%d", number);
  created.TurningPoint.GeoPositionID = Sprintf("turning-%d", number);
  supply_points_[std::string(head_id)].push_back(created);
  // Checked after the point is stored, so the caller gets an error although the point exists. A
  // caller that simply tries again creates a second point with a new group id.
  if (auto lost = lost_answers_.find("CreateSupplyPoint"); lost != lost_answers_.end()) {
    return lost->second;
  }
  return created;
}

Status InMemoryPlannerClient::DeleteSupplyPoint(std::string_view head_id,
                                                std::string_view group_id) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("DeleteSupplyPoint"));
  // For an unknown head this adds an empty list, which the reading methods answer just like a
  // missing one.
  auto& points = supply_points_[std::string(head_id)];
  if (std::erase_if(points, [&](const auto& p) { return p.GroupID == group_id; }) == 0) {
    return Errorf("unexpected status code deleting supply point %v: %v", head_id, 404);
  }
  return {};
}

// Rows are found by order id alone; the organisation and parameters have no effect.
Result<tradeclient::Fetched<rireroro::SDContractorOrderSearchResultRow>>
InMemoryPlannerClient::GetContractorOrderWithCache(std::string_view /*org_num*/,
                                                   std::string_view order_id,
                                                   const OptParms& /*parms*/) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("GetContractorOrderWithCache"));
  auto it = rows_.find(order_id);
  if (it == rows_.end())
    return NewEmptyResult(Sprintf("empty search result for order %v", order_id));
  return it->second;
}

Result<tradeclient::ContractorOrderWithBody> InMemoryPlannerClient::GetContractorOrderWithHead(
    std::string_view order_id, const OptParms& /*parms*/) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("GetContractorOrderWithHead"));
  auto it = orders_.find(order_id);
  if (it == orders_.end()) return NewEmptyResult("not found");
  // The body is produced from the stored order on each call, so it matches the order answered
  // beside it.
  ASSIGN_OR_RETURN(auto body, ToJson(it->second));
  return tradeclient::ContractorOrderWithBody{it->second, std::move(body)};
}

Result<tradeclient::ContractorOrdersWithBody> InMemoryPlannerClient::GetContractorOrdersForHeadID(
    std::string_view head_id, const OptParms& /*parms*/) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("GetContractorOrdersForHeadID"));
  tradeclient::ContractorOrdersWithBody answer;
  for (const auto& [id, order] : orders_) {
    // The head is compared with the order id nested in `Order`, not with the key the order is
    // stored under. When none matches, the answer is an empty list and no error.
    if (order.Order.OrderID == head_id) answer.orders.push_back(order);
  }
  ASSIGN_OR_RETURN(answer.body, ToJson(answer.orders));
  return answer;
}

// Needs no lock: it reads only the name and organisation number given to the constructor.
tradeclient::CredentialPtr InMemoryPlannerClient::GetCredential() const {
  return std::make_shared<tradeendpoints::Credential>(username_, "", org_num_);
}

std::string InMemoryPlannerClient::GetPhone() const {
  const std::lock_guard lock(mutex_);
  // This can log in and count a login. If the token request fails, the username takes the place of
  // the phone number.
  auto token = TokenLocked(false);
  return token ? (*token)->GetPhone() : username_;
}

// A head without locations answers an empty value, where KeyFigures() and the bundle lookup answer
// an error.
Result<rireroro::SDRetroLocalLocations> InMemoryPlannerClient::GetRetroLocalLocation(
    std::string_view head_id, const OptParms& /*parms*/) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("GetRetroLocalLocation"));
  auto it = local_locations_.find(head_id);
  return it == local_locations_.end() ? rireroro::SDRetroLocalLocations{} : it->second;
}

Result<SDRetroSupplyPoints> InMemoryPlannerClient::GetRetroSupplyPoints(
    std::string_view head_id, const OptParms& /*parms*/) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("GetRetroSupplyPoints"));
  auto it = supply_points_.find(head_id);
  return it == supply_points_.end() ? SDRetroSupplyPoints{} : it->second;
}

Result<tradeclient::ITokenPtr> InMemoryPlannerClient::GetToken(bool force) const {
  const std::lock_guard lock(mutex_);
  return TokenLocked(force);
}

Result<std::string> InMemoryPlannerClient::GetTokenForURL(std::string_view url) const {
  const std::lock_guard lock(mutex_);
  // The token is used directly, so a test needs to have set a login token or a live cached one.
  ASSIGN_OR_RETURN(auto token, TokenLocked(false));
  return token->GetTokenForURL(url);
}

// A failure set for this operation comes out as false, since there is no error to answer. An
// expired token still counts as cached.
bool InMemoryPlannerClient::HasCachedToken() const {
  const std::lock_guard lock(mutex_);
  return Enter("HasCachedToken").has_value() && cached_token_ != nullptr;
}

Result<tradeclient::WithJson<std::shared_ptr<const rireroro::SDCodeBook>>>
InMemoryPlannerClient::GetCodeBookJson() const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("GetCodeBookJson"));
  if (code_book_ == nullptr) return NewEmptyResult("no code book");
  ASSIGN_OR_RETURN(std::string json, ToJson(*code_book_));
  // The caller shares the stored book, while the JSON is made anew for each call.
  return tradeclient::WithJson<std::shared_ptr<const rireroro::SDCodeBook>>{code_book_,
                                                                            std::move(json)};
}

Result<tradeclient::KeyFiguresAnswer> InMemoryPlannerClient::KeyFigures(
    std::string_view order_id, const OptParms& /*parms*/) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("KeyFigures"));
  auto it = key_figures_.find(order_id);
  if (it == key_figures_.end()) return NewEmptyResult("not found");
  tradeclient::KeyFiguresAnswer answer{.figures = it->second};
  ASSIGN_OR_RETURN(answer.answer.Body, ToJson(it->second));
  // Stored figures are presented as a successful HTTP answer; a missing order has already left
  // with an error above.
  answer.answer.StatusCode = 200;
  return answer;
}

Result<model::OrderNumBundle> InMemoryPlannerClient::OrderNumBundleByHeadID(
    std::string_view head_id, const OptParms& /*parms*/) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("OrderNumBundleByHeadID"));
  auto it = bundles_.find(head_id);
  // Here a head without a bundle is an error, while GetServiceOrderIdForHeadID() treats the same
  // case as no id.
  if (it == bundles_.end()) {
    return NewEmptyResult(Sprintf("cannot get bundle without service order for %v", head_id));
  }
  return it->second;
}

Result<tradeclient::WithBody<rireroro::SDAttachmentInfos>>
InMemoryPlannerClient::AttachmentsForContractorOrderID(std::string_view order_id,
                                                       const OptParms& /*parms*/) const {
  // The mutex is free again before Files() takes it. Another thread may therefore change the files
  // between the counting and the reading.
  RETURN_IF_ERROR(EnterLocked("AttachmentsForContractorOrderID"));
  return tradeclient::WithBody<rireroro::SDAttachmentInfos>{.value = Files(order_id)};
}

Status InMemoryPlannerClient::DeleteAttachment(std::string_view file_id) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("DeleteAttachment"));
  const auto erased =
      std::erase_if(files_, [&](const StoredFile& file) { return file.info.FileID == file_id; });
  // Nothing erased means the id is unknown, reported the way a 404 answer would be.
  if (erased == 0) return Errorf("unexpected status code %v", 404);
  return {};
}

// Compares names without regard to case, so the prefix "Map" removes "map-1.pdf" of this order.
// Finding nothing is a success, unlike in DeleteAttachment(), and an empty prefix removes all of
// the order's files.
Status InMemoryPlannerClient::DeleteAttachmentsWithPrefix(std::string_view order_id,
                                                          std::string_view prefix) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("DeleteAttachmentsWithPrefix"));
  const std::string lower = text::ToLower(prefix);
  std::erase_if(files_, [&](const StoredFile& file) {
    return file.info.OrderID == order_id && text::ToLower(file.info.Filename).starts_with(lower);
  });
  return {};
}

Result<rireroro::SDAttachmentDownload> InMemoryPlannerClient::DownloadAttachment(
    std::string_view order_id, std::string_view file_id, const OptParms& /*parms*/) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("DownloadAttachment"));
  // The trade system hands a service order's file out by a contractor order of the same head.
  for (const StoredFile& file : files_) {
    if (file.info.FileID != file_id) continue;
    return rireroro::SDAttachmentDownload{
        .Filename = file.info.Filename, .ContentType = "attachment", .Data = file.data};
  }
  return Errorf("no file %v for order %v", file_id, order_id);
}

Result<std::optional<std::string>> InMemoryPlannerClient::GetServiceOrderIdForHeadID(
    std::string_view head_id, const OptParms& /*parms*/) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("GetServiceOrderIdForHeadID"));
  auto it = bundles_.find(head_id);
  // No bundle means a successful answer with no id in it.
  if (it == bundles_.end()) return std::optional<std::string>();
  return it->second.ServiceOrderID;
}

Result<std::optional<rireroro::SDAttachmentInfo>> InMemoryPlannerClient::NewestAttachmentMatching(
    std::string_view order_id, const rireroro::AttachmentQuery& query,
    const OptParms& /*parms*/) const {
  // Locks only for the count, because Files() below takes the mutex itself. The matching then
  // works on a copy of the order's files.
  RETURN_IF_ERROR(EnterLocked("NewestAttachmentMatching"));
  std::optional<rireroro::SDAttachmentInfo> newest;
  // Starting at the Unix epoch means that a file dated then or earlier is never chosen.
  Time best = oqtime::FromUnix(0);
  for (const rireroro::SDAttachmentInfo& info : Files(order_id)) {
    // One matching alternative is enough. Within an alternative a prefix takes precedence and its
    // Contains is ignored; with both empty it matches nothing.
    const bool matches = std::ranges::any_of(query.Ors, [&](const auto& primitive) {
      const std::string name = text::ToLower(info.Filename);
      if (!primitive.Prefix.empty()) return name.starts_with(text::ToLower(primitive.Prefix));
      return !primitive.Contains.empty() &&
             name.find(text::ToLower(primitive.Contains)) != std::string::npos;
    });
    const Result<Time> created = oqtime::TimeFromTFormattedString(info.Created);
    // Files whose time cannot be parsed are passed over. On equal times the first stays: of files
    // made at 08:00:00, 08:00:05 and 08:00:05, the second is answered.
    if (!matches || !created || *created <= best) continue;
    best = *created;
    newest = info;
  }
  return newest;
}

Status InMemoryPlannerClient::UploadAttachment(const rireroro::SDAttachmentUpload& upload) const {
  std::function<void()> hook;
  {
    // The hook is copied under the lock and run without it, so it may wait or call the client. At
    // that moment the upload is neither counted nor stored.
    const std::lock_guard lock(mutex_);
    hook = on_upload_attachment_;
  }
  if (hook) hook();
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("UploadAttachment"));
  Time created = oqtime::FromUnix(1709625600);  // 2024-03-05T08:00:00
  // Each upload is dated at least a second after every stored file, so that it is the newest. With
  // a file from 09:00:00 that day, the next upload gets 09:00:01.
  for (const StoredFile& file : files_) {
    if (const Result<Time> t = oqtime::TimeFromTFormattedString(file.info.Created);
        t && *t >= created) {
      created = *t + std::chrono::seconds(1);
    }
  }
  // Remembers the last upload even when its file has been deleted: after one at 08:00:00 is
  // removed, the next still gets 08:00:01 and not the same time again.
  if (last_created_ >= created) created = last_created_ + std::chrono::seconds(1);
  last_created_ = created;
  const std::string stamp = oqtime::Format(created, oqtime::kDateTTime, oqtime::Zone::Utc());
  files_.push_back({.info = {.FileID = Sprintf("file-%d", next_file_++),
                             .OrderID = upload.OrderID,
                             .Filename = upload.Filename,
                             .Message = upload.Message,
                             .CreatedByName = upload.CreatedByName,
                             .LastModified = stamp,
                             .Created = stamp},
                    .data = upload.Data,
                    .upload = upload});
  return {};
}

Status InMemoryPlannerClient::RemoveCachedToken() const {
  std::function<void()> hook;
  {
    const std::lock_guard lock(mutex_);
    // A refused call returns here, with the token still cached and the hook not run.
    RETURN_IF_ERROR(Enter("RemoveCachedToken"));
    cached_token_ = nullptr;
    hook = on_remove_cached_token_;
  }
  // By now the token is gone and the mutex free, so the hook can look at the client or put in a
  // new token.
  if (hook) hook();
  return {};
}

void InMemoryPlannerClient::OnRemoveCachedToken(std::function<void()> hook) {
  const std::lock_guard lock(mutex_);
  on_remove_cached_token_ = std::move(hook);
}

// The hook stays for all later uploads; an empty function takes it away.
void InMemoryPlannerClient::OnUploadAttachment(std::function<void()> hook) {
  const std::lock_guard lock(mutex_);
  on_upload_attachment_ = std::move(hook);
}

Result<SDRetroSupplyPoint> InMemoryPlannerClient::UpdateSupplyPoint(
    const SDRetroSupplyPoint& point) const {
  const std::lock_guard lock(mutex_);
  RETURN_IF_ERROR(Enter("UpdateSupplyPoint"));
  // Updating never makes up an id, so a point without a group id is refused before the search.
  if (point.GroupID.empty()) {
    return Errorf("unable to update supply points without group id %v", point.Name);
  }
  // The search covers just the list of the point's own head. A match is replaced as a whole, not
  // merged, and the stored result is answered; a group kept under another head ends in the 404
  // below.
  for (auto& stored : supply_points_[point.HeadID]) {
    if (stored.GroupID == point.GroupID) return stored = point;
  }
  return Errorf("unexpected status code %v saving new map points", 404);
}

}  // namespace ovra::standin
