// A request to the caching proxy, taken apart: its target, the headers that steer the cache, and
// the checks and rewrites of the URL that it is forwarded to. The input is the request target, then
// one header a line as "name: value", an empty line and the body.
#include <cstdint>
#include <memory>
#include <string_view>
#include <tuple>

#include "base/http/url.h"
#include "base/text/strings.h"
#include "proxy/server/request.h"
#include "proxy/server/rules.h"

namespace {

std::shared_ptr<const ovra::proxy::Rules> FuzzRules() {
  auto rules = std::make_shared<ovra::proxy::Rules>();
  rules->collections["tiles"].urlReplace = {.search = "/old/", .replace = "/new/"};
  return rules;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ovra;
  static const auto* const rules = new std::shared_ptr<const proxy::Rules>(FuzzRules());
  static const auto* const config_url = new http::Url(http::SplitUrl("http://config.example:81"));

  const text::CutResult request_line =
      text::Cut(std::string_view(reinterpret_cast<const char*>(data), size), "\n");
  const text::CutResult head = text::Cut(request_line.after, "\n\n");
  http::Request request{.url = std::string(request_line.before), .body = std::string(head.after)};
  for (std::string_view line : text::SplitViews(head.before, "\n")) {
    const text::CutResult field = text::Cut(line, ":");
    if (field.found) request.headers.Add(field.before, text::TrimSpace(field.after));
  }

  if (const auto parsed = proxy::NewCacheServerRequest(std::move(request), *rules, *config_url)) {
    std::ignore = parsed->UntilExpiration();
    std::ignore = parsed->RedactedTarget();
    std::ignore = parsed->String();
    std::ignore = proxy::CheckForwardable(parsed->urlString);
    std::ignore = proxy::CompleteTarget(parsed->urlString, *config_url);
    std::ignore = proxy::KeyWithoutToken(parsed->urlString);
  }
  const std::string_view target = request_line.before;
  std::ignore = proxy::SplitTarget(target).String();
  std::ignore = proxy::CheckForwardable(target);
  std::ignore = proxy::KeyWithoutToken(target);
  if (const auto url = http::ParseUrl(target)) {
    std::ignore = url->Hostname();
    std::ignore = url->Port();
    std::ignore = url->DecodedPath();
    std::ignore = http::Query::Parse(url->query).Encode();
    std::ignore = http::Query::ParseStrict(url->query);
  }
  std::ignore = http::Query::ParseStrict(head.after);
  std::ignore = http::SplitHostPort(target);
  return 0;
}
