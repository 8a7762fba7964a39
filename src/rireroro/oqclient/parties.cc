// Parties, code books and price lists. Parties come from the configuration server's lists and the
// organisations of the authentication service; code books and the example price list are built
// in; the price-list list is a fixed placeholder.
#include <algorithm>
#include <set>
#include <utility>

#include "auth/organisations/organisations.h"
#include "auth/session/auth.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "rireroro/model/party_and_figures.h"
#include "rireroro/oqclient/book_files.h"
#include "rireroro/oqclient/oq_client.h"

namespace ovra::oqclient {
namespace {

// Decodes a built-in file afresh, so that no caller shares what another may change.
template <class T>
Result<WithJson<T>> getEmbeddedJSON(std::string_view name) {
  // BookFile looks the name up among the built-in files and yields nothing for an unknown one, so
  // a mistyped name shows up at run time as an error that carries the file name.
  const std::optional<std::string_view> bytes = BookFile(name);
  if (!bytes) return Errorf("failed to read embedded file %s: %v", name, "file does not exist");
  // The text is copied into the answer first and then decoded from there, so the json and value a
  // caller receives come from the same bytes.
  WithJson<T> answer{.json = std::string(*bytes)};
  // A decoding failure drops the half-filled answer and returns an error with the file name.
  // GetPriceListDetails handles that case itself; the code books pass the error on.
  if (const Status read = ReadJson(answer.json, answer.value); !read) {
    return Errorf("failed to unmarshal JSON from %s: %v", name, read.error());
  }
  return answer;
}

// An organisation of the authentication service as a party: all match an empty name.
bool Matches(const pb::PBOrganization& organisation, std::string_view name) {
  // The name may stand anywhere in the organisation's name, and both sides are lowered first:
  // "skog" finds "Nord Skogdrift". The empty test comes first and spares the lowering when no name
  // was given.
  return name.empty() ||
         text::ToLower(organisation.name()).find(text::ToLower(name)) != std::string::npos;
}

rireroro::RetroPartyResult PartyFromOrganisation(const pb::PBOrganization& organisation) {
  // The organisation number serves as both PartyId and OrgNum. CountryName and CountyNum get fixed
  // values, while the other fields set here are read from the organisation.
  return {.PartyId = organisation.orgnum(),
          .OrgNum = organisation.orgnum(),
          .Name = organisation.name(),
          .Address = organisation.address(),
          .ZipCode = organisation.postalcode(),
          .City = organisation.postalcity(),
          .CountryName = Value(""),
          .CountyNum = Value(int64_t{0}),
          .EMail = organisation.email()};
}

}  // namespace

// Works in one of two ways. With an organisation number it answers that single party and ignores
// the name; without one it joins the parties found by name with the matching organisations,
// parties first. The role goes to the log and does not narrow the result.
Result<rireroro::RetroPartyResultSet> OqClient::GetRetroParty(std::string_view org_num,
                                                              std::string_view name,
                                                              std::string_view role) const {
  // A name searched for may be a person's, so the line goes without it.
  log::Debugf("GetRetroParty: %s, %s, %v", org_num, "", role);
  rireroro::RetroPartyResultSet answer;
  if (!org_num.empty()) {
    // A failed lookup ends the method with its error, not with an empty set, and the organisations
    // are not tried as a second source.
    ASSIGN_OR_RETURN(const rireroro::SDMergedParty party, partyCache_->GetPartyByOrgNum(org_num));
    answer.ResultSet.push_back(rireroro::ToParty(party));
    return answer;
  }
  // Holds the numbers already in the answer, so an organisation that is also a listed party
  // appears once, with the party's data. Parties are not checked against each other. One without a
  // number enters the empty string, which then also skips an organisation that has no number.
  std::set<std::string, std::less<>> seen;
  for (const rireroro::SDMergedParty& party : partyCache_->GetPartiesByName(name)) {
    seen.insert(party.OrgNum);
    answer.ResultSet.push_back(rireroro::ToParty(party));
  }
  // The local shared pointer keeps the authentication object alive during the call below. It may
  // be null, which becomes an error result there instead of a dereference.
  const std::shared_ptr<auth::Auth> auth = fromPlanner_->GetAuth();
  pb::PBOrganizations organisations;
  // The organisations arrive through the pointer argument; the returned string is not used, just
  // whether the call succeeded.
  const Result<std::string> all =
      auth ? auth::GetAllOrganizations_PBOrganizations(*auth, &organisations, cache::kCacheThenWeb)
           : Result<std::string>(Errorf("no authentication"));
  // Failing to get the organisations is not fatal: the parties found so far are returned as a
  // success, so a caller cannot tell from the result that this half is absent.
  if (!all) {
    log::Warnf("Unable to get all orgs: %v", all.error());
    return answer;
  }
  for (const pb::PBOrganization& organisation : organisations.organizations()) {
    if (seen.contains(organisation.orgnum()) || !Matches(organisation, name)) continue;
    // Recording the number here also keeps a second organisation with the same number out of the
    // answer.
    seen.insert(organisation.orgnum());
    answer.ResultSet.push_back(PartyFromOrganisation(organisation));
  }
  return answer;
}

// Registration here is a lookup by number in the party cache; role and parms have no influence on
// it.
Result<rireroro::SDMergedParty> OqClient::RegisterParty(std::string_view org_num,
                                                        std::string_view /*role*/,
                                                        const OptParms& /*parms*/) const {
  log::Debugf("RegisterPartyForOrgNr: %s", org_num);
  // The list's private owners have no number: an empty one would name the first of them.
  if (org_num.empty()) return NewEmptyResult("no party without an organisation number");
  return partyCache_->GetPartyByOrgNum(org_num);
}

Result<rireroro::SDRegisterPartyRetro> OqClient::RegisterPartyRetro(std::string_view org_num,
                                                                    const OptParms& parms) const {
  log::Debugf("RegisterPartyRetro: %s", org_num);
  // Going through RegisterParty applies its refusal of an empty number here too, and its errors
  // are returned unchanged.
  ASSIGN_OR_RETURN(const rireroro::SDMergedParty party, RegisterParty(org_num, "", parms));
  rireroro::SDRegisterPartyRetro retro;
  // The two types are separate, so the fields are copied one by one, and a field added to both
  // needs its own line here to reach the caller. PhoneNum1 is the one that has to be wrapped with
  // Value.
  retro.Departments = party.Departments;
  retro.PartyId = party.PartyID;
  retro.OrgNum = party.OrgNum;
  retro.OrgTypeNum = party.OrgTypeNum;
  retro.Name = party.Name;
  retro.Name2 = party.Name2;
  retro.EMail = party.EMail;
  retro.Address = party.Address;
  retro.ZipCode = party.ZipCode;
  retro.City = party.City;
  retro.CountryCode = party.CountryCode;
  retro.CountryName = party.CountryName;
  retro.CountyNum = party.CountyNum;
  retro.CountyName = party.CountyName;
  retro.MuniNum = party.MuniNum;
  retro.MuniName = party.MuniName;
  retro.PhoneNum1 = Value(party.PhoneNum1);
  retro.Inactive = party.Inactive;
  return retro;
}

WithStatus<rireroro::SDRetroRegisterVsysParties> OqClient::GetVsysSellerList(
    std::string_view org_num) const {
  log::Debugf("GetVsysSellerList: %s", org_num);
  // An empty optional means no sellers were found for the number. The return below turns that into
  // an empty record and leaves the status at its default, so callers must be ready for a value
  // without content.
  std::optional<rireroro::SDRetroRegisterVsysParties> sellers =
      partyCache_->GetSellersByOrgNum(org_num);
  return {.value = sellers ? *std::move(sellers) : rireroro::SDRetroRegisterVsysParties{}};
}

Result<rireroro::SDRegisterSearchPartyResultList> OqClient::SearchParties(
    std::string_view text, std::string_view role) const {
  // The text searched for may be a person's name, so the line goes without it.
  log::Debugf("OQCL SearchParties %v role %v", "", role);
  const std::string org_num = GetOrgNum();
  // The company is found by the client's own organisation number, not by the search text. The
  // result may be null, so the check below has to stay ahead of each use of the pointer.
  const companies::Company* company = companies::ByOrgNum(org_num);
  if (org_num.empty() || company == nullptr) {
    return Errorf("no company found for org num %v", org_num);
  }
  // The own company answers any name, but not another organisation's number: its name would be
  // taken for that organisation's.
  std::string number;
  // Decides whether the text is a number and gathers its digits in the same pass: "123 456 789"
  // gives true and "123456789". The scan stops at the first other character, so number may be
  // incomplete when by_number is false and must not be used then.
  const bool by_number = !text.empty() && std::ranges::all_of(text, [&](char c) {
    if (text::IsAsciiDigit(c)) number.push_back(c);
    return c == ' ' || text::IsAsciiDigit(c);
  });
  // Text made up of spaces passes the scan but leaves number empty; it is treated like a name and
  // gets the own company. A different number gives an empty list, not an error.
  if (by_number && !number.empty() && number != company->orgnum()) {
    return rireroro::SDRegisterSearchPartyResultList{};
  }
  // The result holds one row at most, and the company's organisation number doubles as its
  // PartyID.
  rireroro::SDRegisterSearchPartyResult own;
  own.PartyID = company->orgnum();
  own.OrgNum = company->orgnum();
  own.Name = company->name();
  own.Address = company->address();
  return rireroro::SDRegisterSearchPartyResultList{std::move(own)};
}

// --- Code books.

Result<rireroro::RetroCodebookAssortment> OqClient::GetRetroCodebookAssortment() const {
  log::Debug("OQCL TODO: Remove the backup SD client for GetRetroCodebookAssortment()");
  ASSIGN_OR_RETURN(auto book, getEmbeddedJSON<rireroro::SDRetroCodebookAssortment>(
                                  "GetRetroCodebookAssortment.json"));
  // The decoded book and its text are moved out of the local answer, which is not used afterwards.
  return rireroro::RetroCodebookAssortment{.book = std::move(book.value),
                                           .body = std::move(book.json)};
}

Result<WithJson<std::shared_ptr<const rireroro::SDCodeBook>>> OqClient::GetCodeBookJson() const {
  ASSIGN_OR_RETURN(auto book, getEmbeddedJSON<rireroro::SDCodeBook>("GetCodeBookJson.json"));
  // The book is handed out as shared and const, so its holders can pass it around without copying
  // or altering it. Each call decodes again, so two calls give two separate books.
  return WithJson<std::shared_ptr<const rireroro::SDCodeBook>>{
      .value = std::make_shared<const rireroro::SDCodeBook>(std::move(book.value)),
      .json = std::move(book.json)};
}

Result<WithJson<std::shared_ptr<const rireroro::SDCodebookTransport>>>
OqClient::GetCodebookTransport() const {
  log::Debug("OQCL TODO: Remove the backup SD client for GetcodebookTransport()");
  ASSIGN_OR_RETURN(auto book,
                   getEmbeddedJSON<rireroro::SDCodebookTransport>("GetCodebookTransport.json"));
  return WithJson<std::shared_ptr<const rireroro::SDCodebookTransport>>{
      .value = std::make_shared<const rireroro::SDCodebookTransport>(std::move(book.value)),
      .json = std::move(book.json)};
}

Result<WithJson<std::vector<rireroro::SDIntKV>>> OqClient::GetMeasurementMethods() const {
  log::Debug("OQCL TODO: Remove the backup SD client for GetMeasurementMethods()");
  // The element type already matches the return type, so value, text and any error pass straight
  // through.
  return getEmbeddedJSON<std::vector<rireroro::SDIntKV>>("GetMeasurementMethods.json");
}

Result<WithJson<std::vector<rireroro::SDIntKV>>> OqClient::GetMeasuringPoints() const {
  log::Debug("OQCL TODO: Remove the backup SD client for GetMeasuringPoints()");
  return getEmbeddedJSON<std::vector<rireroro::SDIntKV>>("GetMeasuringPoints.json");
}

// --- Price lists.

Result<rireroro::SDRetroPriceListResults> OqClient::GetRetroPriceLists(
    const rireroro::PriceListQuery& query) const {
  log::Debugf("OQCL GetRetroPriceLists %v %v %v %v %v %v", query.order_type, query.price_list_num,
              query.buyer_vsys_num, query.seller_vsys_num, query.delivery_type_num,
              query.forest_owner_agreement);
  // The query is logged but selects nothing: every call answers this same single row.
  return rireroro::SDRetroPriceListResults{
      {.PrislistOwnerNum = 1, .PricelistNum = 1, .Description = "Test"}};
}

Result<WithJson<rireroro::SDPriceListDetails>> OqClient::GetPriceListDetails(
    const rireroro::PriceListDetailsQuery& query, const OptParms& /*parms*/) const {
  log::Debugf("OQCL GetPriceListDetails %v %v %v %v %v %v", query.order_type, query.price_list_num,
              query.buyer_vsys_num, query.seller_vsys_num, query.delivery_type_num,
              query.forest_owner_agreement);
  // The result is kept whole instead of returning early on an error, because the failure is
  // answered below and not passed on.
  Result<WithJson<rireroro::SDPriceListDetails>> example =
      getEmbeddedJSON<rireroro::SDPriceListDetails>("ExamplePriceList.json");
  if (!example) {
    log::Warnf("OQCL Unable to unmarshal example: %v", example.error());
    // When the example cannot be decoded the caller still gets a success, with a default value
    // beside the raw text of the file. Code that needs the details must therefore not take success
    // as proof that value was filled.
    return WithJson<rireroro::SDPriceListDetails>{
        .json = std::string(BookFile("ExamplePriceList.json").value_or(""))};
  }
  return example;
}

}  // namespace ovra::oqclient
