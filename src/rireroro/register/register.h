// The trade system's party registers: sellers, buyers, contractors and contractor companies, by
// organisation number, with their departments and their numbers in the trade system. Contractors
// and searches by name or number come from the register of the current interface; sellers and
// buyers, the buyer and seller lists, the assortment code book and price lists from the older
// one. Either register's party is merged into the one record the planner is handed.
//
// Free functions over a Client; any thread may call them. Nothing is kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "rireroro/client/client.h"
#include "rireroro/records/codebook_entries.h"
#include "rireroro/records/parties.h"
#include "rireroro/records/registers.h"
#include "rireroro/tradeclient/answers.h"

namespace ovra::rireroro {

// A text with more digits than letters is searched as an organisation number, as it is; any
// other as a name.
Result<SDRegisterSearchPartyResultList> SearchParties(const Client& client, std::string_view text,
                                                      std::string_view role);
Result<SDRegisterSearchPartyResultList> SearchPartiesWithParms(const Client& client,
                                                               std::string_view text,
                                                               std::string_view role,
                                                               const OptParms& parms = {});

// An unknown organisation is an EmptyResult. The register of the current interface answers an
// empty party, unasked, for a number shorter than 9 characters.
Result<SDRegisterParty> RegisterPartyForOrgNr(const Client& client, std::string_view org_num,
                                              const OptParms& parms = {});
Result<SDRegisterPartyRetro> RegisterPartyRetro(const Client& client, std::string_view org_num,
                                                const OptParms& parms = {});

// Contractors from the current register, sellers and buyers from the older one.
Result<SDMergedParty> RegisterParty(const Client& client, std::string_view org_num,
                                    std::string_view role, const OptParms& parms = {});
SDMergedParty MergedFrom(const SDRegisterParty& party);
SDMergedParty MergedFrom(const SDRegisterPartyRetro& party);

// The buyer's name for a number in the trade system: from the party's buyer roles first, then
// from its buyer list; empty when none has it.
std::string BuyerNameForVsysNum(const SDMergedParty* party, int64_t vsys_num);

// The older register's search, by number and name, or a page of all parties of a role.
Result<RetroPartyResultSet> GetRetroParty(const Client& client, std::string_view org_num,
                                          std::string_view name, std::string_view role = "");
Result<RetroPartyResultSet> GetRetroPartyByPage(const Client& client, int64_t page,
                                                std::string_view role);
// The hits as map features, their ids marked with the role's first letter.
std::vector<RetroPartyResultFeature> Features(const RetroPartyResultSet& results,
                                              std::string_view role);

// The lists come with the answer's status, beside the error: the buyers' with 200, 401, 500, or
// 0 when the older interface's root cannot be made.
using tradeclient::WithStatus;
WithStatus<SDRetroRegisterVsysParties> GetVsysSellerList(const Client& client,
                                                         std::string_view org_num);
WithStatus<SDRetroRegisterVsysParties> GetRegisterBuyers(const Client& client,
                                                         std::string_view org_num);

// The code book read cache first, in either spelling, with the answer's body.
Result<RetroCodebookAssortment> GetRetroCodebookAssortment(const Client& client);

Result<SDRetroPriceListResults> GetRetroPriceLists(const Client& client,
                                                   const PriceListQuery& query);

// The paths, each after the older interface's root.
Result<std::string> GetRetroPartySearchUrl(const Client& client);
Result<std::string> GetRetroCodebookAssortmentUrl(const Client& client);
Result<std::string> GetRetroRegisterBuyersUrl(const Client& client, std::string_view org_num);
Result<std::string> GetPriceListUrl(const Client& client, const PriceListQuery& query);

}  // namespace ovra::rireroro
