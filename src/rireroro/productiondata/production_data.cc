/*
 * Turns each operation on a contractor order into one HTTP request, hands it to the caching proxy
 * and reads the answer into a record. The public methods build a path, choose a cache mode and
 * name the target type; Send does the rest, and the two flag reads share GetFlag on top of it. A
 * successful status is not enough by itself: a flag answer without its flag and a posted message
 * without an id become errors. NewCachedClient picks the service address from the settings before
 * it builds the client.
 */
#include "rireroro/productiondata/production_data.h"

#include <optional>
#include <utility>

#include "base/http/message.h"
#include "base/http/redact.h"
#include "base/http/url.h"
#include "base/jsonrequest/json_request.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "base/value/value.h"

namespace ovra::productiondata {
namespace {

// Absent when the answer holds no flag: null, {} or no "val" says neither yes nor no.
struct FlagAnswer {
  std::optional<bool> val;
};
RECORD(FlagAnswer) = {
    FIELD(val, "val"),
};

// The result is a view into `modes` or of the fallback, so it must be used while they live. Modes
// after the first are not looked at.
std::string_view FirstOr(const Modes& modes, std::string_view fallback) {
  return modes.empty() ? fallback : std::string_view(modes.front());
}

// Ids go into the path as one segment each, so that an id can never reach another resource.
std::string OrderPath(std::string_view contractor_order_id, std::string_view rest) {
  // The id a/b with "/produced" gives one escaped segment between contractorOrder and produced.
  // `rest` is added as it stands, so a caller must escape any id it puts there.
  return text::Concat({"/v1/contractorOrder/", http::PathEscape(contractor_order_id), rest});
}

std::string_view FlagText(bool value) { return value ? "true" : "false"; }

}  // namespace

// The handler is stored without being looked at, so a null one passes here. Send dereferences it,
// so a client that is to make calls needs a real handler.
CachedClient::CachedClient(std::string base_url, std::shared_ptr<cache::CacheRequestHandler> cache,
                           std::string org_num)
    : base_url_(std::move(base_url)), cache_(std::move(cache)), org_num_(std::move(org_num)) {}

Status CachedClient::Send(const Context& ctx, std::string_view method, std::string_view path,
                          std::string_view mode, std::string body, Ref target) const {
  std::string url = base_url_ + std::string(path);
  // An address that does not parse is refused here, before the proxy sees a request.
  if (!http::ParseUrl(url) || method.empty()) return Errorf("could not setup request");
  http::Request request{.method = std::string(method), .url = std::move(url), .context = ctx};
  request.headers.Set(cache::kModeHeader, mode);
  request.headers.Set(cache::kCollectionHeader, org_num_);
  // Reads and flag writes have no body and so go out without a Content-Type.
  if (!body.empty()) {
    request.headers.Set("Content-Type", http::kJsonContentType);
    request.body = std::move(body);
  }
  return jsonrequest::UnmarshalReq(std::move(request), *cache_, target);
}

Result<bool> CachedClient::GetFlag(const Context& ctx, const std::string& path) const {
  FlagAnswer answer;
  RETURN_IF_ERROR(Send(ctx, "GET", path, cache::kWebThenCache, "", answer));
  // False is a proper answer: {"val":false} returns false, while {} ends in the error below.
  // Treating a missing val as false would mix up the two.
  if (!answer.val) {
    return Errorf("Unable to parse response from %v: an answer without val",
                  http::RedactSensitiveURL(base_url_ + path));
  }
  return *answer.val;
}

Result<bool> CachedClient::GetProduced(const Context& ctx, std::string_view contractor_order_id,
                                       const Modes& /*modes*/) const {
  return GetFlag(ctx, OrderPath(contractor_order_id, "/produced"));
}

Status CachedClient::SetProduced(const Context& ctx, std::string_view contractor_order_id,
                                 bool value) const {
  // Send needs a target, so the answer lands in a value that is dropped. The new flag travels in
  // the query, not in a body.
  Value ignored;
  return Send(ctx, "PUT",
              OrderPath(contractor_order_id, text::Concat({"/produced?val=", FlagText(value)})),
              cache::kWebNoCache, "", ignored);
}

Result<bool> CachedClient::GetDeliveredToRoad(const Context& ctx,
                                              std::string_view contractor_order_id,
                                              const Modes& /*modes*/) const {
  return GetFlag(ctx, OrderPath(contractor_order_id, "/deliveredtoroad"));
}

Status CachedClient::SetDeliveredToRoad(const Context& ctx, std::string_view contractor_order_id,
                                        bool value) const {
  Value ignored;
  return Send(
      ctx, "PUT",
      OrderPath(contractor_order_id, text::Concat({"/deliveredtoroad?val=", FlagText(value)})),
      cache::kWebNoCache, "", ignored);
}

Result<rireroro::SDReportedShippedToRoadMessage> CachedClient::AddShippedToRoadMessage(
    const Context& ctx, std::string_view contractor_order_id,
    const rireroro::SDPostShippedToRoadMessage& message) const {
  // A message that cannot be written as JSON fails here with nothing sent, under the same text
  // that Send uses.
  ASSIGN_OR_RETURN(std::string body, ToJson(message), "could not setup request");
  rireroro::SDReportedShippedToRoadMessage answer;
  const std::string path = OrderPath(contractor_order_id, "/shippedtoroad");
  RETURN_IF_ERROR(Send(ctx, "POST", path, cache::kWebNoCache, std::move(body), answer));
  // An answer that names no message is no proof that the message was kept.
  if (answer.ShippedToRoadMessageID.empty()) {
    return Errorf("Unable to parse response from %v: an answer without shippedToRoadMessageId",
                  http::RedactSensitiveURL(base_url_ + path));
  }
  return answer;
}

Result<rireroro::SDTotalShippedToRoadMessages> CachedClient::GetTotalShippedToRoadMessages(
    const Context& ctx, std::string_view contractor_order_id, std::string_view geoposition_id,
    const Modes& /*modes*/) const {
  rireroro::SDTotalShippedToRoadMessages totals;
  RETURN_IF_ERROR(
      Send(ctx, "GET",
           OrderPath(contractor_order_id,
                     text::Concat({"/shippedtoroad/", http::PathEscape(geoposition_id)})),
           cache::kWebThenCache, "", totals));
  return totals;
}

Result<std::vector<KeyFigure>> CachedClient::KeyFigures(const Context& ctx,
                                                        std::string_view order_id,
                                                        VolumeCategory category,
                                                        const Modes& modes) const {
  // Both values are escaped for the query. Left as it is, the & in an order id such as o 1&x would
  // end the value and start another parameter.
  const std::string path = text::Concat({"/v1/keyfigures?orderId=", http::QueryEscape(order_id),
                                         "&volumeCategory=", http::QueryEscape(category)});
  std::vector<KeyFigure> figures;
  RETURN_IF_ERROR(Send(ctx, "GET", path, FirstOr(modes, cache::kWebThenCache), "", figures));
  return figures;
}

Result<std::shared_ptr<const ProductionFileClient>> NewCachedClient(
    std::string_view environment, std::shared_ptr<cache::CacheRequestHandler> cache,
    std::string org_num) {
  // Any environment name that is not empty takes the test address; the name itself is not
  // compared. Trailing slashes are cut off below because each path brings its own leading slash.
  const settings::TimberTrade& trade = GetSettings().TimberTrade;
  ASSIGN_OR_RETURN(
      std::string base,
      (environment.empty() ? trade.ProductionData : trade.ProductionDataTest).Require());
  while (base.ends_with('/')) base.pop_back();
  return std::make_shared<const CachedClient>(std::move(base), std::move(cache),
                                              std::move(org_num));
}

}  // namespace ovra::productiondata
