/*
 * Reads JSON answers into the caller's `target` and keeps no state between calls. UnmarshalReq and
 * UnmarshalURLWithResponse check the transport first, then the status, and only then parse, so an
 * answer refused for its status never touches `target`. UnmarshalBody and RequireContent work on
 * an answer already at hand.
 */
#include "base/jsonrequest/json_request.h"

#include "base/http/redact.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::jsonrequest {
namespace {

// An answer stands in a log line by its size: one that cannot be read may still hold the names and
// addresses that it was asked for.
std::string Unshown(std::string_view body) { return Sprintf("%d bytes", body.size()); }

}  // namespace

Status UnmarshalReq(http::Request request, cache::CacheRequestHandler& handler, Ref target) {
  // Both texts are taken before the request is moved into the handler, since it may not be read
  // afterwards and the errors below need the URL.
  const std::string method = request.method;
  const std::string url = http::RedactSensitiveURL(request.url);

  const auto answer = handler.HandleRequest(std::move(request));
  if (!answer) return log::Failuref(answer.error(), "Unable to parse response from %v", url);
  if (answer->StatusCode >= 300) {
    // An error page may echo the request, and with it the names that it asked for.
    return Errorf("%v %v got unexpected status code %v (resp body %v)", method, url,
                  answer->StatusCode, Unshown(answer->Body));
  }
  if (const Status read = ReadJson(answer->Body, target); !read) {
    return log::Failuref(read.error(), "Unable to parse response from %v(%v)", url,
                         Unshown(answer->Body));
  }
  return {};
}

Result<std::string> UnmarshalURLWithResponse(std::string_view url, http::InternetClient& client,
                                             Ref target, const Context& ctx) {
  // The parse is only a check: the client gets the URL as it was given.
  if (const auto parsed = http::ParseUrl(url); !parsed) {
    return log::Failuref(parsed.error(), "Unable to build url from %v",
                         http::RedactSensitiveURL(url));
  }
  http::Request request{.url = std::string(url), .context = ctx};
  // The name counts anywhere in the URL, so one with the path /mapcache/a.example/x goes out
  // without these headers.
  if (!url.contains("mapcache")) {
    request.headers = {{cache::kModeHeader, cache::kWebNoCache},
                       {cache::kCollectionHeader, "mapcache"}};
  }
  ASSIGN_OR_RETURN(http::Response response, client.Do(std::move(request)));
  if (response.status != 200) {
    return Errorf("%v got unexpected status code %v", http::RedactSensitiveURL(url),
                  response.status);
  }
  // The body is parsed before it is moved out to the caller; in the other order the parser would
  // see a moved-from string.
  RETURN_IF_ERROR(ReadJson(response.body, target));
  return std::move(response.body);
}

Status UnmarshalBody(const http::Response& response, Ref target) {
  if (response.body.empty()) return {};
  Status read = ReadJson(response.body, target);
  if (!read) {
    log::Warnf("Unable to unmarshal response ---\n(%v)\n---\ninto %v: %v", Unshown(response.body),
               target.TypeName(), read.error());
  }
  return read;
}

Status RequireContent(std::string_view body, const LocalizedError& failure) {
  // Whitespace counts as blank too: " \r\n\t" fails, while "[]" and "null" pass.
  if (text::IsBlank(body)) return NewLocalizedError(failure);
  return {};
}

}  // namespace ovra::jsonrequest
