#include "services/matrikkel/matrikkel.h"

#include "base/jsonrequest/json_request.h"
#include "base/log/log.h"
#include "base/task/sleep.h"

namespace ovra::matrikkel {
namespace {

constexpr int kAttempts = 3;

Error ToError(const ArcGISError& error) {
  return Errorf("geodata API error %d: %s", error.Code, error.Message);
}

// Fails only where another attempt may do better.
Result<CadastreAnswer> Fetch(const Context& ctx, const std::string& url,
                             http::InternetClient& http) {
  CadastreAnswer answer;
  RETURN_IF_ERROR(jsonrequest::UnmarshalURLWithResponse(url, http, answer, ctx));
  if (answer.Error && answer.Error->Code >= 500) return ToError(*answer.Error);
  return answer;
}

}  // namespace

Result<std::vector<MatrikkelQueryResult>> Matrikkel::Query(const MatrikkelRequest& request,
                                                           const Context& ctx) const {
  ASSIGN_OR_RETURN(const std::string token, tokens_(request.GdoAccount));
  ASSIGN_OR_RETURN(const std::string url, QueryUrl(request));
  ASSIGN_OR_RETURN(CadastreAnswer answer,
                   ExecuteQueryWithRetry(ctx, url + "&token=" + http::QueryEscape(token)));
  if (answer.Error) return ToError(*answer.Error);
  log::Debugf("Matrikkel query %v got %v results", url, answer.Features.size());
  return ToHits(std::move(answer));
}

Result<CadastreAnswer> Matrikkel::ExecuteQueryWithRetry(const Context& ctx,
                                                        const std::string& url) const {
  for (int attempt = 1;; ++attempt) {
    Result<CadastreAnswer> answer = Fetch(ctx, url, *http_);
    if (answer || attempt == kAttempts || ctx.Done()) return answer;
    log::Warnf("Retrying matrikkel query after transient Geodata error (attempt %d/%d): %v",
               attempt, kAttempts, answer.error());
    RETURN_IF_ERROR(task::Sleep(ctx, attempt * 500ms, clock_));
  }
}

}  // namespace ovra::matrikkel
