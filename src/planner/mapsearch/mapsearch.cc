/*
 * Runs the planner's map searches by handing a configuration and the user's values to an executor
 * built anew for each call. Requests arrive as encoded messages, are decoded, matched to a
 * configured search by title and answered encoded again; the unencoded variants do the work
 * beneath. The property lookup bypasses the executor and asks the boundary service directly, then
 * joins what it finds into one hit. Two adapters at the end let the executor reach the cadastre
 * and the boundary service with the planner's own state.
 */
#include "planner/mapsearch/mapsearch.h"

#include <optional>
#include <utility>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "geo/geometry/records.h"
#include "planner/registers/matrikkel.h"
#include "schema/json/message_json.h"
#include "schema/wire/wire.h"
#include "services/propertyinfo/boundary.h"
#include "services/propertyinfo/boundary_symbol.h"

namespace ovra::planner {
namespace {

// Caps a search that is put together on the spot and so has no configured maximum.
constexpr int kMaxWordSuggestions = 20;

// Without an application configuration the URL is empty, so callers need no null check of their
// own.
std::string TokenUrl(const PlannerState& state) {
  return state.appConfig ? state.appConfig->ArcGisTokenUrl : "";
}

// Over the caching proxy and the planner's sync databases; `full` adds the cadastre and the
// property boundaries.
mapsearch::SearchExecutor NewExecutor(PlannerEnv& env, const PlannerStatePtr& state, bool full) {
  mapsearch::SearchExecutor executor{
      .Client = state->cacheServer,
      .SyncDb = [dbs = state->syncDbs](
                    std::string_view collection) -> Result<std::shared_ptr<store::Database>> {
        // Tested when a search asks for a collection, not when the executor is built, so searches
        // that need no sync database also work without them.
        if (!dbs) return Errorf("no sync databases");
        ASSIGN_OR_RETURN(const syncdbs::SyncClientDatabasePtr client, dbs->GetSyncDb(collection));
        // The database is returned as a shared pointer, so it stays open for the caller after
        // `client` goes out of scope.
        return client->Database;
      }};
  if (full) {
    // The adapter holds `env` by reference, so an executor built with `full` must not outlive it.
    // Suggestions pass false and leave both searchers unset.
    executor.MatrikkelSearcher =
        [adapter = matrikkelSearchAdapter(env, state)](const matrikkel::MatrikkelRequest& request) {
          return adapter.Query(request);
        };
    executor.GardskartSearcher =
        [adapter = gardskartSearchAdapter(state->cacheServer, TokenUrl(*state))](
            const model::GBNR& property) { return adapter.GetPropertyBoundaries(property); };
  }
  return executor;
}

}  // namespace

Result<std::string> GetMapSearches(PlannerEnv&, const PlannerStatePtr& state) {
  pb::PBMapSearchTypes types;
  // Without a configuration the message stays empty and encodes to an empty string, which is a
  // success and not an error.
  if (state->orgConfig) *types.mutable_searchtypes() = state->orgConfig->search();
  return wire::Encode(types);
}

// The search is returned by value, so a caller may move from it or change it without touching the
// shared configuration.
Result<pb::ConfigSearch> getSearchConfigForId(const PlannerState& state, std::string_view id) {
  if (state.orgConfig) {
    for (const pb::ConfigSearch& search : state.orgConfig->search()) {
      if (search.title() == id) return search;
    }
  }
  return Errorf("unknown searchId '%v'", id);
}

Result<std::string> MapSearchAutoComplete(PlannerEnv& env, const PlannerStatePtr& state,
                                          const std::string& search_id, const std::string& text) {
  ASSIGN_OR_RETURN(const pb::ConfigSearch search, getSearchConfigForId(*state, search_id));
  // Refused before an executor is built, so a search without the field costs no request.
  if (search.autocompletefield().empty()) {
    return Errorf("searchId '%v' missing config for auto complete", search_id);
  }
  ASSIGN_OR_RETURN(
      const pb::PBStrings suggestions,
      NewExecutor(env, state, /*full=*/false).GetAutocompleteSuggestionsContext({}, text, search));
  return wire::Encode(suggestions);
}

Result<std::string> MapSearch(PlannerEnv& env, const PlannerStatePtr& state,
                              std::string_view request) {
  // Noise or cut-off bytes fail here. An empty request is a valid empty message, so it gets
  // through and fails in the lookup as the unknown id ''.
  ASSIGN_OR_RETURN(const pb::PBMapSearchRequest decoded,
                   wire::Decode<pb::PBMapSearchRequest>(request));
  ASSIGN_OR_RETURN(
      const pb::PBMapSearchResults results,
      DoMapSearch(env, state, decoded.searchid(),
                  {decoded.searchfieldvalues().begin(), decoded.searchfieldvalues().end()}));
  return wire::Encode(results);
}

Result<pb::PBMapSearchResults> DoMapSearch(PlannerEnv& env, const PlannerStatePtr& state,
                                           const std::string& search_id,
                                           const std::vector<pb::PBMapSearchFieldValue>& values) {
  ASSIGN_OR_RETURN(pb::ConfigSearch search, getSearchConfigForId(*state, search_id));
  // Copied first because the next statement moves `search` away: the order in which arguments are
  // evaluated is not fixed, so reading the type there could see an emptied message.
  const std::string type = search.type();
  return NewExecutor(env, state, /*full=*/true)
      .PerformSearch(type, {.Search = std::move(search), .Values = values});
}

Result<std::string> MapSearchGardskartForGBNR(PlannerEnv& env, const PlannerStatePtr& state,
                                              const std::string& knr, int64_t gnr, int64_t bnr) {
  log::Debugf("MapSearchGardskartForGBNR(knr %v, gnr %v, bnr %v)", knr, gnr, bnr);
  Result<pb::PBMapSearchResults> results = mapSearchGardskartForGBNR(env, state, knr, gnr, bnr);
  // Only the error kind for "nothing found" becomes an empty answer. Other failures, such as a
  // proxy that is not running, still reach the caller, who can thus tell an unknown property from
  // a failed search.
  if (!results && results.error().As<EmptyResult>() != nullptr) {
    return wire::Encode(pb::PBMapSearchResults());
  }
  RETURN_IF_ERROR(results);
  return wire::Encode(*results);
}

Result<pb::PBMapSearchResults> mapSearchGardskartForGBNR(PlannerEnv&, const PlannerStatePtr& state,
                                                         const std::string& knr, int64_t gnr,
                                                         int64_t bnr) {
  // Checked up front, since the boundary lookup below is handed this client.
  if (!state->cacheServer) return Errorf("the caching proxy is not running");
  ASSIGN_OR_RETURN(const propertyinfo::PropertyBoundaries found,
                   propertyinfo::GetPropertyBoundaries({.Knr = knr, .Gnr = gnr, .Bnr = bnr},
                                                       state->cacheServer, TokenUrl(*state)));
  pb::PBMapSearchResults results;
  std::vector<propertyinfo::PropertyBoundary> boundaries;
  for (const std::string& graphic : found.graphics) {
    Result<propertyinfo::PropertyBoundary> boundary =
        ParseJson<propertyinfo::PropertyBoundary>(graphic);
    // One unreadable graphic is logged and skipped, so the other parcels of the property are still
    // shown.
    if (!boundary) {
      log::Warnf("Failed to parse gardskart graphic: %v", boundary.error());
      continue;
    }
    // A parcel that the farm map knows without a geometry adds nothing to show, and its reference
    // is none of the others'.
    if (boundary->Geometry.Rings.empty()) continue;
    boundaries.push_back(*std::move(boundary));
  }
  // Has to come before the calls of front() below, which are undefined on an empty vector. The
  // answer is then a success without hits.
  if (boundaries.empty()) return results;

  // The rings are copied as they stand, without reprojection, so the first boundary's reference
  // speaks for all of them and the parcels must share it.
  geometry::PolygonGeometry joined{.SpatialReference =
                                       boundaries.front().Geometry.SpatialReference};
  for (const propertyinfo::PropertyBoundary& boundary : boundaries) {
    // Two parcels with one and two rings give a single polygon of three rings, and so one hit
    // instead of two.
    joined.Rings.insert(joined.Rings.end(), boundary.Geometry.Rings.begin(),
                        boundary.Geometry.Rings.end());
  }
  // Filled in place inside `results`. If the geometry or symbol cannot be written as JSON, the
  // error is returned and the half-filled hit is dropped with it.
  pb::PBMapSearchResult& hit = *results.add_geometryresults();
  // The title repeats the numbers as they were asked for: "301", 12 and 6 give "301-12/6", without
  // a leading zero.
  hit.set_title(Sprintf("%v-%v/%v", knr, gnr, bnr));
  ASSIGN_OR_RETURN(*hit.mutable_geometry(), ToJson(joined));
  ASSIGN_OR_RETURN(*hit.mutable_symbol(), ToJson(boundaries.front().Symbol));
  return results;
}

Result<std::vector<std::string>> MapSearchVtFrontSearchWord(PlannerEnv& env,
                                                            const PlannerStatePtr& state,
                                                            const std::string& url,
                                                            const std::string& field,
                                                            const std::string& text) {
  // A throwaway configuration with just what the suggestions need, so the service does not have to
  // be among the organisation's searches.
  pb::ConfigSearch search;
  search.set_url(url);
  search.set_autocompletefield(field);
  search.set_maxautocompleteresults(kMaxWordSuggestions);
  ASSIGN_OR_RETURN(
      const pb::PBStrings suggestions,
      NewExecutor(env, state, /*full=*/false).GetAutocompleteSuggestionsContext({}, text, search));
  return std::vector<std::string>(suggestions.strings().begin(), suggestions.strings().end());
}

Result<std::vector<mapsearch::MatrikkelQueryResult>> matrikkelSearchAdapter::Query(
    const matrikkel::MatrikkelRequest& request) const {
  // The request is const and belongs to the executor, so a copy takes the client id. Whatever id
  // the caller had set is overwritten by that of the state.
  matrikkel::MatrikkelRequest asked = request;
  asked.ClientId = state_->clientId;
  ASSIGN_OR_RETURN(const std::vector<MatrikkelQueryResult> found,
                   Matrikkel(env_, state_, std::move(asked)));
  // Written to JSON once, before the loop, as each hit carries the same outline symbol.
  ASSIGN_OR_RETURN(const std::string symbol, ToJson(propertyinfo::PropertyBoundarySymbol()));
  std::vector<mapsearch::MatrikkelQueryResult> hits;
  hits.reserve(found.size());
  for (const MatrikkelQueryResult& unit : found) {
    // The executor's hit type holds the numbers as doubles, while the subtitle is formatted from
    // the original ones: "3001", 5 and 12 read "3001-5/12".
    hits.push_back({.Knr = unit.Knr,
                    .Gnr = static_cast<double>(unit.Gnr),
                    .Bnr = static_cast<double>(unit.Bnr),
                    .Fnr = static_cast<double>(unit.Fnr),
                    .Title = unit.Title,
                    .SubTitle = Sprintf("%v-%v/%v", unit.Knr, unit.Gnr, unit.Bnr),
                    .Geometry = unit.Geometry,
                    .Symbol = symbol});
  }
  return hits;
}

Result<propertyinfo::PropertyBoundaries> gardskartSearchAdapter::GetPropertyBoundaries(
    const model::GBNR& property) const {
  return propertyinfo::GetPropertyBoundaries(property, client_, token_url_);
}

}  // namespace ovra::planner
