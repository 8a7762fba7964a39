#include "services/municipalities/municipalities.h"

#include "base/http/url.h"
#include "base/oqtime/layout.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::municipalities {
namespace {

constexpr std::string_view kCodesPath = "/api/klass/v1/classifications/131/codes.json";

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
  request.headers.Set(cache::kExpirationHeader, "3600");
  return request;
}

// Norway is never without municipalities: a body that lists none says nothing.
bool ListsAny(std::string_view body) {
  const Result<Value> list = ParseJson(body);
  if (!list) return true;  // The caller tells what it cannot read.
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

}  // namespace

Result<std::string> GetMunicipalities(cache::CacheRequestHandler& proxy, const Clock& clock) {
  ASSIGN_OR_RETURN(const std::string host, GetSettings().Registers.MunicipalitiesHost.Require(),
                   "failed to create request");
  const Time now = clock.Now();
  ASSIGN_OR_RETURN(http::Response response, Fetch(proxy, host, now, cache::kCacheThenWeb));
  // The proxy keeps such an answer in place of the list, which it would repeat for an hour and
  // offline for good: ask the service again, and keep what it says then.
  if (text::IsBlank(response.body) || !ListsAny(response.body)) {
    ASSIGN_OR_RETURN(response, Fetch(proxy, host, now, cache::kReadWebUpdateCache));
  }
  if (response.body.empty()) return Errorf("got empty response");
  return std::move(response.body);
}

}  // namespace ovra::municipalities
