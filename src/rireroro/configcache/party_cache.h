// The register of parties and the sellers of each organisation, for organisations that work
// without the trade system: two JSON documents on the configuration server, "parties.json" and
// "sellers.json", read through the caching proxy (which answers from its copy when it has one).
// Nothing is kept here: every question reads its document anew, and questions that need the same
// document at the same time share one read.
//
// Threads may share a PartyCache.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "base/task/single_flight.h"
#include "rireroro/records/parties.h"
#include "rireroro/records/registers.h"

namespace ovra::configcache {

using Parties = std::vector<rireroro::SDMergedParty>;
using Sellers = std::map<std::string, rireroro::SDRetroRegisterVsysParties>;

class PartyCache {
 public:
  PartyCache(std::string configServerURL, std::shared_ptr<cache::CacheRequestHandler> cache);

  // The first party with exactly this number, else an EmptyResult. A failed read is its error.
  Result<rireroro::SDMergedParty> GetPartyByOrgNum(std::string_view org_num);
  // The parties whose name or second name holds the text, ignoring case; all for an empty text.
  // A failed read is logged and answers none.
  std::vector<rireroro::SDMergedParty> GetPartiesByName(std::string_view text);
  // The organisation's sellers, or none; a failed read is logged.
  std::optional<rireroro::SDRetroRegisterVsysParties> GetSellersByOrgNum(std::string_view org_num);

  // The proxy's address of a target on the configuration server.
  std::string cacheURL(std::string_view target) const;

 private:
  Result<Parties> getParties();
  Result<Sellers> getSellers();
  Result<Parties> fetchParties();
  Result<Sellers> fetchSellers();
  Result<std::string> fetch(std::string_view document);

  const std::string configServerURL_;
  const std::shared_ptr<cache::CacheRequestHandler> cache_;
  task::SingleFlight<Result<Parties>> parties_flight_;
  task::SingleFlight<Result<Sellers>> sellers_flight_;
};

}  // namespace ovra::configcache
