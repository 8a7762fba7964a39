// The ways into the proxy: in process, and over its ports.
#include <array>
#include <charconv>
#include <cmath>

#include "base/http/loopback.h"
#include "base/http/redact.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "proxy/server/cache_server.h"
#include "proxy/server/modes.h"
#include "proxy/server/special_routes.h"

namespace ovra::proxy {
namespace {

using cache::CacheServerResponse;

constexpr std::string_view kAllowOrigin = "Access-Control-Allow-Origin";

http::Headers CorsHeaders(const Rules& rules) {
  http::Headers headers;
  if (!rules.allowedOrigins.empty())
    headers.Set(kAllowOrigin, text::Join(rules.allowedOrigins, ","));
  if (!rules.allowedHeaders.empty())
    headers.Set("Access-Control-Allow-Headers", text::Join(rules.allowedHeaders, ","));
  return headers;
}

// What Sprintf("%f") writes, without its cost on every answer.
std::string SecondsText(double seconds) {
  std::array<char, 64> buffer;
  const auto [end, failed] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds,
                                           std::chars_format::fixed, 6);
  if (!std::isfinite(seconds) || failed != std::errc()) return Sprintf("%f", seconds);
  return std::string(buffer.data(), end);
}

void AddAnswerHeaders(const CacheServerResponse& answer, http::Headers& headers) {
  const size_t kept = answer.Response ? answer.Response->headers.size() : 0;
  headers.Reserve(headers.size() + 2 + kept);
  headers.Set("Cache-Control", "private");
  if (answer.Updated > 0) headers.Set("Updated", SecondsText(answer.Updated));
  if (!answer.Response) return;
  for (const auto& [name, value] : answer.Response->headers) {
    if (!text::EqualFoldAscii(name, kAllowOrigin)) headers.Add(name, value);
  }
}

void FixResponseHeaders(const HeaderSets& by_url_part, std::string_view url,
                        http::Headers& headers) {
  for (const auto& [part, forced] : by_url_part) {
    if (!url.contains(part)) continue;
    headers = {};
    for (const auto& [name, value] : forced) headers.Set(name, value);
  }
}

// A page or a drawing of the web may hold scripts. Opened as a document under the proxy's origin,
// they could read what the map view holds, the capability among it, so the browser is told to
// run them in a sandbox of their own, and not to take anything else for one.
void SandboxActiveContent(http::Headers& headers) {
  const std::string content_type = headers.Get("Content-Type");
  const std::string_view type = text::TrimSpace(text::Cut(content_type, ";").before);
  if (!text::EqualFoldAscii(type, "text/html") && !text::EqualFoldAscii(type, "image/svg+xml"))
    return;
  headers.Set("Content-Security-Policy", "sandbox");
  headers.Set("X-Content-Type-Options", "nosniff");
}

// An empty body counts, if it is that of the web or the store.
bool CarriesBody(const CacheServerResponse& answer) {
  const bool bytes = !answer.Body.empty() || (answer.KeptBody && !answer.KeptBody->empty());
  return bytes || (answer.Response && answer.StatusCode != 204);
}

// Gives the answer its own copy of the bytes of a kept tile, for those who read or change Body.
void CopyKeptBody(CacheServerResponse& answer) {
  if (answer.KeptBody) answer.Body = *std::exchange(answer.KeptBody, nullptr);
}

Result<CacheServerResponse> Dispatch(const CacheServerRequest& request, Modes& modes, Store& store,
                                     const Clock& clock) {
  if (auto special = AnswerSpecialRoute(request, store, clock)) return *std::move(special);
  ASSIGN_OR_RETURN(CacheServerResponse answer, modes.doHandleRequest(request));
  const std::vector<BodyReplacement>& replacements = request.rules->For(request.coll).bodyReplace;
  if (!replacements.empty()) CopyKeptBody(answer);
  handleBodyReplacements(replacements, request.urlString, answer);
  return answer;
}

}  // namespace

Result<CacheServerResponse> CacheServer::HandleRequest(http::Request request) {
  Result<CacheServerResponse> answer = HandleRequest(std::move(request), rules_.Load());
  if (answer) CopyKeptBody(*answer);
  return answer;
}

Result<CacheServerResponse> CacheServer::HandleRequest(http::Request&& request,
                                                       std::shared_ptr<const Rules> rules) {
  // A URL that the library handed out may come back in process, and is then taken as it is.
  http::StripCapability(request.url);
  ASSIGN_OR_RETURN(const CacheServerRequest parsed,
                   NewCacheServerRequest(std::move(request), std::move(rules), config_url_));
  inflight_.addCurrentRequest(parsed.coll, parsed.urlString);
  Result<CacheServerResponse> answer = Dispatch(parsed, *modes_, *store_, clock_);
  inflight_.removeCurrentRequest(parsed.coll, parsed.urlString);
  return answer;
}

Result<http::Response> CacheServer::Do(http::Request request) {
  ASSIGN_OR_RETURN(CacheServerResponse answer, HandleRequest(std::move(request)));
  return cache::ToHttpResponse(std::move(answer));
}

Result<http::Response> CacheServer::Get(std::string_view collection, std::string_view url,
                                        cache::CollectionMode mode) {
  const std::string prefix = Sprintf("%s/%s/", http::LoopbackOrigin(Port()), collection);
  // A URL in the query is the target's business, and stays as it is.
  const auto [path, query, has_query] = text::Cut(url, "?");
  std::string proxied = text::ReplaceEach(path, {{"http://", prefix}, {"https://", prefix}});
  if (has_query) proxied = text::Concat({proxied, "?", query});
  RETURN_IF_ERROR(http::ParseUrl(proxied), "parse %q", http::RedactSensitiveURL(proxied));
  return Do({.url = std::move(proxied), .headers = {{cache::kModeHeader, std::string(mode)}}});
}

http::Response CacheServer::ServeHTTP(http::Request& request) {
  const std::shared_ptr<const Rules> rules = rules_.Load();
  http::Response response{.headers = CorsHeaders(*rules)};
  for (const CustomRequestHandler& handler : rules->customRequestHandlers) {
    if (handler(response, request)) return response;
  }

  const std::string url = request.url;
  Result<CacheServerResponse> answer = HandleRequest(std::move(request), rules);
  if (!answer) {
    response.status = 500;
    response.headers.Set("Content-Type", "text/plain; charset=utf-8");
    response.body = answer.error().text();
    return response;
  }

  response.status = answer->StatusCode;
  AddAnswerHeaders(*answer, response.headers);
  if (CarriesBody(*answer)) {
    FixResponseHeaders(rules->responseHeaders, url, response.headers);
    response.body = std::move(answer->Body);
    response.shared_body = std::move(answer->KeptBody);
  } else if (response.status == 204 && url.contains(kMapCache)) {
    response.status = 200;  // An empty tile.
  }
  SandboxActiveContent(response.headers);
  return response;
}

}  // namespace ovra::proxy
