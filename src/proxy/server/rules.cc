#include "proxy/server/rules.h"

#include <algorithm>

#include "base/archive/gzip.h"
#include "base/http/redact.h"
#include "base/http/unpack_budget.h"
#include "base/log/failure.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace ovra::proxy {
namespace {

bool Fits(const BodyReplacement& rule, std::string_view target, const http::Headers& headers) {
  return target.contains(rule.urlContains) &&
         (rule.notContains.empty() || !target.contains(rule.notContains)) &&
         (rule.contentType.empty() ||
          text::ContainsFold(headers.Get("Content-Type"), rule.contentType));
}

// What a packed body may unpack to: what an answer from the web may hold, and no more times its
// packed size than one.
size_t UnpackLimit(std::string_view packed) {
  const auto& limits = GetSettings().Proxy;
  return static_cast<size_t>(http::UnpackLimit(
      std::ssize(packed), std::max(0, limits.MaxAnswerBytes), limits.MaxUnpackRatio));
}

// False when the body stays packed: it is damaged, or unpacks past what an answer may hold.
bool Unpack(std::string& body, http::Headers& headers, std::string_view target) {
  if (headers.Get("Content-Encoding") != "gzip") return true;
  Result<std::string> unpacked = archive::Gunzip(body, UnpackLimit(body));
  if (!unpacked) {
    std::ignore =
        log::Failuref(unpacked.error(), "Unable to gunzip %v", http::RedactSensitiveURL(target));
    return false;
  }
  body = *std::move(unpacked);
  headers.Remove("Content-Encoding");
  return true;
}

}  // namespace

const CollectionRules& Rules::For(std::string_view collection) const {
  static const CollectionRules& defaults = *new CollectionRules;
  const auto found = collections.find(collection);
  return found == collections.end() ? defaults : found->second;
}

void handleBodyReplacements(const std::vector<BodyReplacement>& rules, std::string_view target,
                            cache::CacheServerResponse& answer) {
  if (answer.Body.empty() || !answer.Response) return;
  for (const BodyReplacement& rule : rules) {
    if (!Fits(rule, target, answer.Response->headers)) continue;
    if (!Unpack(answer.Body, answer.Response->headers, target)) return;
    answer.Body = text::ReplaceAll(answer.Body, rule.bodySearch, rule.bodyReplace);
  }
}

}  // namespace ovra::proxy
