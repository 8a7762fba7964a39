// The planner's map searches: those that the organisation configures, by their title, run by the
// shared map-search executor over the planner's own sources (the caching proxy, the sync
// databases, the cadastre query, the property boundaries), a direct search for a property's
// boundaries, and word suggestions from a given service. Nothing is stored or changed by a search.
// Any thread may call these.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "planner/planner/env.h"
#include "services/mapsearch/executor.h"
#include "services/propertyinfo/property_boundaries.h"

namespace ovra::planner {

// The encoded PBMapSearchTypes of the configured searches, in order.
Result<std::string> GetMapSearches(PlannerEnv& env, const PlannerStatePtr& state);

// The first configured search whose title is exactly the id, or "unknown searchId '%v'".
Result<pb::ConfigSearch> getSearchConfigForId(const PlannerState& state, std::string_view id);

// The encoded PBStrings of the search's suggestions for a partly typed text.
Result<std::string> MapSearchAutoComplete(PlannerEnv& env, const PlannerStatePtr& state,
                                          const std::string& search_id, const std::string& text);

// Decodes a PBMapSearchRequest and answers the encoded PBMapSearchResults.
Result<std::string> MapSearch(PlannerEnv& env, const PlannerStatePtr& state,
                              std::string_view request);
Result<pb::PBMapSearchResults> DoMapSearch(PlannerEnv& env, const PlannerStatePtr& state,
                                           const std::string& search_id,
                                           const std::vector<pb::PBMapSearchFieldValue>& values);

// One result with the rings of all the property's boundaries; none when it has none.
Result<std::string> MapSearchGardskartForGBNR(PlannerEnv& env, const PlannerStatePtr& state,
                                              const std::string& knr, int64_t gnr, int64_t bnr);
Result<pb::PBMapSearchResults> mapSearchGardskartForGBNR(PlannerEnv& env,
                                                         const PlannerStatePtr& state,
                                                         const std::string& knr, int64_t gnr,
                                                         int64_t bnr);

// At most 20 suggestions of the service at `url` for the field.
Result<std::vector<std::string>> MapSearchVtFrontSearchWord(PlannerEnv& env,
                                                            const PlannerStatePtr& state,
                                                            const std::string& url,
                                                            const std::string& field,
                                                            const std::string& text);

// The executor's cadastre searcher: the planner's cadastre query, its hits with the property
// outline's symbol. `env` must outlive it.
class matrikkelSearchAdapter {
 public:
  matrikkelSearchAdapter(PlannerEnv& env, PlannerStatePtr state)
      : env_(env), state_(std::move(state)) {}
  Result<std::vector<mapsearch::MatrikkelQueryResult>> Query(
      const matrikkel::MatrikkelRequest& request) const;

 private:
  PlannerEnv& env_;
  const PlannerStatePtr state_;
};

// The executor's property-boundary searcher.
class gardskartSearchAdapter {
 public:
  gardskartSearchAdapter(std::shared_ptr<http::InternetClient> client, std::string token_url)
      : client_(std::move(client)), token_url_(std::move(token_url)) {}
  Result<propertyinfo::PropertyBoundaries> GetPropertyBoundaries(const model::GBNR& property) const;

 private:
  const std::shared_ptr<http::InternetClient> client_;
  const std::string token_url_;
};

}  // namespace ovra::planner
