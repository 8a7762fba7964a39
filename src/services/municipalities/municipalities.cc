#include "services/municipalities/municipalities.h"

#include <optional>
#include <string>
#include <utility>

#include "base/http/url.h"
#include "base/log/log.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/time.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::municipalities {
namespace {

constexpr std::string_view kCodesPath = "/api/klass/v1/classifications/131/codes.json";
// How long the list kept answers without asking the service.
constexpr double kKeptSeconds = 3600;

std::string DateInYears(Time now, int years) {
  const oqtime::Zone zone = oqtime::Zone::Local();
  return oqtime::Format(oqtime::AddDate(now, years, 0, 0, zone), oqtime::kDateOnly, zone);
}

http::Request ListRequest(std::string_view host, Time now, cache::CollectionMode mode) {
  const http::Query query = {
      {"from", DateInYears(now, -5)}, {"includeFuture", "true"}, {"to", DateInYears(now, 1)}};
  http::Request request =
      cache::NewRequest("GET", "ssb", text::Concat({host, kCodesPath, "?", query.Encode()}), mode);
  // One key for every date, so that yesterday's list still answers offline.
  request.headers.Set(cache::kCacheKeyHeader, "municipalities");
  request.headers.Set("Accept", http::kJsonContentType);
  return request;
}

// Norway is never without municipalities: a body that lists none, or that cannot be read, says
// nothing of them.
bool ListsAny(std::string_view body) {
  const Result<Value> list = ParseJson(body);
  if (!list) return false;
  const ValueList* codes = list->Get("codes").IfList();
  return codes != nullptr && !codes->empty();
}

Result<http::Response> Fetch(cache::CacheRequestHandler& proxy, std::string_view host, Time now,
                             cache::CollectionMode mode) {
  ASSIGN_OR_RETURN(cache::CacheServerResponse answer,
                   proxy.HandleRequest(ListRequest(host, now, mode)),
                   "failed to fetch municipalities");
  http::Response response = cache::ToHttpResponse(std::move(answer));
  if (!response.IsSuccess()) {
    return Errorf("failed to fetch municipalities: status %s", response.StatusLine());
  }
  return response;
}

// The list that the proxy keeps, when it lists any.
std::optional<cache::CacheServerResponse> Kept(cache::CacheRequestHandler& proxy,
                                               std::string_view host, Time now) {
  Result<cache::CacheServerResponse> kept =
      proxy.HandleRequest(ListRequest(host, now, cache::kCacheOnly));
  if (!kept) {
    log::Warnf("Unable to read the municipality list kept: %v", kept.error());
    return std::nullopt;
  }
  if (kept->StatusCode >= 300 || !ListsAny(kept->Body)) return std::nullopt;
  return *std::move(kept);
}

void Keep(cache::CacheRequestHandler& proxy, std::string_view host, Time now, std::string body) {
  http::Request request = ListRequest(host, now, cache::kCacheOnly);
  request.method = "PUT";
  request.body = std::move(body);
  const Result<cache::CacheServerResponse> kept = proxy.HandleRequest(std::move(request));
  if (!kept) log::Warnf("Unable to keep the municipality list: %v", kept.error());
}

}  // namespace

Result<std::string> GetMunicipalities(cache::CacheRequestHandler& proxy, const Clock& clock) {
  ASSIGN_OR_RETURN(const std::string host, GetSettings().Registers.MunicipalitiesHost.Require(),
                   "failed to create request");
  const Time now = clock.Now();
  std::optional<cache::CacheServerResponse> kept = Kept(proxy, host, now);
  if (kept && kept->Updated + kKeptSeconds >= oqtime::ToEpochD(now)) return std::move(kept->Body);

  // Only an answer that lists municipalities takes the place of the list kept: a failing service
  // may answer with none for hours, and the list must outlast that, offline too.
  Result<http::Response> response = Fetch(proxy, host, now, cache::kWebNoCache);
  if (response && ListsAny(response->body)) {
    Keep(proxy, host, now, response->body);
    return std::move(response->body);
  }
  if (kept) {
    log::Warnf("Keeping the municipality list: %v",
               response ? Error("the answer lists none") : response.error());
    return std::move(kept->Body);
  }
  RETURN_IF_ERROR(response);
  if (response->body.empty()) return Errorf("got empty response");
  return std::move(response->body);
}

}  // namespace ovra::municipalities
