/*
 * Expands a compact constant for a tile scheme into a full MapServerInfo, then answers questions
 * about levels and scales from its list of Lods. ReadMapServerInfoForWKID picks the constant and
 * Describe computes the levels by repeated halving. GetResolution and GetScale use a level as an
 * index into that list, while LevelForScale and ScaleForLevel search it from the coarsest level
 * on.
 */
#include "geo/tiling/map_server_info.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "base/log/log.h"
#include "geo/reproj/reproj.h"

namespace ovra::tiling {
namespace {

// Each level halves the resolution and the scale of the one before.
struct Scheme {
  int64_t wkid;
  int64_t tile_pixels;
  std::string_view format;
  int64_t quality;
  TileOrigin origin;
  // Inclusive: 17 gives the 18 levels 0 to 17.
  int last_level;
  double first_resolution;
  double first_scale;
  // Unset leaves the halved scales unrounded.
  std::optional<int> scale_decimals;
  // Decides whether Describe also fills the map name and the document's own spatial reference.
  bool raster;
};

constexpr int64_t kDpi = 96;
constexpr int64_t kWebMercatorWkid = 3857;
constexpr TileOrigin kUtmOrigin = {-2500000, 9045984};

// A level covers the same ground per tile as in kUtmRaster, since twice the pixels meet half the
// resolution: 512 * 10837.355 = 256 * 21674.71.
constexpr Scheme kVectorTiles = {.wkid = geometry::kWkid25833,
                                 .tile_pixels = 512,
                                 .format = "pbf",
                                 .quality = 0,
                                 .origin = kUtmOrigin,
                                 .last_level = 21,
                                 .first_resolution = 10837.35500804335,
                                 .first_scale = 40960000,
                                 .raster = false};

// The scales are published with six decimals; the seventh makes every level round to its own.
constexpr Scheme kWebMercator = {.wkid = kWebMercatorWkid,
                                 .tile_pixels = 256,
                                 .format = "PNG",
                                 .quality = 0,
                                 .origin = {-20037508.342789244, 20037508.342789244},
                                 .last_level = 22,
                                 .first_resolution = 156543.03392804097,
                                 .first_scale = 591657527.5915547,
                                 .scale_decimals = 6,
                                 .raster = true};

constexpr Scheme kUtmRaster = {.wkid = geometry::kWkid25833,
                               .tile_pixels = 256,
                               .format = "JPEG",
                               .quality = 90,
                               .origin = kUtmOrigin,
                               .last_level = 17,
                               .first_resolution = 21674.7100160867,
                               .first_scale = 81920000,
                               .raster = true};

MapServerInfo Describe(const Scheme& scheme) {
  MapServerInfo info;
  info.TileInfo = {.Rows = scheme.tile_pixels,
                   .Cols = scheme.tile_pixels,
                   .Dpi = kDpi,
                   .Format = std::string(scheme.format),
                   .CompressionQuality = scheme.quality,
                   .Origin = scheme.origin,
                   .SpatialReference = {.Wkid = scheme.wkid}};
  // Each level is derived from the unrounded first one, and rounded last. Level 1 of web mercator
  // is 591657527.5915547 / 2 = 295828763.79577735, published as 295828763.795777; halving the
  // rounded 591657527.591555 would land on the tie 295828763.7957775 instead. ldexp changes just
  // the exponent, so the halving itself adds no error.
  for (int level = 0; level <= scheme.last_level; ++level) {
    info.TileInfo.Lods.push_back(
        {.Level = level,
         .Resolution = std::ldexp(scheme.first_resolution, -level),
         .Scale = reproj::RoundToDecimals(std::ldexp(scheme.first_scale, -level),
                                          scheme.scale_decimals)});
  }
  if (scheme.raster) {
    info.MapName = "Layers";
    info.SpatialReference = info.TileInfo.SpatialReference;
  }
  return info;
}

// Treats the level as an index, which is right as long as Lods starts at level 0 and has no gaps.
// The pointer is valid until Lods changes.
const Lod* LodAt(const TileInfo& tiles, int64_t level) {
  if (level < 0 || level >= std::ssize(tiles.Lods)) return nullptr;
  return &tiles.Lods[static_cast<size_t>(level)];
}

}  // namespace

double MapServerInfo::GetResolution(int64_t level) const {
  if (const Lod* lod = LodAt(TileInfo, level)) return lod->Resolution;
  log::Warnf("Tileinfo lods for %v does not contain level %v", MapName, level);
  return 0;
}

double MapServerInfo::GetScale(int64_t level) const {
  if (const Lod* lod = LodAt(TileInfo, level)) return lod->Scale;
  log::Errorf("Scale missing for level %v (%v)", level, MapName);
  return -1;
}

// Relies on scales that fall from level to level. With the UTM raster scheme, 100000 passes level
// 9 (160000) and stops at level 10 (80000), so the result is never coarser than asked unless it is
// the fallback 0.
int64_t MapServerInfo::LevelForScale(double scale) const {
  for (const Lod& lod : TileInfo.Lods) {
    if (lod.Scale <= scale) return lod.Level;
  }
  return 0;
}

double MapServerInfo::ScaleForLevel(int64_t level, bool default_to_first) const {
  if (TileInfo.Lods.empty()) return 0;
  for (const Lod& lod : TileInfo.Lods) {
    if (lod.Level == level) return lod.Scale;
  }
  if (default_to_first) return TileInfo.Lods.front().Scale;
  const Lod& last = TileInfo.Lods.back();
  if (level < last.Level) return last.Scale;
  // Level 19 of a scheme that ends at level 17 with 625 gives 625 / 2^2 = 156.25. Converting
  // before subtracting keeps extreme levels from overflowing int64_t.
  return last.Scale / std::exp2(static_cast<double>(level) - static_cast<double>(last.Level));
}

// `vector_tiles` wins over the wkid, and the result carries the wkid of the chosen scheme: 25832
// yields a document that says 25833.
MapServerInfo ReadMapServerInfoForWKID(int64_t wkid, bool vector_tiles) {
  if (vector_tiles) return Describe(kVectorTiles);
  return Describe(wkid == kWebMercatorWkid ? kWebMercator : kUtmRaster);
}

}  // namespace ovra::tiling
