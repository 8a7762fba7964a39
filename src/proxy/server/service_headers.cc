#include "proxy/server/service_headers.h"

#include "base/http/url.h"
#include "base/text/lists.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace ovra::proxy {
namespace {

bool IsSameHostOrSubdomain(const http::Url& url, const http::Url& service) {
  const std::string host = text::ToLowerAscii(url.Hostname());
  const std::string domain = text::ToLowerAscii(text::TrimPrefix(service.Hostname(), "."));
  return !domain.empty() && (host == domain || host.ends_with("." + domain));
}

std::string DefaultPort(std::string_view scheme) { return scheme == "http" ? "80" : "443"; }

std::string PortContacted(const http::Url& url) {
  return text::FirstNonEmpty({url.Port(), DefaultPort(url.scheme)});
}

// Plain HTTP would show the headers to the network, unless the service itself is configured so, as
// a developer's server on this machine is.
bool IsSchemeAllowed(const http::Url& url, const http::Url& service) {
  const std::string scheme = text::ToLowerAscii(url.scheme);
  return scheme == "https" || (scheme == "http" && text::ToLowerAscii(service.scheme) == "http");
}

// A path with ".." in it ends up somewhere else than where it begins.
bool StaysBelow(const http::Url& url, const http::Url& service) {
  if (service.path.empty() || service.path == "/") return true;
  return url.path.starts_with(service.path) &&
         !text::ContainsString(text::Split(url.DecodedPath(), "/"), "..");
}

}  // namespace

bool IsUrlOfService(std::string_view url, std::string_view service) {
  const Result<http::Url> target = http::ParseUrl(url);
  // Parsers disagree on where the host begins after an "@" or a backslash.
  if (!target || !target->user_info.empty() || text::ContainsAny(target->host, "@\\")) {
    return false;
  }

  const http::Url wanted = http::SplitUrl(service.contains("://") ? std::string(service)
                                                                  : text::Concat({"//", service}));
  return IsSchemeAllowed(*target, wanted) && IsSameHostOrSubdomain(*target, wanted) &&
         text::FirstNonEmpty({wanted.Port(), DefaultPort(target->scheme)}) ==
             PortContacted(*target) &&
         StaysBelow(*target, wanted);
}

http::Headers HeadersForService(const HeaderSets& by_service, std::string_view url) {
  http::Headers found;
  for (const auto& [service, headers] : by_service) {
    if (!IsUrlOfService(url, service)) continue;
    for (const auto& [name, value] : headers) found.Set(name, value);
  }
  return found;
}

}  // namespace ovra::proxy
