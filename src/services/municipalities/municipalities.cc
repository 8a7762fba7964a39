#include "services/municipalities/municipalities.h"

#include "base/http/url.h"
#include "base/oqtime/layout.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"

namespace ovra::municipalities {
namespace {

constexpr std::string_view kCodesPath = "/api/klass/v1/classifications/131/codes.json";

std::string DateInYears(Time now, int years) {
  const oqtime::Zone zone = oqtime::Zone::Local();
  return oqtime::Format(oqtime::AddDate(now, years, 0, 0, zone), oqtime::kDateOnly, zone);
}

http::Request ListRequest(std::string_view host, Time now) {
  const http::Query query = {
      {"from", DateInYears(now, -5)}, {"includeFuture", "true"}, {"to", DateInYears(now, 1)}};
  http::Request request = cache::NewRequest(
      "GET", "ssb", text::Concat({host, kCodesPath, "?", query.Encode()}), cache::kCacheThenWeb);
  // One key for every date, so that yesterday's list still answers offline.
  request.headers.Set(cache::kCacheKeyHeader, "municipalities");
  request.headers.Set("Accept", http::kJsonContentType);
  request.headers.Set(cache::kExpirationHeader, "3600");
  return request;
}

}  // namespace

Result<std::string> GetMunicipalities(cache::CacheRequestHandler& proxy, const Clock& clock) {
  ASSIGN_OR_RETURN(const std::string host, GetSettings().Registers.MunicipalitiesHost.Require(),
                   "failed to create request");
  ASSIGN_OR_RETURN(cache::CacheServerResponse answer,
                   proxy.HandleRequest(ListRequest(host, clock.Now())),
                   "failed to fetch municipalities");
  http::Response response = cache::ToHttpResponse(std::move(answer));
  if (!response.IsSuccess()) {
    return Errorf("failed to fetch municipalities: status %s", response.StatusLine());
  }
  if (response.body.empty()) return Errorf("got empty response");
  return std::move(response.body);
}

}  // namespace ovra::municipalities
