/*
 * Fetches reports over HTTP, either parsed into tables or as finished documents. The Get methods
 * go through GetTable and the Download methods through Download, and the format in the query
 * decides which of the two accepts a call. Both rely on Fetch, which builds the address and
 * insists on status 200, and on Send below it, which adds the credentials. An answer that arrives
 * but holds no report is turned into an error, so that callers do not take it for an empty one.
 */
#include "sync/reports/client.h"

#include <algorithm>

#include "base/error/kinds.h"
#include "base/http/errors.h"
#include "base/log/log.h"
#include "base/oqtime/layout.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "base/value/json_document.h"

namespace ovra::syncreports {
namespace {

constexpr char kEgenkontrollPath[] = "/reports/egenkontroll-allfields";
constexpr char kIncidentsPath[] = "/reports/incidents";
constexpr char kPeriodsPath[] = "/reports/planting-season-periods";
constexpr char kPlantingSeasonPath[] = "/reports/planting-season";
constexpr char kFormatKey[] = "f";

// Divides the calls between the two routes: GetTable refuses these formats and Download demands
// one of them. Any other format, or none, counts as JSON.
bool IsDocument(std::string_view format) { return format == kHtml || format == kExcel; }

http::Query WithSelection(http::Query query, std::string_view format,
                          const std::vector<std::string>& global_ids) {
  // With no format the key is left out altogether. The ids are added and not set, so "a" and "b"
  // travel as two values of the same key.
  if (!format.empty()) query.Set(kFormatKey, format);
  for (const std::string& id : global_ids) query.Add("globalids", id);
  return query;
}

http::Query QueryOf(const DateRangeParams& params) {
  return WithSelection({{"from", oqtime::Format(params.FromDate, oqtime::kDateOnly)},
                        {"to", oqtime::Format(params.ToDate, oqtime::kDateOnly)}},
                       params.Format, params.IncludeGlobalIds);
}

Result<http::Query> QueryOf(const PlantingSeasonParams& params) {
  // Refused here, before any request is sent, which is why this overload returns a Result and the
  // one for dates does not.
  if (params.Period.empty()) return Errorf("period is required");
  return WithSelection({{"period", params.Period}}, params.Format, params.IncludeGlobalIds);
}

Result<std::string> ReportUrl(std::string_view base, std::string_view path,
                              const http::Query& parameters) {
  ASSIGN_OR_RETURN(http::Url url, http::ParseUrl(base), "failed to parse URL");
  // The slash at the end of the base goes, as `path` brings its own: "/api/" and
  // "/reports/incidents" give "/api/reports/incidents".
  url.path = text::Concat({text::TrimRight(url.path, "/"), path});
  http::Query query = http::Query::Parse(url.query);
  for (const auto& [key, values] : parameters) {
    // A parameter replaces what the base address has under the same key, and the base's other keys
    // stay: "x=1&f=html" with f set to "excel" keeps x and sends only the new f. Removing once per
    // key, before its values are added, lets a key with several values keep them all.
    query.Remove(key);
    for (const std::string& value : values) query.Add(key, value);
  }
  url.query = query.Encode();
  return url.String();
}

// Read into a table, an answer that holds none of the report's parts would pass for a report of
// nothing. A key is found as the table reads it, also in another case; one that is there with
// null, as a server may write an empty list, is the report's own answer.
Status RequireReport(const JsonNode& answer, std::initializer_list<std::string_view> parts) {
  // One part is enough. An answer with only "Lass": null passes where "lass" is among the parts,
  // while one with only "error" fails, as does an object with no members.
  for (const JsonMember& member : answer.Members()) {
    const auto named = [&](std::string_view part) { return text::EqualFold(member.key, part); };
    if (std::ranges::any_of(parts, named)) return {};
  }
  return NewLocalizedError({.Norwegian = "Rapporttjenesten svarte uten rapporten",
                            .English = "The report service answered without the report"});
}

// Words the failure by how far the request got. Errors from fetching the token come through here
// too, since Send returns them like its own.
std::string_view FailedStep(const Error& error) {
  if (error.Is(http::kInvalidRequest)) return "failed to create request";
  if (error.Is(http::kBodyIncomplete)) return "failed to read response body";
  return "request failed";
}

}  // namespace

template <class Table>
Result<Table> Client::GetTable(const Context& ctx, std::string_view path, const http::Query& query,
                               std::initializer_list<std::string_view> parts) const {
  // Checked before the request, so that no document is fetched just to fail in the parser.
  if (IsDocument(query.Get(kFormatKey))) {
    return Errorf("non-JSON formats should be downloaded directly, not parsed");
  }
  ASSIGN_OR_RETURN(const std::string json, Fetch(ctx, path, query));
  ASSIGN_OR_RETURN(const JsonDocument answer, JsonDocument::Parse(json),
                   "failed to unmarshal response");
  // Must come before ReadJson, which would fill a table from an answer without the report and
  // leave no trace of the difference.
  RETURN_IF_ERROR(RequireReport(answer.root(), parts));
  Table table;
  RETURN_IF_ERROR(ReadJson(answer.root(), table), "failed to unmarshal response");
  return table;
}

Result<EgenkontrollAllFieldsResponse> Client::GetEgenkontrollAllFields(
    const Context& ctx, const EgenkontrollAllFieldsParams& params) const {
  return GetTable<EgenkontrollAllFieldsResponse>(ctx, kEgenkontrollPath, QueryOf(params),
                                                 {"hogst", "lass", "egenkontroll"});
}

Result<IncidentsResponse> Client::GetIncidents(const Context& ctx,
                                               const IncidentsParams& params) const {
  return GetTable<IncidentsResponse>(ctx, kIncidentsPath, QueryOf(params), {"incidents"});
}

Result<PlantingSeasonResponse> Client::GetPlantingSeason(const Context& ctx,
                                                         const PlantingSeasonParams& params) const {
  ASSIGN_OR_RETURN(const http::Query query, QueryOf(params));
  return GetTable<PlantingSeasonResponse>(ctx, kPlantingSeasonPath, query, {"plantingSeason"});
}

Result<PlantingSeasonPeriodsResponse> Client::GetPlantingSeasonPeriods(const Context& ctx) const {
  // The empty query has no format, so GetTable takes this call as JSON.
  return GetTable<PlantingSeasonPeriodsResponse>(ctx, kPeriodsPath, {}, {"periods"});
}

Result<std::string> Client::DownloadEgenkontrollAllFields(
    const Context& ctx, const EgenkontrollAllFieldsParams& params) const {
  return Download(ctx, kEgenkontrollPath, QueryOf(params));
}

Result<std::string> Client::DownloadIncidents(const Context& ctx,
                                              const IncidentsParams& params) const {
  return Download(ctx, kIncidentsPath, QueryOf(params));
}

Result<std::string> Client::DownloadPlantingSeason(const Context& ctx,
                                                   const PlantingSeasonParams& params) const {
  // Narrower than Download, which would let "html" through as well. It also comes before the check
  // of the period, so a wrong format is the error reported when both are wrong.
  if (params.Format != kExcel) return Errorf("download only supports 'excel' format");
  ASSIGN_OR_RETURN(const http::Query query, QueryOf(params));
  return Download(ctx, kPlantingSeasonPath, query);
}

Result<std::string> Client::Download(const Context& ctx, std::string_view path,
                                     const http::Query& query) const {
  // Taken from the query and not from the parameters, so the check is made on what is actually
  // sent.
  const std::string format = query.Get(kFormatKey);
  if (!IsDocument(format)) return Errorf("download only supports 'html' or 'excel' format");
  ASSIGN_OR_RETURN(std::string document, Fetch(ctx, path, query));
  // Saved as the report, an empty body would pass for a document that the server had made.
  if (document.empty()) {
    log::Errorf("The report service answered %v with no document", path);
    return NewLocalizedError({.Norwegian = "Rapporttjenesten svarte uten noe dokument",
                              .English = "The report service answered with no document"});
  }
  log::Infof("Downloaded %d bytes for format %s", document.size(), format);
  return document;
}

Result<std::string> Client::Fetch(const Context& ctx, std::string_view path,
                                  const http::Query& query) const {
  ASSIGN_OR_RETURN(std::string url, ReportUrl(base_url_, path, query));
  Result<http::Response> response = Send({.url = std::move(url), .context = ctx});
  // The wrapping keeps the cause and puts the failed step in front of it.
  if (!response) return response.error().Wrap(FailedStep(response.error()));
  // Other success codes, such as 204, are errors too. The body goes into the message, as it may
  // hold the server's explanation.
  if (response->status != 200) {
    return Errorf("unexpected status code %d: %s", response->status, response->body);
  }
  return std::move(response->body);
}

Result<http::Response> Client::Send(http::Request request) const {
  // Without `auth_` the request goes out bare, with no organisation number either. With it, a
  // token that cannot be had ends the call before anything is sent.
  if (auth_) {
    // The token is asked for by the complete address, so the URL must be final before Send is
    // called.
    ASSIGN_OR_RETURN(const std::string token, auth_->GetTokenForURL(request.url),
                     "failed to get token");
    request.headers.Set("BearerSource", auth_->GetBearerSource());
    request.headers.SetBearerToken(token);
    request.headers.Set("X-OrgNum", org_num_);
  }
  return client_->Do(std::move(request));
}

}  // namespace ovra::syncreports
