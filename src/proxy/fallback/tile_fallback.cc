/*
 * Draws a missing map tile from a stored tile that covers its area at a coarser level. The key is
 * taken apart, and the keys of its ancestors are built from the same parts and looked up, nearest
 * first. The first one with a body and a status below 400 goes to the raster or vector upscaler,
 * whose tile or error ends the search.
 */
#include "proxy/fallback/tile_fallback.h"

#include <re2/re2.h>

#include <algorithm>

#include "base/http/redact.h"
#include "base/log/log.h"
#include "proxy/fallback/upscale.h"

namespace ovra::proxy {
namespace {

using cache::CacheServerResponse;

struct TileAddress {
  std::string prefix;
  int64_t level = 0;
  int64_t row = 0;
  int64_t column = 0;
  std::string extension;
  std::string query;

  // Going up a level halves row and column: h/3/7/5.png leads two levels up to h/1/1/1.png.
  // `levels` may not exceed `level`, or the key would have a negative level.
  std::string AncestorKey(int levels) const {
    return Sprintf("%s%d/%d/%d%s%s", prefix, level - levels, row >> levels, column >> levels,
                   extension, query);
  }
};

std::optional<TileAddress> ParseTileAddress(std::string_view key) {
  static const RE2& pattern = *new RE2(R"(^(.*/)(\d+)/(\d+)/(\d+)(\.\w+)?(\?.*)?$)", RE2::Latin1);
  TileAddress tile;
  // A number that does not fit int64_t fails the match too.
  if (!RE2::FullMatch(key, pattern, &tile.prefix, &tile.level, &tile.row, &tile.column,
                      &tile.extension, &tile.query)) {
    return std::nullopt;
  }
  return tile;
}

Result<CacheServerResponse> upscaleFromAncestor(std::string_view key, std::string_view ancestor,
                                                const TileAddress& tile, int levels) {
  const std::string shown = http::RedactSensitiveURL(key);
  const bool is_vector = tile.extension == ".pbf";
  const auto upscale = is_vector ? upscaleVectorDirect : upscaleRasterDirect;
  ASSIGN_OR_RETURN(std::string body, upscale(ancestor, tile.row, tile.column, levels),
                   "tile fallback upscale for %s", shown);
  log::Infof("Tile fallback: served upscaled tile for %s (ancestor at z%d, %d levels up)", shown,
             tile.level - levels, levels);

  http::Response response;
  response.headers.Set("Content-Type", is_vector ? "application/x-protobuf" : "image/png");
  if (is_vector) response.headers.Set("Content-Encoding", "gzip");
  return CacheServerResponse{
      .Body = std::move(body), .StatusCode = 200, .Response = std::move(response)};
}

}  // namespace

Result<std::optional<CacheServerResponse>> tryFallbackFromParentTile(std::string_view key,
                                                                     int max_levels,
                                                                     const TileLookup& lookup) {
  const std::optional<TileAddress> tile = ParseTileAddress(key);
  if (!tile) return std::nullopt;

  // The tile's own level is a bound because nothing lies above level 0. With max_levels 8, a tile
  // at level 20 is searched up to level 12.
  const int64_t reach = std::min<int64_t>({max_levels, kMaxUpscaleLevels, tile->level});
  for (int levels = 1; levels <= reach; ++levels) {
    // A failed lookup counts as nothing stored, and the climb goes on.
    const auto ancestor = lookup(tile->AncestorKey(levels)).value_or(std::nullopt);
    if (!ancestor || ancestor->StatusCode >= 400 || ancestor->Body.empty()) continue;
    ASSIGN_OR_RETURN(CacheServerResponse drawn,
                     upscaleFromAncestor(key, ancestor->Body, *tile, levels));
    return drawn;
  }
  return std::nullopt;
}

}  // namespace ovra::proxy
