/*
 * Cuts a tile's part out of an ancestor and enlarges it to the full size of a tile. Both ways find
 * the part through CutOut. A raster image is decoded, cropped, resized and written as PNG. A
 * vector tile is unpacked and decoded, the points of its features are stretched and clipped layer
 * by layer, and the result is encoded and packed again. The first step that fails ends the
 * drawing, so no partly changed tile is returned.
 */
#include "proxy/fallback/upscale.h"

#include <optional>

#include "base/archive/gzip.h"
#include "base/http/unpack_budget.h"
#include "base/image/codec.h"
#include "base/settings/settings.h"
#include "proxy/fallback/tile_geometry.h"
#include "proxy/fallback/vector_tile.pb.h"
#include "schema/wire/wire.h"

namespace ovra::proxy {
namespace {

using vectortile::Feature;
using vectortile::Shape;

constexpr int64_t kMaxVectorTileBytes = 64 << 20;

// The tile's place in its ancestor, which is `across` tiles wide and high.
struct CutOut {
  // `across` must stay declared before `row` and `column`, which are computed from it. Row 100 and
  // column 201 at two levels give across 4, row 0 and column 1. Up to 30 levels, the shift fits an
  // int.
  CutOut(int64_t tile_row, int64_t tile_column, int levels)
      : across(1 << levels),
        row(static_cast<int>(tile_row % across)),
        column(static_cast<int>(tile_column % across)) {}

  int across;
  int row;
  int column;
};

// A stored tile that unpacks to far more than it is would cost that for every child drawn from
// it, so it is held to what an answer from the web may unpack to.
Result<vectortile::Tile> DecodeVectorTile(std::string_view bytes) {
  const int64_t limit =
      http::UnpackLimit(std::ssize(bytes), kMaxVectorTileBytes, GetSettings().Proxy.MaxUnpackRatio);
  // Bytes that do not unpack are decoded as they stand, which is how a plain tile gets through. A
  // packed one over the limit takes the same way and fails there.
  const Result<std::string> unpacked = archive::Gunzip(bytes, static_cast<size_t>(limit));
  return wire::Decode<vectortile::Tile>(unpacked ? *unpacked : bytes);
}

std::optional<Shape> ShapeOf(const Feature& feature) {
  switch (feature.type()) {
    case Feature::POINT:
      return Shape::kPoints;
    case Feature::LINESTRING:
      return Shape::kLines;
    case Feature::POLYGON:
      return Shape::kRings;
    default:
      return std::nullopt;
  }
}

// False when nothing of the feature is left.
Result<bool> EnlargeFeature(Feature& feature, const CutOut& cut, double extent) {
  // A feature that came without geometry is kept, while one that loses its geometry to the
  // clipping is dropped.
  if (feature.geometry().empty()) return true;
  const std::optional<Shape> shape = ShapeOf(feature);
  if (!shape) return false;

  ASSIGN_OR_RETURN(auto paths,
                   vectortile::DecodePaths(
                       {feature.geometry().data(), static_cast<size_t>(feature.geometry_size())}));
  // Stretching comes before clipping, so that the points on the border are rounded only once.
  for (vectortile::Path& path : paths) {
    for (vectortile::Point& point : path) {
      // Makes the part's corner the origin and its side the whole extent. With extent 4096, across
      // 2 and column 1, x = 3000 becomes 6000 - 4096 = 1904.
      point = {point.x * cut.across - cut.column * extent, point.y * cut.across - cut.row * extent};
    }
  }
  const std::vector<uint32_t> commands = EncodePaths(*shape, Clip(*shape, paths, extent));
  feature.mutable_geometry()->Assign(commands.begin(), commands.end());
  return !commands.empty();
}

Status EnlargeLayer(vectortile::Layer& layer, const CutOut& cut) {
  // An extent of 0 would shrink the clipping square to a point.
  if (layer.extent() == 0) layer.set_extent(vectortile::Layer::default_instance().extent());
  // Clipped points are at most the extent apart, and EncodePaths() doubles that distance to store
  // the sign. Up to kMaxSide = 2^30 the result fits 32 bits.
  if (layer.extent() > vectortile::kMaxSide)
    return Errorf("extent %d is too large", layer.extent());

  // The visible features move to a new list in their old order, and the swap puts it in place of
  // the old one.
  google::protobuf::RepeatedPtrField<Feature> kept;
  for (Feature& feature : *layer.mutable_features()) {
    ASSIGN_OR_RETURN(const bool visible, EnlargeFeature(feature, cut, layer.extent()));
    if (visible) kept.Add(std::move(feature));
  }
  layer.mutable_features()->Swap(&kept);
  return {};
}

}  // namespace

Result<std::string> upscaleRasterDirect(std::string_view ancestor, int64_t row, int64_t column,
                                        int levels) {
  ASSIGN_OR_RETURN(const image::Image whole, image::Decode(ancestor), "decode ancestor tile");
  const CutOut cut(row, column, levels);
  // A width of 256 over 4 tiles gives 64. Pixels left over by the division, at the right and
  // bottom, belong to no tile; 4 pixels over 8 tiles give 0, which is refused before the crop.
  const int width = whole.width() / cut.across;
  const int height = whole.height() / cut.across;
  if (width == 0 || height == 0) {
    return Errorf("ancestor tile %dx%d too small for %d levels", whole.width(), whole.height(),
                  levels);
  }
  ASSIGN_OR_RETURN(const image::Image part,
                   image::Crop(whole, cut.column * width, cut.row * height, width, height));
  // The part takes the ancestor's own size, whatever that is.
  ASSIGN_OR_RETURN(const image::Image enlarged, image::Resize(part, whole.width(), whole.height()));
  ASSIGN_OR_RETURN(std::string png, image::EncodePng(enlarged), "encode upscaled tile");
  return png;
}

Result<std::string> upscaleVectorDirect(std::string_view ancestor, int64_t row, int64_t column,
                                        int levels) {
  ASSIGN_OR_RETURN(vectortile::Tile tile, DecodeVectorTile(ancestor), "decode vector tile");
  const CutOut cut(row, column, levels);
  for (vectortile::Layer& layer : *tile.mutable_layers()) {
    // One bad layer fails the whole tile, and the error names the layer.
    RETURN_IF_ERROR(EnlargeLayer(layer, cut), "decode vector tile: layer %q", layer.name());
  }
  ASSIGN_OR_RETURN(const std::string bytes, wire::Encode(tile), "encode upscaled vector tile");
  ASSIGN_OR_RETURN(std::string packed, archive::Gzip(bytes), "encode upscaled vector tile");
  return packed;
}

}  // namespace ovra::proxy
