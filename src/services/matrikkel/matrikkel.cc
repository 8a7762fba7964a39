#include "services/matrikkel/matrikkel.h"

#include "base/cache/request_handler.h"
#include "base/http/errors.h"
#include "base/log/log.h"
#include "base/task/sleep.h"
#include "base/value/json.h"
#include "geo/geometry/records.h"

namespace ovra::matrikkel {
namespace {

constexpr int kAttempts = 3;

Error ToError(const ArcGISError& error) {
  return Errorf("geodata API error %d: %s", error.Code, error.Message);
}

// Fails only where another attempt may do better. A search by name has the owner's names in the
// URL, so its failures name the URL as `shown`, with those left blank.
Result<CadastreAnswer> Fetch(const Context& ctx, const std::string& url, const std::string& shown,
                             http::InternetClient& http) {
  const Result<http::Response> response =
      http.Do({.url = url,
               .headers = {{cache::kModeHeader, cache::kWebNoCache},
                           {cache::kCollectionHeader, "mapcache"}},
               .context = ctx});
  if (!response) {
    const http::UrlError* failed = response.error().As<http::UrlError>();
    return Error(Sprintf("Get %q: %v", shown, failed ? failed->cause : response.error()),
                 {response.error()});
  }
  if (response->status != 200) {
    return Errorf("%v got unexpected status code %v", shown, response->status);
  }
  CadastreAnswer answer;
  RETURN_IF_ERROR(ReadJson(response->body, answer));
  if (answer.Error && answer.Error->Code >= 500) return ToError(*answer.Error);
  // "null" or "{}" would read as a search that found nobody.
  if (!answer.Error && answer.Features.empty() && !geometry::ListsFeatures(response->body)) {
    return Errorf("%v answered without features", shown);
  }
  return answer;
}

}  // namespace

Result<std::vector<MatrikkelQueryResult>> Matrikkel::Query(const MatrikkelRequest& request,
                                                           const Context& ctx) const {
  ASSIGN_OR_RETURN(const std::string token, tokens_(request.GdoAccount));
  ASSIGN_OR_RETURN(const std::string url, QueryUrl(request));
  ASSIGN_OR_RETURN(const std::string shown, LoggedQueryUrl(request));
  ASSIGN_OR_RETURN(CadastreAnswer answer,
                   ExecuteQueryWithRetry(ctx, url + "&token=" + http::QueryEscape(token), shown));
  if (answer.Error) return ToError(*answer.Error);
  log::Debugf("Matrikkel query %v got %v results", shown, answer.Features.size());
  return ToHits(std::move(answer));
}

Result<CadastreAnswer> Matrikkel::ExecuteQueryWithRetry(const Context& ctx, const std::string& url,
                                                        const std::string& shown) const {
  for (int attempt = 1;; ++attempt) {
    Result<CadastreAnswer> answer = Fetch(ctx, url, shown, *http_);
    if (answer || attempt == kAttempts || ctx.Done()) return answer;
    log::Warnf("Retrying matrikkel query after transient Geodata error (attempt %d/%d): %v",
               attempt, kAttempts, answer.error());
    RETURN_IF_ERROR(task::Sleep(ctx, attempt * 500ms, clock_));
  }
}

}  // namespace ovra::matrikkel
