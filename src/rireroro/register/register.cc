/*
 * Looks up parties, buyers, sellers, the assortment code book and price lists in the trade
 * system's two registers, through a Client that the caller supplies. Each read builds its URL,
 * lets the client fetch and decode the answer, and passes a failure on as a Result or in a
 * WithStatus. The two registers describe a party differently, so RegisterParty picks one by role
 * and the MergedFrom overloads bring either form into SDMergedParty. BuyerNameForVsysNum then
 * works on a merged party from either source. Nothing is kept between calls.
 */
#include "rireroro/register/register.h"

#include "base/error/kinds.h"
#include "base/http/url.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "base/value/json.h"
#include "base/value/record.h"

namespace ovra::rireroro {
namespace {

// The older code book's spelling of three keys, and the current one.
constexpr std::pair<std::string_view, std::string_view> kOlderAssortmentKeys[] = {
    {"AssortmentQualitys", "AssortmentQualities"},
    {"AssortmentCategorys", "AssortmentCategories"},
    {"ForestFundDutys", "ForestFundDuties"},
};

// The code book is read cache first, so the proxy keeps what answered it for an hour: an answer
// that holds none of the book's lists in either spelling (null, "{}", a message) would read as a
// book of empty lists, and no assortment could be chosen. It is a failure, as an empty answer is.
Status RequireCodebook(std::string_view body, const Value& decoded, std::string_view url) {
  const std::string request = text::Concat({"GET ", url});
  // Turns away an empty body first, before its decoded form is looked at.
  RETURN_IF_ERROR(RequireRecord(body, request));
  if (const ValueMap* answered = decoded.IfMap()) {
    // A default book turned into a Value supplies the list names, so a list added to the record is
    // recognized here without another table to maintain.
    const Value blank = ToValue(SDRetroCodebookAssortment{});
    for (const auto& [key, unused] : *answered) {
      for (const auto& [older, current] : kOlderAssortmentKeys) {
        // One known key is enough, in any ASCII letter case and whatever its value: an answer with
        // only an empty "AssortmentQualitys" list passes, while "{}" falls through to the failure
        // below.
        if (text::EqualFoldAscii(key, older)) return {};
      }
      for (const auto& [list, none] : *blank.IfMap()) {
        // ReadFromRegister is a member of the book but not one of its lists, so an answer that
        // holds nothing else does not count as a book.
        if (list != "ReadFromRegister" && text::EqualFoldAscii(key, list)) return {};
      }
    }
  }
  // The empty body makes RequireRecord give the same error as for an answer that really was empty,
  // so callers have one case to handle.
  return RequireRecord("", request);
}

// Decides whether a search text is a number or a name by counting; blanks and punctuation count
// for neither. "912 345 678" has 9 digits and no letters, so it is a number. "Vik 12" has 3
// letters against 2 digits, so it is a name. A tie such as "A1" and an empty text are names too.
bool LooksLikeNumber(std::string_view text) {
  int digits = 0, letters = 0;
  for (const char32_t c : text::ToChars(text)) {
    if (c >= U'0' && c <= U'9') ++digits;
    if (text::IsLetter(c)) ++letters;
  }
  return digits > letters;
}

// A party of either register by its number: an answer 404 says that the register does not know
// the number.
template <class Party>
Result<Party> ReadParty(const Client& client, std::string_view url, std::string_view org_num,
                        const OptParms& parms) {
  Party party;
  const Reply reply = client.Unmarshal(url, party, parms);
  if (!reply.error) return party;
  // Only the empty result is reworded, to name the number that was asked for. Other errors go back
  // unchanged, so a failed request is not mistaken for an unknown party.
  if (reply.error->As<EmptyResult>() != nullptr) {
    return NewEmptyResult(text::Concat({"unknown org ", org_num}));
  }
  return *reply.error;
}

// The received value as text: a JSON text as it is, nothing as empty, any other in its JSON form.
std::string AsText(const std::optional<Value>& value) {
  if (!value || value->IsNull()) return "";
  if (const std::string* text = value->IfText()) return *text;
  // A JSON number such as 12345678 becomes the text "12345678". A value that can't be written as
  // JSON becomes empty, so the caller gets no error.
  return ToJson(*value).value_or("");
}

// Copies member by member because the two types share no base here and spell some names
// differently, such as PartyId and PartyID. A member added to both types must be added here as
// well, or it silently keeps its default.
SDMergedVsysParty MergedFrom(const SDRegisterVsysPartyRetro& party) {
  SDMergedVsysParty merged{.PartyVSYSNum = party.PartyVSYSNum,
                           .SellNum = party.SellNum,
                           .BuyNum = party.BuyNum,
                           .PartyID = party.PartyId,
                           .LiableMuniNum = party.LiableMuniNum,
                           .LiableMuni = party.LiableMuni,
                           .Name = party.Name,
                           .Address = party.Address,
                           .ZipCode = party.ZipCode,
                           .City = party.City,
                           .CountryCode = party.CountryCode,
                           .CountryName = party.CountryName,
                           .Inactive = party.Inactive,
                           .InactiveDate = party.InactiveDate,
                           .TransportCompanyNum = party.TransportCompanyNum,
                           .HasVhClient = party.HasVhClient};
  for (const SDRegisterVSYSInternalRetro& internal : party.VsysInternalList) {
    merged.VsysInternalList.push_back({.VSYSNum = internal.VSYSNum,
                                       .VSYSIntNum = internal.VSYSIntNum,
                                       .Description = internal.Description,
                                       .Latitude = internal.Latitude,
                                       .Longitude = internal.Longitude,
                                       .Inactive = internal.Inactive,
                                       .InactiveDate = internal.InactiveDate});
  }
  return merged;
}

// "Role" is sent only when a role is given.
std::string SearchBody(std::string_view org_num, std::string_view name, int64_t page,
                       std::optional<std::string_view> role) {
  // The texts go through ToJson, which adds the quotes and escapes what is inside, so a quote in a
  // name can't break the body. For page 2 and role BUYER with empty texts the result is
  // {"SearchOrgNum":"","SearchName":"","Take":null,"Page":2,"Role":"BUYER","UseShortlist":false,"ShortlistId":null}.
  std::string body = Sprintf(R"({"SearchOrgNum":%s,"SearchName":%s,"Take":null,"Page":%d)",
                             ToJson(std::string(org_num)).value_or("\"\""),
                             ToJson(std::string(name)).value_or("\"\""), page);
  // An optional that holds an empty text still sends "Role":"". Only nullopt leaves the key out.
  if (role) body += Sprintf(R"(,"Role":%s)", ToJson(std::string(*role)).value_or("\"\""));
  return body + R"(,"UseShortlist":false,"ShortlistId":null})";
}

// The shared last step of GetRetroParty and GetRetroPartyByPage. The body is taken by value and
// moved into the request.
Result<RetroPartyResultSet> PostSearch(const Client& client, std::string body) {
  ASSIGN_OR_RETURN(const std::string url, GetRetroPartySearchUrl(client));
  RetroPartyResultSet results;
  const Reply reply =
      client.Unmarshal(url, results, ReqParms{.method = "POST", .body = std::move(body)});
  RETURN_IF_ERROR(reply.status());
  return results;
}

}  // namespace

Result<SDRegisterSearchPartyResultList> SearchParties(const Client& client, std::string_view text,
                                                      std::string_view role) {
  return SearchPartiesWithParms(client, text, role);
}

Result<SDRegisterSearchPartyResultList> SearchPartiesWithParms(const Client& client,
                                                               std::string_view text,
                                                               std::string_view role,
                                                               const OptParms& parms) {
  // LooksLikeNumber chooses the query parameter, so the same box can take a number or a name. In
  // the number branch the escaped blanks are changed from "+" to "%20", giving "912%20345%20678";
  // this has to come after the escaping, or the percent signs would be escaped again.
  const std::string url =
      LooksLikeNumber(text)
          // The number goes as it is typed, blanks included, but escaped, so that no character
          // of it can end the parameter or the path.
          ? Sprintf("%s/rest/Register/SearchParties?role=%s&organizationNumber=%s",
                    client.GetRootUrl(), role,
                    text::ReplaceAll(http::QueryEscape(text), "+", "%20"))
          : Sprintf("%s/rest/Register/SearchParties?role=%s&name=%s", client.GetRootUrl(), role,
                    http::QueryEscape(text));
  SDRegisterSearchPartyResultList found;
  const Reply reply = client.Unmarshal(url, found, parms);
  RETURN_IF_ERROR(reply.status());
  return found;
}

Result<SDRegisterParty> RegisterPartyForOrgNr(const Client& client, std::string_view org_num,
                                              const OptParms& parms) {
  if (org_num.empty()) return Errorf("missing orgNr");
  // A number shorter than 9 bytes gives an empty party and no error, without a request. Callers
  // must therefore look at the party's content: "12345678" succeeds but finds nothing, while an
  // empty number is an error.
  if (org_num.size() < 9) return SDRegisterParty{};
  return ReadParty<SDRegisterParty>(
      client, text::Concat({client.GetRootUrl(), "/rest/register/Party/", org_num}), org_num,
      parms);
}

// Has no length check, unlike RegisterPartyForOrgNr, so a short number is sent to the older
// register. Through RegisterParty such a number never gets this far.
Result<SDRegisterPartyRetro> RegisterPartyRetro(const Client& client, std::string_view org_num,
                                                const OptParms& parms) {
  if (org_num.empty()) return Errorf("missing orgNr");
  ASSIGN_OR_RETURN(const std::string root, client.GetRetroRootUrl());
  return ReadParty<SDRegisterPartyRetro>(
      client, text::Concat({root, "/vhx/api/v1/Register/Party?orgNr=", org_num}), org_num, parms);
}

SDMergedParty MergedFrom(const SDRegisterParty& party) {
  // Each inner pair of braces fills one of the two leading parts of the merged party from the same
  // source. The overload for SDRegisterPartyRetro names their members: identity and postal details
  // first, then municipality and inactivity.
  SDMergedParty merged{{party}, {party}};
  merged.OrgTypeName = party.OrgTypeName;
  // Only this register gives roles. A party merged from the older one has its buyers and sellers
  // in VsysBuyerList and VsysSellerList, which this overload leaves empty.
  merged.Roles = party.Roles;
  merged.OrgTypeNum = party.OrgTypeNum;
  merged.Name2 = party.Name2;
  merged.EMail = party.EMail;
  merged.WebSite = party.WebSite;
  merged.PhoneNum1 = party.PhoneNum1;
  merged.PhoneNum2 = party.PhoneNum2;
  merged.CountyNum = party.CountyNum;
  merged.CountyName = party.CountyName;
  // Departments are rebuilt one by one because Name becomes DepartmentName. The older register's
  // list goes to a different member, Departments.
  for (const SDRegisterPartyDepartment& department : party.PartyDepartment) {
    merged.PartyDepartment.push_back({.PartyDepartmentID = department.PartyDepartmentId,
                                      .DepartmentNum = department.DepartmentNum,
                                      .DepartmentName = department.Name,
                                      .Inactive = department.Inactive});
  }
  return merged;
}

SDMergedParty MergedFrom(const SDRegisterPartyRetro& party) {
  // The older party is named member by member, since its spelling differs from the merged one, as
  // in PartyId. Designated initializers must stay in the order in which the members are declared.
  SDMergedParty merged{{.PartyID = party.PartyId,
                        .OrgNum = party.OrgNum,
                        .Name = party.Name,
                        .Address = party.Address,
                        .ZipCode = party.ZipCode,
                        .City = party.City,
                        .CountryCode = party.CountryCode,
                        .CountryName = party.CountryName},
                       {.MuniNum = party.MuniNum,
                        .MuniName = party.MuniName,
                        .Inactive = party.Inactive,
                        .InactiveDate = party.InactiveDate}};
  merged.OrgTypeNum = party.OrgTypeNum;
  merged.Name2 = party.Name2;
  merged.EMail = party.EMail;
  merged.WebSite = party.WebSite;
  // The first phone number is made a text whatever JSON form it came in, while the second stays a
  // Value and is a default Value when absent. Readers of the merged party have to treat the two
  // differently.
  merged.PhoneNum1 = AsText(party.PhoneNum1);
  merged.PhoneNum2 = party.PhoneNum2.value_or(Value());
  merged.CountyNum = party.CountyNum;
  merged.CountyName = party.CountyName;
  merged.Departments = party.Departments;
  merged.HasVhClient = party.HasVhClient;
  for (const auto& buyer : party.VsysBuyerList) merged.VsysBuyerList.push_back(MergedFrom(buyer));
  for (const auto& seller : party.VsysSellerList) {
    merged.VsysSellerList.push_back(MergedFrom(seller));
  }
  return merged;
}

Result<SDMergedParty> RegisterParty(const Client& client, std::string_view org_num,
                                    std::string_view role, const OptParms& parms) {
  if (org_num.empty()) return Errorf("missing orgNum");
  // Checked before the role, so a short number gives an empty party even with a role that is not
  // supported. "123" with role "X" is a success, not an error.
  if (org_num.size() < 9) return SDMergedParty{};
  // Roles are compared exactly, in capitals. The contractor roles are read from the current
  // register, and SELLER and BUYER from the older one.
  if (role == "CONTRACTOR" || role == "CONTRACTORCOMPANY") {
    ASSIGN_OR_RETURN(const SDRegisterParty party, RegisterPartyForOrgNr(client, org_num, parms));
    return MergedFrom(party);
  }
  if (role == "SELLER" || role == "BUYER") {
    ASSIGN_OR_RETURN(const SDRegisterPartyRetro party, RegisterPartyRetro(client, org_num, parms));
    return MergedFrom(party);
  }
  return Errorf("unsupported role: %s (supported: CONTRACTOR, CONTRACTORCOMPANY, SELLER, BUYER)",
                role);
}

std::string BuyerNameForVsysNum(const SDMergedParty* party, int64_t vsys_num) {
  // Without the check on the number, 0 would match an entry whose own number is 0 and give the
  // name of an unrelated buyer.
  if (party == nullptr || vsys_num <= 0) return "";
  // Both places are searched because a merged party has its buyers in Roles or in VsysBuyerList,
  // depending on its source. The first match wins, and an entry found under Roles ends the search.
  for (const SDRegisterRole& role : party->Roles) {
    if (role.RoleName != "BUYER") continue;
    for (const SDRegisterRoleParty& buyer : role.PartyVsys) {
      if (buyer.PartyVsysNum == vsys_num) return std::string(text::TrimSpace(buyer.Name));
    }
  }
  for (const SDMergedVsysParty& buyer : party->VsysBuyerList) {
    // The older register has two numbers for a buyer, and a match on either is enough.
    if (buyer.PartyVSYSNum == vsys_num || buyer.BuyNum == vsys_num) {
      return std::string(text::TrimSpace(buyer.Name));
    }
  }
  // An empty text means no match, but a matching buyer with a blank name gives the same, so it
  // does not prove that the number is unknown.
  return "";
}

Result<RetroPartyResultSet> GetRetroParty(const Client& client, std::string_view org_num,
                                          std::string_view name, std::string_view role) {
  // Asks for page 0 only. An empty role becomes nullopt, so the request has no "Role" at all,
  // where GetRetroPartyByPage sends the role it was given even when that is empty.
  return PostSearch(
      client, SearchBody(org_num, name, 0, role.empty() ? std::nullopt : std::optional(role)));
}

Result<RetroPartyResultSet> GetRetroPartyByPage(const Client& client, int64_t page,
                                                std::string_view role) {
  return PostSearch(client, SearchBody("", "", page, role));
}

// Makes one feature for each hit, in the same order. Fts joins name and address with a blank, and
// the hit is copied, so the result set stays as it was.
std::vector<RetroPartyResultFeature> Features(const RetroPartyResultSet& results,
                                              std::string_view role) {
  std::vector<RetroPartyResultFeature> features;
  for (const RetroPartyResult& hit : results.ResultSet) {
    RetroPartyResultFeature feature{
        .Attributes = {.Result = hit, .Fts = hit.Name + " " + hit.Address}};
    // Adds the first letter of the role to the id, so that a party found both as seller and as
    // buyer gets two ids: "42" becomes "42_S" and "42_B". Roles that start with the same letter
    // get the same ending.
    if (!role.empty()) feature.Attributes.Result.PartyId += "_" + std::string(role.substr(0, 1));
    features.push_back(std::move(feature));
  }
  return features;
}

WithStatus<SDRetroRegisterVsysParties> GetVsysSellerList(const Client& client,
                                                         std::string_view org_num) {
  WithStatus<SDRetroRegisterVsysParties> read;
  const Result<std::string> root = client.GetRetroRootUrl();
  if (!root) {
    read.error = root.error();
    return read;
  }
  const Reply reply = client.Unmarshal(
      text::Concat(
          {*root, "/vhx/api/register/GetSellerList?orgNum=", text::ReplaceAll(org_num, " ", "")}),
      read.value);
  // The status of the answer is kept even when there is an error too; 0 means that no answer came.
  // Callers have to look at the error as well, since decoding can fail on a good status.
  read.status = reply.answer ? reply.answer->StatusCode : 0;
  read.error = reply.error;
  return read;
}

WithStatus<SDRetroRegisterVsysParties> GetRegisterBuyers(const Client& client,
                                                         std::string_view org_num) {
  WithStatus<SDRetroRegisterVsysParties> read;
  const Result<std::string> url = GetRetroRegisterBuyersUrl(client, org_num);
  if (!url) {
    read.error = url.error();
    return read;
  }
  const Reply reply = client.UnmarshalCacheThenWeb(*url, read.value);
  // Tested before the general error, which would otherwise turn a refused login into 500 and hide
  // that the caller must sign in again.
  if (reply.answer && reply.answer->StatusCode == 401) {
    return {.status = 401, .error = Errorf("unauthorized")};
  }
  // Any other failure becomes 500 whatever status the answer had, and a fresh result is returned,
  // so no half-read list goes out with it.
  if (reply.error) return {.status = 500, .error = reply.error};
  read.status = 200;
  return read;
}

Result<RetroCodebookAssortment> GetRetroCodebookAssortment(const Client& client) {
  ASSIGN_OR_RETURN(const std::string url, GetRetroCodebookAssortmentUrl(client));
  RetroCodebookAssortment read;
  Reply reply = client.UnmarshalCacheThenWeb(url, read.book);
  RETURN_IF_ERROR(reply.status());
  // The answer may be used only after the status check above. Moving the body out avoids a copy,
  // and reply.answer->Body must not be read afterwards.
  read.body = std::move(reply.answer->Body);
  // Decoded a second time as a plain Value, because the typed book no longer shows which keys were
  // in the answer. Both the check and the renaming below need them.
  ASSIGN_OR_RETURN(Value decoded, ParseJson(read.body));
  RETURN_IF_ERROR(RequireCodebook(read.body, decoded, url));
  // This one key stands for all three: if it is missing or null, the answer is taken to use the
  // older spelling.
  if (decoded.Get("AssortmentCategories").IsNull()) {
    log::Debug("Codebook assortments: Handle old api with typos");
    if (ValueMap* map = decoded.IfMap()) {
      for (const auto& [older, current] : kOlderAssortmentKeys) {
        // The value is copied to the current key and the older key stays. A key that is not in the
        // answer is skipped, so its list stays empty.
        if (auto found = map->find(older); found != map->end())
          (*map)[std::string(current)] = found->second;
      }
    }
    ASSIGN_OR_RETURN(const std::string renamed, ToJson(decoded));
    SDRetroCodebookAssortment book;
    RETURN_IF_ERROR(ReadJson(renamed, book));
    // Only the book gets the renamed lists. read.body stays as it was received, so with an older
    // answer it still has the older spelling.
    read.book = std::move(book);
  }
  return read;
}

Result<SDRetroPriceListResults> GetRetroPriceLists(const Client& client,
                                                   const PriceListQuery& query) {
  ASSIGN_OR_RETURN(const std::string url, GetPriceListUrl(client, query));
  SDRetroPriceListResults lists;
  const Reply reply =
      client.Unmarshal(url, lists, ReqParms{.Mode = cache::kCacheThenWeb, .Expiration = 600});
  RETURN_IF_ERROR(reply.status());
  log::Debugf("Found %v price list for %v", lists.size(), query.price_list_num);
  return lists;
}

Result<std::string> GetRetroPartySearchUrl(const Client& client) {
  ASSIGN_OR_RETURN(const std::string root, client.GetRetroRootUrl());
  return root + "/vhx/api/register/PostShortlistPartyByRoleName";
}

Result<std::string> GetRetroCodebookAssortmentUrl(const Client& client) {
  ASSIGN_OR_RETURN(const std::string root, client.GetRetroRootUrl());
  return root + "/vhx/api/v1/Register/GetCodebookAssortment?forceRefresh=true";
}

Result<std::string> GetRetroRegisterBuyersUrl(const Client& client, std::string_view org_num) {
  ASSIGN_OR_RETURN(const std::string root, client.GetRetroRootUrl());
  return text::Concat({root, "/vhx/api/register/GetBuyerList?orgNum=", org_num});
}

Result<std::string> GetPriceListUrl(const Client& client, const PriceListQuery& query) {
  ASSIGN_OR_RETURN(const std::string root, client.GetRetroRootUrl());
  // The values are matched to the query parameters by position alone, so a parameter that is added
  // or moved must change at the same place in both lists.
  return root + Sprintf(
                    "/VHX/api/v1/VSYS/GetPriceLists?orderType=%v&priceListNum=%v&buyerVsysNum=%v"
                    "&sellerVsysNum=%v&deliveryTypeNum=%v&forestOwnerAgreement=%v",
                    query.order_type, query.price_list_num, query.buyer_vsys_num,
                    query.seller_vsys_num, query.delivery_type_num, query.forest_owner_agreement);
}

}  // namespace ovra::rireroro
