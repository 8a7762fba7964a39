/*
 * Asks the area statistics service about a property and adds up its parcels into total, forest and
 * productive forest area. A call is checked first, then built, sent and parsed, and only then
 * summed. It travels by one of two routes: straight to the service, with the token in the URL if
 * there is one, or through a forwarding proxy that is given the target URL without the token. A
 * blank answer is requested once more past the cache. The token must stay out of errors and cache
 * keys, which shapes both the building of the request and the reporting of failures.
 */
#include "services/propertyinfo/forest_area.h"

#include "base/cache/request_handler.h"
#include "base/error/kinds.h"
#include "base/jsonrequest/json_request.h"
#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/text/lists.h"
#include "base/text/strings.h"
#include "services/propertyinfo/area_statistics.h"
#include "services/propertyinfo/stored_request.h"

namespace ovra::propertyinfo {
namespace {

// A subset of kForestCodes: 8 and 9 count as forest but not as productive. Codes are compared as
// text, so "04" matches neither list.
constexpr std::string_view kProductiveForestCodes[] = {"4", "5", "6", "7"};
constexpr std::string_view kForestCodes[] = {"4", "5", "6", "7", "8", "9"};

constexpr char kServicePath[] = "/gardskart_ws_04/gpiareastat";

// Checking, building and sending all ask this one question, so that they agree on the route. A
// ProxyConfig with an empty URL counts as none.
bool UsesProxy(const ForestAreaService& service) {
  return service.Proxy && !service.Proxy->URL.empty();
}

// Must pass before DoServiceCall dereferences a client, since it proves that the client of the
// chosen route is there. A required token is demanded on the proxy route too, although it is not
// sent there.
Status CheckCall(const ForestAreaService& service, const model::GBNR& property) {
  if (!property.IsValid()) return Errorf("invalid gbnr: %v", property);
  if (service.RequireToken && service.Token.empty()) {
    return Errorf("NIBIO Gårdskart token is not configured");
  }
  if (UsesProxy(service) && (!service.Proxy->Client || service.Proxy->AuthCollection.empty())) {
    return Errorf("gårdskart proxy requires an authenticated client and collection");
  }
  if (!UsesProxy(service) && !service.Client) return Errorf("gpiareastat requires a client");
  return {};
}

// The token selects the endpoint. For 3420-12-5 without one the result ends in
// /gpiareastat?bnr=5&fnr=0&gnr=12&komm=3420; with one, the path gains /v2 and the query gains the
// token.
std::string ServiceUrl(const std::string& base_url, const model::GBNR& property,
                       std::string_view token) {
  http::Query query = {{"komm", property.Knr},
                       {"gnr", std::to_string(property.Gnr)},
                       {"bnr", std::to_string(property.Bnr)},
                       {"fnr", std::to_string(property.Fnr.value_or(0))}};
  if (token.empty()) return base_url + kServicePath + "?" + query.Encode();
  query.Set("token", token);
  return base_url + kServicePath + "/v2?" + query.Encode();
}

Result<http::Request> NewRequest(const Context& ctx, const ForestAreaService& service,
                                 const model::GBNR& property) {
  ASSIGN_OR_RETURN(const std::string base_url, GetSettings().Registers.AreaStatistics.Require());
  // The URL is left empty here because each route below fills in its own.
  http::Request request = StoredForAWeek(ctx, "");
  const std::string without_token = ServiceUrl(base_url, property, /*token=*/"");
  if (!UsesProxy(service)) {
    request.url = ServiceUrl(base_url, property, service.Token);
    // With a token in the URL, the URL cannot serve as cache key. The key is the address without
    // it, which also stays the same when the token changes.
    if (!service.Token.empty()) request.headers.Set(cache::kCacheKeyHeader, without_token);
    return request;
  }
  // The property is in the URL only so that a cache keeps the answers apart.
  request.url = service.Proxy->URL + "?" + http::QueryEscape(property.String());
  // The proxy is told the real address in a header, in the form without a token and so without
  // /v2.
  request.headers.Set("oq-proxy-target-url", without_token);
  request.headers.Set("oq-proxy-target-method", "GET");
  request.headers.Set("oq-proxy-auth-collection", service.Proxy->AuthCollection);
  return request;
}

// Sends at most two requests. Failures of transport, status, content and parsing are all plain
// errors; an unknown property shows only later, as an answer without properties.
Result<GPIAreaStatResponse> DoServiceCall(const Context& ctx, const ForestAreaService& service,
                                          const model::GBNR& property) {
  RETURN_IF_ERROR(CheckCall(service, property));
  ASSIGN_OR_RETURN(http::Request request, NewRequest(ctx, service, property));
  http::InternetClient& client = UsesProxy(service) ? *service.Proxy->Client : *service.Client;
  // Passes the request without moving it, since it may have to be sent again below.
  Result<http::Response> response = client.Do(request);
  // To a caching proxy an empty body is an answer like any other, which it would repeat for a
  // week.
  if (response && response->status == 200 && text::IsBlank(response->body)) {
    // Makes the second request go to the service and replace the blank answer in the cache. If
    // that one is blank too, RequireContent below turns it into an error.
    request.headers.Set(cache::kModeHeader, cache::kReadWebUpdateCache);
    response = client.Do(std::move(request));
  }
  if (!response) {
    // Whatever client this is, its error might quote the URL.
    if (service.Token.empty()) return Errorf("gpiareastat request failed: %w", response.error());
    // The cause is dropped altogether when there is a token, because its text could contain the
    // URL with the token in it.
    return Errorf("gpiareastat request failed: NIBIO Gårdskart transport request failed");
  }
  if (response->status != 200) {
    return Errorf("unexpected status code %d from gpiareastat API", response->status);
  }
  // It says nothing, not that the property has no areas.
  if (const Status said = jsonrequest::RequireContent(
          response->body, {"Arealstatistikken svarte uten innhold",
                           "The area statistics answered without content"});
      !said) {
    log::Warnf("gpiareastat answered %v without content", property);
    return said.error();
  }
  GPIAreaStatResponse statistics;
  RETURN_IF_ERROR(jsonrequest::UnmarshalBody(*response, statistics));
  return statistics;
}

// The total comes from the parcel's own area, not from its codes. A parcel of 1000 with "3": 1,
// "4": 10, "04": 20 and "8": 100 adds 1000 to the total, 10 to productive forest and 110 to all
// forest.
void AddParcel(const PropertyParcel& parcel, const model::GBNR& property, AreaCalculations& sums) {
  sums.TotalArea += parcel.ParcelArea;
  log::Debugf("Including total parcel area %v for %v", parcel.ParcelArea, property);
  for (const auto& [code, area] : parcel.AreaDistributionList.AreaTypeList) {
    if (text::ContainsString(kProductiveForestCodes, code)) {
      sums.ProductiveForestArea += area;
      log::Debugf("Including productive forest AR5 code %s with area %v for %v", code, area,
                  property);
    }
    // Not an else: a productive code such as "4" must count in both sums.
    if (text::ContainsString(kForestCodes, code)) {
      sums.TotalForestArea += area;
      log::Debugf("Including total forest AR5 code %s with area %v for %v", code, area, property);
    }
  }
}

}  // namespace

Result<AreaCalculations> ForestAreaService::GetAllAreasFromAPI(const model::GBNR& property,
                                                               const Context& ctx) const {
  ASSIGN_OR_RETURN(const GPIAreaStatResponse statistics, DoServiceCall(ctx, *this, property));
  const std::vector<Property> properties = statistics.Properties();
  // Tells an unknown property from one without forest. Properties that have no parcels give sums
  // of zero and success.
  if (properties.empty()) return NewEmptyResult(Sprintf("no properties found for %v", property));

  AreaCalculations sums;
  for (const Property& part : properties) {
    for (const PropertyParcel& parcel : part.PropertyParcelList) AddParcel(parcel, property, sums);
  }
  log::Debugf("Area calculations for %v - Productive: %v, Total Forest: %v, Total: %v", property,
              sums.ProductiveForestArea, sums.TotalForestArea, sums.TotalArea);
  return sums;
}

}  // namespace ovra::propertyinfo
