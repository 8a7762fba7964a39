/*
 * Runs the map searches configured for the company of the current job. A search or an autocomplete
 * builds an executor, finds its configuration by title in getSearchConfigForId, and leaves the
 * rest to the executor, which gets database access and, for full searches, the two registers as
 * callbacks. The searches depend on a current job with a collection in the environment; the
 * register functions themselves do not. The variants that return a string only add the wire
 * encoding.
 */
#include "devadav/jobmap/search.h"

#include <chrono>
#include <memory>
#include <utility>

#include "base/http/client.h"
#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/task/context.h"
#include "base/value/json.h"
#include "base/value/number.h"
#include "devadav/client/app_client.h"
#include "devadav/jobs/company.h"
#include "map/tokens/token_manager.h"
#include "schema/wire/wire.h"
#include "services/matrikkel/matrikkel.h"
#include "services/propertyinfo/boundary_symbol.h"

namespace ovra::jobmap {
namespace {

using namespace std::chrono_literals;

// Set on the HTTP client that the cadastre client and its token manager share, so it covers the
// token requests too.
constexpr Duration kCadastreTimeout = 120s;

// A record with an empty Collection counts as no job; the overview map leaves such a record as the
// current one. The result is a copy, so a change of job during a search does not affect that
// search.
std::optional<appstate::CurrentJob> JobWithCollection(const appstate::Snapshot& app) {
  std::optional<appstate::CurrentJob> current = app.env().currentJob.Get();
  if (!current || current->Collection.empty()) return std::nullopt;
  return current;
}

// Made by the first search that needs it, and kept for the life of the process.
std::shared_ptr<const matrikkel::Matrikkel> CadastreClient(const appstate::Snapshot& app) {
  // The lock is held while the client is made, so concurrent first searches wait and then get the
  // same one. It is released on return, and the queries themselves run without it.
  auto client = app.env().cadastreClient.Lock();
  if (!*client) {
    const auto http =
        std::make_shared<http::Client>(http::ClientOptions{.timeout = kCadastreTimeout});
    // The token address is read once, here; a later snapshot with another address does not change
    // the client. The lambda below holds its own reference to the token manager and so keeps it
    // alive as long as the client.
    auto tokens = std::make_shared<maptokens::TokenManager>(http, app.config().ArcGisTokens);
    *client = std::make_shared<const matrikkel::Matrikkel>(
        http, [tokens](std::string_view service) { return tokens->GetTokenForService(service); });
  }
  return *client;
}

mapsearch::DatabaseLookup SyncDbLookup(const appstate::Snapshot& app) {
  // The snapshot is captured by value, because the lookup is stored in the executor and may be
  // called after this function has returned.
  return [app](std::string_view collection) -> Result<std::shared_ptr<store::Database>> {
    ASSIGN_OR_RETURN(const syncdbs::SyncClientDatabasePtr client, app.GetSyncDb(collection));
    // The pointer leads to the database but shares ownership of the sync client that contains it,
    // so the client lives as long as someone holds the database.
    return std::shared_ptr<store::Database>(client, &client->db());
  };
}

mapsearch::SearchExecutor Executor(const appstate::Snapshot& app, bool with_registers) {
  mapsearch::SearchExecutor executor = {
      .Client = std::make_shared<appclient::AppClient>(app.shared_env()),
      .SyncDb = SyncDbLookup(app)};
  // Autocomplete asks for an executor without these, so typing a prefix cannot start an owner or
  // boundary query through them.
  if (with_registers) {
    executor.MatrikkelSearcher = [app](const matrikkel::MatrikkelRequest& request) {
      return QueryMatrikkel(app, request);
    };
    executor.GardskartSearcher = [app](const model::GBNR& property) {
      return GetPropertyBoundaries(app, property);
    };
  }
  return executor;
}

}  // namespace

Result<pb::PBMapSearchTypes> GetMapSearches(const appstate::Snapshot& app) {
  log::Debug("GetMapSearches");
  const std::optional<appstate::CurrentJob> current = JobWithCollection(app);
  if (!current) {
    log::Debug("GetMapSearches nil or nothing");
    return Errorf("map search autocomplete current is nil");
  }
  // A company that configures no searches gets an empty list from here, while getSearchConfigForId
  // reports an error for the same configuration.
  ASSIGN_OR_RETURN(const orgconfig::ConfigPtr config, jobs::orgConfig(app, current->Collection));
  pb::PBMapSearchTypes types;
  *types.mutable_searchtypes() = config->search();
  return types;
}

Result<std::string> GetMapSearches_PBMapSearchTypes(const appstate::Snapshot& app) {
  log::Debug("GetMapSearches");
  ASSIGN_OR_RETURN(const pb::PBMapSearchTypes types, GetMapSearches(app));
  return wire::Encode(types);
}

Result<pb::ConfigSearch> getSearchConfigForId(const appstate::Snapshot& app,
                                              std::string_view search_id) {
  const std::optional<appstate::CurrentJob> current = JobWithCollection(app);
  if (!current) return Errorf("map search collection is nil");
  ASSIGN_OR_RETURN(const orgconfig::ConfigPtr config, jobs::orgConfig(app, current->Collection),
                   "unable to get config for collection %v", current->Collection);
  if (!config || config->search().empty()) {
    return Errorf("no search configuration found for collection %v", current->Collection);
  }
  for (const pb::ConfigSearch& search : config->search()) {
    // The comparison is exact, so "eier" does not find "Eier". When two searches share a title the
    // first one wins, and the second cannot be reached by its title.
    if (search.title() == search_id) return search;
  }
  return Errorf("unknown searchId '%v'", search_id);
}

Result<pb::PBMapSearchResults> DoMapSearch(const appstate::Snapshot& app,
                                           std::string_view search_id,
                                           const std::vector<pb::PBMapSearchFieldValue>& values) {
  const mapsearch::SearchExecutor executor = Executor(app, /*with_registers=*/true);
  ASSIGN_OR_RETURN(pb::ConfigSearch search, getSearchConfigForId(app, search_id));
  // Copied out first, because `search` is moved into the second argument below, and the order in
  // which arguments are evaluated is not fixed.
  const std::string type = search.type();
  return executor.PerformSearch(type, {.Search = std::move(search), .Values = values});
}

Result<std::string> MapSearch(const appstate::Snapshot& app, std::string_view request) {
  // Bytes that do not decode end the call here, before a search is looked up.
  ASSIGN_OR_RETURN(const pb::PBMapSearchRequest decoded,
                   wire::Decode<pb::PBMapSearchRequest>(request));
  const std::vector<pb::PBMapSearchFieldValue> values(decoded.searchfieldvalues().begin(),
                                                      decoded.searchfieldvalues().end());
  ASSIGN_OR_RETURN(const pb::PBMapSearchResults results,
                   DoMapSearch(app, decoded.searchid(), values));
  return wire::Encode(results);
}

Result<pb::PBStrings> MapSearchAutoComplete(const appstate::Snapshot& app,
                                            std::string_view search_id, std::string_view prefix) {
  const mapsearch::SearchExecutor executor = Executor(app, /*with_registers=*/false);
  ASSIGN_OR_RETURN(const pb::ConfigSearch search, getSearchConfigForId(app, search_id));
  return executor.GetAutocompleteSuggestionsContext(Context(), prefix, search);
}

Result<std::string> MapSearchAutoComplete_PBStrings(const appstate::Snapshot& app,
                                                    std::string_view search_id,
                                                    std::string_view prefix) {
  ASSIGN_OR_RETURN(const pb::PBStrings strings, MapSearchAutoComplete(app, search_id, prefix));
  return wire::Encode(strings);
}

Result<std::vector<mapsearch::MatrikkelQueryResult>> QueryMatrikkel(
    const appstate::Snapshot& app, const matrikkel::MatrikkelRequest& request) {
  // The caller's request is left untouched. The fields set below are replaced in the copy; the
  // search terms, such as KomNr and LastName, pass through unchanged.
  matrikkel::MatrikkelRequest own = request;
  own.ClientId = app.login().ClientID;
  own.Email.clear();
  // When the account is not set the call ends here with an error, before a client is made or
  // anything is sent.
  ASSIGN_OR_RETURN(own.GdoAccount, GetSettings().Registers.CadastreAccount.Require());
  // With zero coordinates the query carries no position, and the owner is sought by the other
  // terms alone.
  own.X = 0;
  own.Y = 0;
  own.Test = !app.config().Prod;

  ASSIGN_OR_RETURN(const std::vector<matrikkel::MatrikkelQueryResult> hits,
                   CadastreClient(app)->Query(own));
  // The symbol is the same for every hit, so it is converted once. If that fails the whole query
  // fails, even though the hits have arrived.
  ASSIGN_OR_RETURN(const std::string symbol, ToJson(propertyinfo::PropertyBoundarySymbol()));
  std::vector<mapsearch::MatrikkelQueryResult> results;
  results.reserve(hits.size());
  for (const matrikkel::MatrikkelQueryResult& hit : hits) {
    // The subtitle has the form municipality-gnr/bnr with decimals cut off, not rounded: "3411",
    // 12.0 and 3.7 give "3411-12/3".
    results.push_back({.Knr = hit.Knr,
                       .Gnr = hit.Gnr,
                       .Bnr = hit.Bnr,
                       .Fnr = hit.Fnr,
                       .Title = hit.Title,
                       .SubTitle = Sprintf("%v-%v/%v", hit.Knr, TruncateToInt64(hit.Gnr),
                                           TruncateToInt64(hit.Bnr)),
                       .Geometry = hit.Geometry,
                       .Symbol = symbol});
  }
  return results;
}

Result<propertyinfo::PropertyBoundaries> GetPropertyBoundaries(const appstate::Snapshot& app,
                                                               const model::GBNR& property) {
  // Holding the pointer keeps the proxy object alive during the call, even if the environment lets
  // go of it meanwhile.
  std::shared_ptr<proxy::CacheServer> cache = app.CacheServer();
  if (!cache) return Errorf("the caching proxy is not running");
  return propertyinfo::GetPropertyBoundaries(property, cache, app.config().ArcGisTokens);
}

}  // namespace ovra::jobmap
