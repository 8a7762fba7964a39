/*
 * Posts polygons as one JSON array and returns the JSON object that comes back. An empty list is
 * answered at once with an empty map, without an exchange. Otherwise the outlines are marshaled
 * and posted once, and the reply has to carry status 200 and parse as an object. Each step that
 * fails puts its own words before the error, so that messages tell where a lookup stopped.
 */
#include "services/sr16volumes/client.h"

#include "base/http/client.h"
#include "base/http/errors.h"
#include "base/http/redact.h"
#include "base/log/log.h"
#include "base/value/json.h"

namespace ovra::sr16volumes {
namespace {

constexpr int64_t kMaxAnswerBytes = 16 << 20;

std::string_view FailedStep(const Error& error) {
  if (error.Is(http::kInvalidRequest)) return "could not create POST request";
  if (error.Is(http::kBodyIncomplete)) return "error reading response body";
  // The fallback for what the two checks above do not match, such as a dropped connection.
  return "error making POST request";
}

}  // namespace

Client::Client(std::string base_url, std::shared_ptr<http::InternetClient> http)
    : base_url_(std::move(base_url)),
      http_(http ? std::move(http)
                 : std::make_shared<http::Client>(http::ClientOptions{.timeout = 60s})) {}

Result<ValueMap> Client::LookupSr16VolumesForFeatures(const Context& ctx,
                                                      const geometry::PolygonGeometries& polygons) {
  if (polygons.empty()) return ValueMap();
  ASSIGN_OR_RETURN(std::string json, ToJson(polygons), "error marshaling Esri JSON");
  // Logged here because `json` is moved into the request below.
  log::Debugf("Calling POST %v with body %v", http::RedactSensitiveURL(base_url_), json);

  const Result<http::Response> response =
      http_->Do({.method = "POST",
                 .url = base_url_,
                 .headers = {{"Content-Type", "application/json"}},
                 .body = std::move(json),
                 .context = ctx,
                 .transfer = {.max_response_bytes = kMaxAnswerBytes}});
  if (!response) return response.error().Wrap(FailedStep(response.error()));
  if (response->status != 200) return Errorf("server returned status: %s", response->StatusLine());
  ASSIGN_OR_RETURN(auto volumes, ParseJson<ValueMap>(response->body),
                   "error unmarshaling response");
  return volumes;
}

}  // namespace ovra::sr16volumes
