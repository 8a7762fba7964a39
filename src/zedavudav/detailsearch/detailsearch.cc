/*
 * Turns what a user typed in a search field into a list of display texts and ids. A contractor
 * query is first sorted into number or name, then put to the local register, and may go on to the
 * server depending on how the local lookup ended. When contractors with jobs are wanted, hits from
 * either source pass through one filter, which matches their organisation numbers against those
 * collected from the jobs table. Plant storages take a separate path, a plain scan of one
 * collection. Nothing is cached here, so each filtered search that has hits walks the jobs table
 * again.
 */
#include "zedavudav/detailsearch/detailsearch.h"

#include <algorithm>
#include <utility>

#include "auth/organisations/administration.h"
#include "base/log/log.h"
#include "base/text/unicode.h"
#include "base/value/json_util.h"
#include "model/collection/read_values.h"
#include "org/geomjobtypes/work_team.h"
#include "org/orgconfig/sync_collections.h"
#include "schema/json/message_json.h"
#include "store/queries/collection_reads.h"
#include "zedavudav/organisation/organisation.h"
#include "zedavudav/tables/measures.h"

namespace ovra::detailsearch {
namespace {

using svc::DetailsSearchResponse;

constexpr char kPlantStorageFeature[] = "Plantelager";

// What the user typed stands in the log lines as this. A contractor is often searched for by its
// owner's name, and a sole trader's number is a person's own.
constexpr std::string_view kTyped;

// Whether the query is a whole number of at least 1, in decimal with an optional sign. A number
// too long for 64 bits still counts by its sign.
bool IsOrgNumQuery(std::string_view query) {
  // Digits are inspected and never converted, so a long number cannot overflow. "+12" is a number,
  // while "-5", "0", "000" and "12 34" all end up as name searches.
  bool negative = false;
  if (!query.empty() && (query.front() == '+' || query.front() == '-')) {
    negative = query.front() == '-';
    query.remove_prefix(1);
  }
  // The empty check comes first because all_of is true for an empty range; without it a lone "+"
  // or "-" would get past this test.
  if (query.empty() || !std::ranges::all_of(query, [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const bool zero = std::ranges::all_of(query, [](char c) { return c == '0'; });
  return !negative && !zero;
}

// Keeps the order of the hits and drops those whose id is not in the set of contractors with open
// jobs. The jobs table is not read when there is nothing to filter. A jobs table that could not be
// loaded also gives an empty set, so the caller then sees no hits rather than an error.
DetailsSearchResponse filterContractorsWithJobs(const appstate::Snapshot& app,
                                                tables::TableStore& tables,
                                                DetailsSearchResponse response) {
  if (response.results().empty()) return response;
  const std::set<std::string> with_jobs = getContractorsWithJobs(app, tables);
  if (with_jobs.empty()) {
    log::Debug("No contractors with jobs found, returning empty result");
    return {};
  }
  DetailsSearchResponse kept;
  for (svc::DetailsSearchResponseResult& result : *response.mutable_results()) {
    if (with_jobs.contains(result.id())) *kept.add_results() = std::move(result);
  }
  // Moving the results out one by one leaves the emptied elements in place, so the old count can
  // still be read here.
  log::Debugf("Filtered contractors from %v to %v results", response.results_size(),
              kept.results_size());
  return kept;
}

// Callers fill either `org_num` or `text` and leave the other empty. This is the last resort of
// both contractor searches: a failure here goes back to the user as an error.
Result<DetailsSearchResponse> SearchOnline(const appstate::Snapshot& app,
                                           tables::TableStore& tables, std::string_view org_num,
                                           std::string_view text, bool with_jobs_only) {
  log::Debugf("SearchContractor searching %v/%v online", kTyped, kTyped);
  const Result<pb::PBOrganizations> found = auth::SearchContractors(app.auth(), org_num, text);
  if (!found) {
    log::Errorf("SearchContractor online contractor search failed: %v", found.error());
    return found.error();
  }
  DetailsSearchResponse response;
  for (const pb::PBOrganization& org : found->organizations()) {
    // The number is both the id of the answer and what the job filter compares, so an organisation
    // without one could not be chosen or matched.
    if (org.orgnum().empty()) continue;
    svc::DetailsSearchResponseResult& result = *response.add_results();
    result.set_displayvalue(adminorg::DisplayText(org.name(), org.orgnum()));
    result.set_id(org.orgnum());
  }
  log::Debugf("SearchContractor server query gave %v results", response.results_size());
  if (with_jobs_only) return filterContractorsWithJobs(app, tables, std::move(response));
  return response;
}

// A failed local lookup and an empty one are treated differently. After a failure the server is
// asked in both modes, and its hits are filtered if need be. After an empty answer the server is
// asked only when contractors without jobs are welcome too.
Result<DetailsSearchResponse> SearchByName(const appstate::Snapshot& app,
                                           tables::TableStore& tables, std::string_view query,
                                           bool with_jobs_only) {
  Result<DetailsSearchResponse> local = adminorg::queryOrgByNameOrPlace(app.auth(), query);
  if (!local) {
    log::Errorf("SearchContractor local register query failed: %v", local.error());
    return SearchOnline(app, tables, "", query, with_jobs_only);
  }
  if (!local->results().empty()) {
    log::Debugf("SearchContractor local register query returned %v features",
                local->results_size());
    if (with_jobs_only) return filterContractorsWithJobs(app, tables, *std::move(local));
    return local;
  }
  log::Error("SearchContractor local register query is empty, trying server");
  if (with_jobs_only) {
    log::Debug("SearchContractor with jobs only: skipping server fallback");
    return DetailsSearchResponse();
  }
  return SearchOnline(app, tables, "", query, with_jobs_only);
}

// Follows the same fallback rules as the search by name, but hands the query to the server as a
// number. The text goes on as typed, so a leading "+" is still there.
Result<DetailsSearchResponse> SearchByOrgNum(const appstate::Snapshot& app,
                                             tables::TableStore& tables, std::string_view query,
                                             bool with_jobs_only) {
  Result<DetailsSearchResponse> local = adminorg::queryOrgByOrgNum(app.auth(), query);
  if (!local) {
    log::Errorf("SearchContractor was unable to search locally for %v: %v", kTyped, local.error());
    return SearchOnline(app, tables, query, "", with_jobs_only);
  }
  if (!local->results().empty()) {
    log::Debugf("SearchContractor %v gave %v results", kTyped, local->results_size());
    if (with_jobs_only) return filterContractorsWithJobs(app, tables, *std::move(local));
    return local;
  }
  log::Debugf("SearchContractor %v gave no results locally", kTyped);
  if (with_jobs_only) return DetailsSearchResponse();
  return SearchOnline(app, tables, query, "", with_jobs_only);
}

}  // namespace

Result<DetailsSearchResponse> DetailsSearch(const appstate::Snapshot& app,
                                            tables::TableStore& tables,
                                            const svc::DetailsSearchRequest& request) {
  // The dump is made from a copy without the typed text; the search below still reads the
  // untouched request.
  svc::DetailsSearchRequest logged = request;
  logged.clear_userinput();
  JSONDump(logged, "DetailsSearch");
  switch (request.searchmode()) {
    case svc::Contractor:
      return SearchContractor(app, tables, request.userinput(), false);
    case svc::ContractorWithJobs:
      return SearchContractor(app, tables, request.userinput(), true);
    case svc::PlantStorage:
      return SearchPlantStorage(app, request.userinput());
    default:
      return Errorf("search mode not supported");
  }
}

Result<DetailsSearchResponse> SearchContractor(const appstate::Snapshot& app,
                                               tables::TableStore& tables, std::string_view query,
                                               bool with_jobs_only) {
  JSONDump(std::string(kTyped), "SearchContractor");
  if (IsOrgNumQuery(query)) return SearchByOrgNum(app, tables, query, with_jobs_only);
  return SearchByName(app, tables, query, with_jobs_only);
}

Result<DetailsSearchResponse> SearchPlantStorage(const appstate::Snapshot& app,
                                                 std::string_view query) {
  log::Debugf("SearchPlantStorage '%v'", kTyped);
  const auto collections =
      orgconfig::CollectionsForFeature(app.login().SyncConfig, kPlantStorageFeature);
  // Must come before the call to front(), which is undefined on an empty list.
  if (collections.empty()) return Errorf("missing config for %v", kPlantStorageFeature);
  ASSIGN_OR_RETURN(const syncdbs::SyncClientDatabasePtr client,
                   app.GetSyncDb(collections.front()->name()));
  ASSIGN_OR_RETURN(const model::CollectionPtr col, store::RequireCollection(client->db()));
  ASSIGN_OR_RETURN(const model::DBFeatures features, store::GetAllDBFeatures(client->db()));

  // An empty query is contained in every nickname, so it lists all storages that have both an id
  // and a nickname.
  const std::string wanted = text::ToLower(query);
  DetailsSearchResponse response;
  for (const model::DBFeature& feature : features) {
    const std::string global_id =
        model::StringValueForAttrNameNoErr(*col, feature.Values, "_globalId");
    if (global_id.empty()) {
      log::Warn("Feature missing global id");
      continue;
    }
    const std::string nickname =
        model::StringValueForAttrNameNoErr(*col, feature.Values, "nickname");
    if (nickname.empty()) {
      log::Warn("Featuer missing nick name");
      continue;
    }
    // Both sides are lowered for the comparison alone: "PÅ ÅS" finds "Lageret på Ås", and the
    // answer shows the nickname as stored.
    if (!text::ToLower(nickname).contains(wanted)) continue;
    svc::DetailsSearchResponseResult& result = *response.add_results();
    result.set_displayvalue(nickname);
    result.set_id(global_id);
  }
  return response;
}

std::set<std::string> getContractorsWithJobs(const appstate::Snapshot& app,
                                             tables::TableStore& tables) {
  const Result<tables::TablePtr> table = tables.getFullJobsTable(app);
  if (!table) {
    log::Warnf("Unable to load full jobs table for contractor search: %v", table.error());
    return {};
  }
  std::set<std::string> org_nums;
  // A load can succeed and still hand back a null table, which counts as having no jobs.
  if (*table == nullptr) return org_nums;
  const model::Collection& jobs = *(*table)->col;
  for (const tables::featureWithChildren& job : (*table)->features) {
    // Measures are judged one by one, so a job with one finished and one open measure still counts
    // for the contractor of the open one.
    for (const auto& [measure, children] : job.children) {
      const auto status = tables::getOrderStatus(jobs, job.feature.Values, measure);
      // A measure whose status cannot be told is kept as open; only the two closing statuses rule
      // it out.
      if (status &&
          (status->text == tables::kStatusArchived || status->text == tables::kStatusDone)) {
        continue;
      }
      std::string org_num = geomjobtypes::WorkerOrgNum(jobs, job.feature.Values, measure);
      if (!org_num.empty()) org_nums.insert(std::move(org_num));
    }
  }
  return org_nums;
}

}  // namespace ovra::detailsearch
