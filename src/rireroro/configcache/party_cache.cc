/*
 * Answers questions about parties and sellers by fetching a whole JSON document through the local
 * caching proxy, parsing it and searching the result. A question goes through a single-flight
 * getter, which runs the matching fetch function, which takes the body from fetch() and parses it.
 * GetPartyByOrgNum() hands a failure to its caller, while the other two lookups log it and answer
 * as if nothing had been found. Parties and sellers have a flight each, so a slow read of one does
 * not hold up the other.
 */
#include "rireroro/configcache/party_cache.h"

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"

namespace ovra::configcache {

PartyCache::PartyCache(std::string configServerURL,
                       std::shared_ptr<cache::CacheRequestHandler> cache)
    : configServerURL_(std::move(configServerURL)), cache_(std::move(cache)) {}

std::string PartyCache::cacheURL(std::string_view target) const {
  return Sprintf("http://localhost:%d/configcache/%s", cache_->Port("configcache"), target);
}

Result<std::string> PartyCache::fetch(std::string_view document) {
  // The proxy takes its targets without their scheme, and picks it again by the host.
  std::string_view server = configServerURL_;
  if (const auto rest = text::CutPrefix(server, "https://")) server = *rest;
  if (const auto rest = text::CutPrefix(server, "http://")) server = *rest;
  http::Request request{.method = "GET",
                        .url = cacheURL(text::Concat({server, "/", document})),
                        .headers = {{cache::kModeHeader, cache::kCacheThenWeb}}};
  Result<cache::CacheServerResponse> answer = cache_->HandleRequest(std::move(request));
  if (!answer) return Errorf("failed to fetch %v: %w", document, answer.error());
  // A status of 0 counts as 200. Anything else but 200 is an error, 204 included, so the body of
  // an error answer never reaches the parser.
  const int status = answer->StatusCode == 0 ? 200 : answer->StatusCode;
  if (status != 200) return Errorf("server returned status: %d", status);
  return std::move(answer->Body);
}

Result<Parties> PartyCache::fetchParties() {
  ASSIGN_OR_RETURN(const std::string body, fetch("parties.json"));
  Result<Parties> parties = ParseJson<Parties>(body);
  if (!parties) return Errorf("failed to parse parties JSON: %w", parties.error());
  return parties;
}

Result<Sellers> PartyCache::fetchSellers() {
  ASSIGN_OR_RETURN(const std::string body, fetch("sellers.json"));
  Result<Sellers> sellers = ParseJson<Sellers>(body);
  if (!sellers) return Errorf("failed to parse sellers JSON: %w", sellers.error());
  return sellers;
}

Result<Parties> PartyCache::getParties() {
  // The shared value is the whole Result, so callers that join a flight get its error too.
  return parties_flight_.Do("getParties", [&] { return fetchParties(); });
}

Result<Sellers> PartyCache::getSellers() {
  return sellers_flight_.Do("getSellers", [&] { return fetchSellers(); });
}

Result<rireroro::SDMergedParty> PartyCache::GetPartyByOrgNum(std::string_view org_num) {
  ASSIGN_OR_RETURN(const Parties parties, getParties());
  for (const rireroro::SDMergedParty& party : parties) {
    if (party.OrgNum == org_num) return party;
  }
  // A kind of error of its own, by which a caller can tell an unknown number from a failed read.
  return NewEmptyResult("");
}

std::vector<rireroro::SDMergedParty> PartyCache::GetPartiesByName(std::string_view text) {
  const Result<Parties> parties = getParties();
  if (!parties) {
    log::Warnf("Unable to get parties: %v", parties.error());
    return {};
  }
  const std::string wanted = text::ToLower(text);
  std::vector<rireroro::SDMergedParty> found;
  for (const rireroro::SDMergedParty& party : *parties) {
    // One condition for both names, so a party that matches by both is added once.
    if (text::ToLower(party.Name).contains(wanted) || text::ToLower(party.Name2).contains(wanted)) {
      found.push_back(party);
    }
  }
  return found;
}

std::optional<rireroro::SDRetroRegisterVsysParties> PartyCache::GetSellersByOrgNum(
    std::string_view org_num) {
  const Result<Sellers> sellers = getSellers();
  if (!sellers) {
    log::Warnf("Unable to get sellers: %v", sellers.error());
    return std::nullopt;
  }
  // The map's comparator takes only std::string keys, hence the copy of the view.
  const auto found = sellers->find(std::string(org_num));
  if (found == sellers->end()) return std::nullopt;
  return found->second;
}

}  // namespace ovra::configcache
