#include "map/viewmodel/layer_fetches.h"

#include <algorithm>
#include <vector>

#include "base/http/redact.h"
#include "base/log/log.h"
#include "base/text/encoding.h"
#include "base/text/oqstring.h"
#include "base/value/json.h"

namespace ovra::mapmodel {
namespace {

constexpr char kThreeDays[] = "259200";

struct LayerStatus {
  double OldestVerifiedEpoch = 0;
};
RECORD(LayerStatus) = {FIELD(OldestVerifiedEpoch, "oldest_verified_epoch")};

std::string DownloadPreview(proxy::CacheServer& cache, const std::string& url) {
  const std::string shown = http::RedactSensitiveURL(url);
  if (const auto parsed = http::ParseUrl(url); !parsed) {
    log::Warnf("Unable to create preview request based on url '%v': %v", shown, parsed.error());
    return "";
  }
  auto answer = cache.HandleRequest({.url = url,
                                     .headers = {{cache::kTimeoutHeader, "1"},
                                                 {cache::kExpirationHeader, kThreeDays},
                                                 {cache::kModeHeader, cache::kCacheThenWeb},
                                                 {cache::kCollectionHeader, proxy::kMapCache}}});
  if (!answer) {
    log::Errorf("Unable to fetch preview %v: %v", shown, answer.error());
    return "";
  }
  if (answer->Body.empty()) {
    log::Warnf("Got empty response with code %v for preview image %v", answer->StatusCode, shown);
    return "";
  }
  if (answer->StatusCode >= 300) {  // An error page is no image.
    log::Warnf("Unexpected status code %d for %v", answer->StatusCode, shown);
    return "";
  }
  return std::move(answer->Body);
}

// The service answers one status, or one for each part of the layer.
Result<double> OldestEpochIn(const std::string& body) {
  if (body.empty()) return 0.0;
  if (const auto one = ParseJson<LayerStatus>(body)) return one->OldestVerifiedEpoch;
  ASSIGN_OR_RETURN(const auto parts, ParseJson<std::vector<LayerStatus>>(body));
  if (parts.empty()) return 0.0;
  return std::ranges::min(parts, {}, &LayerStatus::OldestVerifiedEpoch).OldestVerifiedEpoch;
}

}  // namespace

std::string FetchPreview(proxy::CacheServer& cache, const std::string& preview) {
  if (preview.starts_with("http")) return DownloadPreview(cache, preview);
  Result<std::string> image = text::Base64Decode(preview);
  if (!image) {
    log::Warnf("Unable to decode preview %v...: %v", text::HeadString(preview, 10), image.error());
  }
  return std::move(image).value_or("");
}

double OldestVerifiedSyncDate(proxy::CacheServer& cache, const std::string& status_url) {
  if (status_url.empty()) return 0;
  const std::string shown = http::RedactSensitiveURL(status_url);
  const auto response = cache.Get(proxy::kMapCache, status_url, cache::kCacheWebRefresh);
  if (!response) {
    log::Warnf("Unable to get %v: %v", shown, response.error());
    return 0;
  }
  if (response->status != 200) {
    log::Warnf("Unexpected status code %d for %v", response->status, shown);
    return 0;
  }
  const Result<double> epoch = OldestEpochIn(response->body);
  if (!epoch) log::Warnf("Unable to unmarshal json for %v: %v", shown, epoch.error());
  return epoch.value_or(0);
}

}  // namespace ovra::mapmodel
