/*
 * Fetches a tile's URL through the cache server, or takes the stored answer for such a URL and
 * posts it to a box. The two functions share no state but the cache server's store, so pushing a
 * URL whose answer is not there is an error. URLs are redacted before they are logged.
 */
#include "proxy/tiles/transfer.h"

#include "base/http/redact.h"
#include "base/log/log.h"
#include "base/task/timer.h"
#include "proxy/tiles/tile_urls.h"

namespace ovra::tiles {
namespace {

using http::RedactSensitiveURL;

// How a tile service says that it does not have the level.
constexpr int kUnsupportedLevel = 418;

// Matches a substring, so "image/png; charset=utf-8" passes for a raster tile, while an empty type
// matches nothing.
bool IsTileType(std::string_view content_type, bool is_vector) {
  const auto is = [&](std::string_view type) { return content_type.contains(type); };
  return is_vector ? is("application/octet-stream") || is("application/vnd.mapbox-vector-tile")
                   : is("image/jpg") || is("image/jpeg") || is("image/png");
}

}  // namespace

Status DownloadTile(proxy::CacheServer& cache, std::string_view url, bool is_vector,
                    std::string_view tag) {
  const std::string address = urlViaCache(url, cache);
  const std::string shown = RedactSensitiveURL(address);
  const task::Timer timer(shown);
  http::Request request{.url = address,
                        .headers = {{cache::kModeHeader, cache::kReadWebUpdateCache}}};
  if (!tag.empty()) request.headers.Set(cache::kTagHeader, tag);
  Result<cache::CacheServerResponse> answer = cache.HandleRequest(std::move(request));
  // Comes before the error check, so that a failed request is timed too.
  timer.Inform();
  RETURN_IF_ERROR(answer);
  // The map would find nothing there when the web is gone.
  if (answer->StoreError) return Errorf("not stored: %w", *answer->StoreError);
  // Moves the answer away, so StoreError has to be read before this.
  const http::Response response = cache::ToHttpResponse(*std::move(answer));

  const int status = response.status;
  // 418 and 404 must be tested before the general case, where any status from 300 up becomes an
  // error.
  if (status == kUnsupportedLevel) {
    log::Debugf("Asked for a level that is not supported for %v", shown);
  } else if (status == 404 || status == 204) {
    log::Debugf("%v gave %v", shown, status);
  } else if (status >= 300) {
    return Errorf("status code %v", status);
  } else if (const std::string type = response.headers.Get("Content-Type");
             !IsTileType(type, is_vector) && !response.body.empty()) {
    // A 200 of text/html with a body ends here; with an empty body it passes, whatever its type.
    return Errorf("code %v with bad content-type: %v", status, type);
  }
  return {};
}

Status PushTile(proxy::CacheServer& cache, std::string_view url, std::string_view box_url,
                std::string_view tag) {
  // The same key finds the tile in the store and ends the path it is posted to.
  const std::string key = proxy::StoreKeyFor(url);
  ASSIGN_OR_RETURN(auto stored, cache.getUrlFromDb(key, proxy::kMapCache));
  if (!stored) return Errorf("%v not found in local db", RedactSensitiveURL(key));
  // The box would serve the service's error page as the tile.
  if (stored->StatusCode == 404) return {};

  http::Request request{.method = "POST",
                        .url = Sprintf("%s/%s/%s", box_url, proxy::kMapCache, key),
                        .headers = {{cache::kModeHeader, cache::kCacheOnly}},
                        .body = std::move(stored->Body)};
  if (!tag.empty()) request.headers.Set(cache::kTagHeader, tag);
  // Taken now because the request is moved into the client below.
  const std::string shown = RedactSensitiveURL(request.url);
  log::Debugf("Pushing %v bytes to RPI @ %v", request.body.size(), shown);
  log::Debugf("Pushing %v to RPI", shown);

  ASSIGN_OR_RETURN(const http::Response response, cache.Client().Do(std::move(request)));
  if (!response.IsSuccess())
    return Errorf("%v returned status code %v", RedactSensitiveURL(key), response.status);
  return {};
}

}  // namespace ovra::tiles
