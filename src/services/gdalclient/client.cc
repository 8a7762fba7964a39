/*
 * Sends conversions to an HTTP service and accepts an answer only once its content has been
 * checked. The three export methods form a chain: features become GeoJSON, GeoJSON without a
 * stated reference system gets 4326, and ConvertGeoJsonToShapefileWithEPSG makes the request.
 * Export and import share Post, which turns transport failures and any status but 200 into errors;
 * the caller then decides whether the body is a real archive or feature set. Only the base address
 * and the HTTP client are kept between calls, and neither is reassigned after construction.
 */
#include "services/gdalclient/client.h"

#include "base/archive/zip.h"
#include "base/http/client.h"
#include "base/http/errors.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "geo/geometry/records.h"
#include "services/gdalclient/esri_geojson.h"

namespace ovra::gdalclient {
namespace {

// 1,073,741,824 bytes (1 GiB). The shift is computed as int, where 30 is the largest one that
// still fits, so a higher limit needs a 64-bit operand.
constexpr int64_t kMaxAnswerBytes = 1 << 30;

// As a path segment, which is how the service expects it, but without what would end or change a
// value in a query.
std::string EscapeFilename(std::string_view filename) {
  // The replacements have to run on the escaped text. The other way round, "&" would become "%26"
  // and then "%2526", because PathEscape escapes "%" too.
  return text::ReplaceEach(http::PathEscape(filename), {{"&", "%26"}, {"=", "%3D"}, {"+", "%2B"}});
}

}  // namespace

// The address is stored as given and each path is appended with its own "/", so a closing "/"
// would be doubled in every URL.
HTTPClient::HTTPClient(std::string base_url, std::shared_ptr<http::InternetClient> http)
    : base_url_(std::move(base_url)),
      http_(http ? std::move(http)
                 : std::make_shared<http::Client>(http::ClientOptions{.timeout = 60s})) {}

Result<std::string> HTTPClient::ConvertFeaturesToShapefile(const Context& ctx,
                                                           const model::Features& features,
                                                           std::string_view filename,
                                                           int64_t source_epsg) {
  geometry::GeoJsonFeatureCollection collection;
  // A feature that cannot be converted ends the call here, before any request is sent.
  ASSIGN_OR_RETURN(collection.features, NewGeoJsonFromEsriFeatures(features),
                   "error converting esri features to geojson");
  // The coordinates have not been reprojected, so the caller's code still describes them.
  return ConvertGeoJsonToShapefileWithEPSG(ctx, collection, filename, source_epsg);
}

Result<std::string> HTTPClient::ConvertGeoJsonToShapefile(
    const Context& ctx, const geometry::GeoJsonFeatureCollection& collection,
    std::string_view filename) {
  return ConvertGeoJsonToShapefileWithEPSG(ctx, collection, filename, geometry::kWkid4326);
}

Result<std::string> HTTPClient::ConvertGeoJsonToShapefileWithEPSG(
    const Context& ctx, const geometry::GeoJsonFeatureCollection& collection,
    std::string_view filename, int64_t source_epsg) {
  // Only the file name needs escaping; the code is formatted as a number.
  const std::string url = Sprintf("%s/geojson2shape?filename=%s&source_epsg=%d", base_url_,
                                  EscapeFilename(filename), source_epsg);
  ASSIGN_OR_RETURN(std::string json, ToJson(collection), "error marshaling Esri JSON");
  log::Debugf("Calling POST %v", url);
  ASSIGN_OR_RETURN(std::string zip, Post(ctx, url, http::kJsonContentType, std::move(json)));
  // Saved as it is, it would be an archive that nothing can open.
  if (zip.empty()) return Errorf("server returned no archive");
  // The listing itself is dropped; what counts is that the bytes can be read as a ZIP archive. An
  // HTML page sent with status 200 stops here.
  RETURN_IF_ERROR(archive::ListZip(zip), "server returned no archive");
  return zip;
}

Result<FeatureCollection> HTTPClient::ConvertShapefileToEsri(const Context& ctx,
                                                             std::string_view zip,
                                                             int64_t source_epsg,
                                                             int64_t target_epsg) {
  // Checked before the upload, so a lone .shp file costs no request.
  RETURN_IF_ERROR(archive::ListZip(zip), "invalid zip file: error validating zip file");
  const std::string url =
      Sprintf("%s/shape2esri?source_epsg=%d&target_epsg=%d", base_url_, source_epsg, target_epsg);
  // Post takes ownership of the body it sends, hence the copy of the view. The answer stays in
  // `json` because the raw text is looked at again after parsing.
  ASSIGN_OR_RETURN(const std::string json, Post(ctx, url, "application/zip", std::string(zip)));
  ASSIGN_OR_RETURN(auto features, ParseJson<FeatureCollection>(json), "error decoding Esri JSON");
  // "null" or "{}" would read as a shapefile without features, and the import as a success.
  if (features.Features.empty() && !geometry::ListsFeatures(json)) {
    // Reached only when no features were parsed and the text has no list of them either.
    // {"features": []} passes as a valid empty shapefile.
    return Errorf("error decoding Esri JSON: the answer lists no features");
  }
  return features;
}

// Does not go through Post: it is a GET, its body is ignored, and its errors have their own
// wording.
Status HTTPClient::Ping(const Context& ctx) {
  const Result<http::Response> response =
      http_->Do({.url = base_url_ + "/_healthz", .context = ctx});
  if (!response && response.error().Is(http::kInvalidRequest)) {
    return Errorf("could not create ping request: %w", response.error());
  }
  RETURN_IF_ERROR(response);
  // Other success codes fail as well, 204 for instance.
  if (response->status != 200) return Errorf("unexpected status code %v", response->status);
  return {};
}

// Returns the body of a 200 answer and an error for everything else. What the body holds is left
// to the caller to check.
Result<std::string> HTTPClient::Post(const Context& ctx, std::string url,
                                     std::string_view content_type, std::string body) const {
  Result<http::Response> response =
      http_->Do({.method = "POST",
                 .url = std::move(url),
                 .headers = {{"Content-Type", std::string(content_type)}},
                 .body = std::move(body),
                 .context = ctx,
                 .transfer = {.max_response_bytes = kMaxAnswerBytes}});
  // The kinds are told apart so that the message says how far the exchange came: never sent, cut
  // off while the body was read, or failed in between.
  if (!response) {
    const Error& error = response.error();
    if (error.Is(http::kInvalidRequest)) return error.Wrap("could not create POST request");
    if (error.Is(http::kBodyIncomplete)) return error.Wrap("error reading response body");
    return error.Wrap("error making POST request");
  }
  if (response->status != 200) return Errorf("server returned status: %s", response->StatusLine());
  // Moved rather than copied, since the body may be close to the size limit.
  return std::move(response->body);
}

}  // namespace ovra::gdalclient
