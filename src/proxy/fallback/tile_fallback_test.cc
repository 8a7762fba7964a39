/*
 * Checks the climb to an ancestor, the drawing of raster and vector tiles, and the geometry code
 * beneath. The fixture keeps a map of stored answers and a list of the keys asked for, so a test
 * can fill the one, draw a tile, and compare both the result and the path of the search. The
 * vector tests share one sample tile, whose features are chosen to be dropped, cut or kept. The
 * last tests call the geometry functions directly.
 */
#include "proxy/fallback/tile_fallback.h"

#include <map>
#include <random>

#include "base/archive/gzip.h"
#include "base/image/codec.h"
#include "proxy/fallback/tile_geometry.h"
#include "proxy/fallback/upscale.h"
#include "proxy/fallback/vector_tile.pb.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"

namespace ovra::proxy {
namespace {

using cache::CacheServerResponse;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vectortile::Feature;
using vectortile::Path;
using vectortile::Shape;
using Paths = std::vector<Path>;

constexpr image::Rgba kRed{255, 0, 0, 255};
constexpr image::Rgba kBlue{0, 0, 255, 255};

class TileFallbackTest : public ::testing::Test {
 protected:
  void Store(std::string key, std::string body, int status = 200) {
    stored_[std::move(key)] = {.Body = std::move(body), .StatusCode = status};
  }

  Result<std::optional<CacheServerResponse>> Draw(std::string_view key) {
    return tryFallbackFromParentTile(
        key, 8, [&](std::string_view ancestor) -> Result<std::optional<CacheServerResponse>> {
          // The key is noted before the search, so misses are listed as well.
          const auto found = stored_.find(asked_.emplace_back(ancestor));
          if (found == stored_.end()) return std::nullopt;
          return found->second;
        });
  }

  std::map<std::string, CacheServerResponse> stored_;
  std::vector<std::string> asked_;
};

TEST_F(TileFallbackTest, EnlargesItsPartOfTheNearestUsableAncestor) {
  image::Image ancestor(256, 256, kBlue);
  // The red block is the part of 13/25/50 that belongs to 15/100/201: two levels make 4 by 4 parts
  // of 64 pixels, with row 100 % 4 = 0 and column 201 % 4 = 1.
  for (int y = 0; y < 64; ++y) {
    for (int x = 64; x < 128; ++x) ancestor.Set(x, y, kRed);
  }
  // The nearest ancestor is passed over for its status. The one at level 12 is no image, so
  // reaching it would be an error.
  Store("h/14/50/100?v=1", "error page", 404);
  Store("h/13/25/50?v=1", image::EncodePng(ancestor).value());
  Store("h/12/12/25?v=1", "never reached");

  ASSERT_OK_AND_ASSIGN(const auto red, Draw("h/15/100/201?v=1"));
  EXPECT_EQ(image::DecodePng(red->Body).value(), image::Image(256, 256, kRed));
  EXPECT_EQ(red->StatusCode, 200);
  EXPECT_EQ(red->Updated, 0);

  // An empty body is passed over even with status 200. Row 101 % 4 = 1 and column 200 % 4 = 0 then
  // give a blue part.
  Store("h/14/50/100?v=1", "");
  EXPECT_EQ(image::DecodePng(Draw("h/15/101/200?v=1").value()->Body).value(),
            image::Image(256, 256, kBlue));

  // Now the parent itself is usable, and its upper left quarter is doubled. Pixel (200, 60) comes
  // from about (100, 30), inside the red block; the margin allows for JPEG's losses.
  Store("h/14/50/100?v=1", image::EncodeJpeg(ancestor).value());
  EXPECT_GT(image::DecodePng(Draw("h/15/100/200?v=1").value()->Body)->At(200, 60).r, 240);
}

TEST_F(TileFallbackTest, ClimbsOnlyAsFarAsThereAreLevels) {
  // The first key has no level above it. The others do not parse: a number is missing, is no
  // number or is too large, or a second extension follows. So nothing is looked up.
  for (const char* key :
       {"h/0/0/0", "h/1/2", "h/3/2/x", "h/99999999999999999999/1/1", "h/3/2/1.png.bak"}) {
    EXPECT_FALSE(Draw(key).value());
  }
  EXPECT_THAT(asked_, IsEmpty());
  EXPECT_FALSE(Draw("h/3/7/5.png").value());
  EXPECT_THAT(asked_, ElementsAre("h/2/3/2.png", "h/1/1/1.png", "h/0/0/0.png"));
  asked_.clear();
  // Draw() allows 8 levels, so the search ends at 20 - 8 = 12.
  EXPECT_FALSE(Draw("h/20/0/0").value());
  EXPECT_EQ(asked_.back(), "h/12/0/0");
}

TEST_F(TileFallbackTest, AnAncestorThatCannotBeUsedIsTheError) {
  // The sound tile at level 0 is not tried, because the one at level 1 is nearer. Its 4 pixels
  // cannot be divided among the 8 tiles across that three levels make.
  Store("h/0/0/0", image::EncodePng(image::Image(256, 256)).value());
  Store("h/1/0/0", image::EncodePng(image::Image(4, 4)).value());
  EXPECT_THAT(
      Draw("h/4/0/0"),
      FailsWith("tile fallback upscale for h/4/0/0: ancestor tile 4x4 too small for 3 levels"));
  // The ancestor is found under the real token, while the error shows the redacted one.
  Store("h/1/0/0?token=s3cret", "<html>");
  EXPECT_THAT(Draw("h/2/0/0?token=s3cret"),
              FailsWith("for h/2/0/0?token=REDACTED: decode ancestor tile: "));
}

void Add(vectortile::Layer& layer, Feature::GeomType type, const std::vector<uint32_t>& commands) {
  Feature& feature = *layer.add_features();
  feature.set_type(type);
  feature.mutable_geometry()->Assign(commands.begin(), commands.end());
}

Paths PathsOf(const Feature& feature) {
  return vectortile::DecodePaths(std::vector(feature.geometry().begin(), feature.geometry().end()))
      .value();
}

// One layer for the cut to h/2/0/1, the right upper quarter of h/1/0/0. The extent of 0 has to be
// replaced by the default, and the unknown fields have to outlast decoding and encoding.
vectortile::Tile SampleTile() {
  vectortile::Tile tile;
  vectortile::Layer& layer = *tile.add_layers();
  layer.set_name("stands");
  layer.set_extent(0);
  layer.mutable_unknown_fields()->AddLengthDelimited(3, "a key");
  Add(layer, Feature::POINT, EncodePaths(Shape::kPoints, {{{10, 10}}}));
  Add(layer, Feature::POINT, EncodePaths(Shape::kPoints, {{{10, 10}}, {{3000, 1000}}}));
  layer.mutable_features(1)->mutable_unknown_fields()->AddVarint(1, 77);
  Add(layer, Feature::LINESTRING, EncodePaths(Shape::kLines, {{{0, 0}, {4096, 1024}}}));
  Add(layer, Feature::POLYGON,
      EncodePaths(Shape::kRings, {{{1000, 1000}, {3000, 1000}, {3000, 3000}, {1000, 3000}}}));
  Add(layer, Feature::POLYGON, {});
  return tile;
}

TEST_F(TileFallbackTest, CutsAndStretchesAVectorTile) {
  const std::string plain = wire::Encode(SampleTile()).value();
  // The ancestor may be stored packed or plain; the answer is packed in both cases.
  for (const std::string& ancestor : {plain, archive::Gzip(plain).value()}) {
    Store("h/1/0/0.pbf", ancestor);
    ASSERT_OK_AND_ASSIGN(const auto drawn, Draw("h/2/0/1.pbf"));
    EXPECT_EQ(drawn->Response->headers, (http::Headers{{"Content-Type", "application/x-protobuf"},
                                                       {"Content-Encoding", "gzip"}}));
    ASSERT_OK_AND_ASSIGN(const auto tile,
                         wire::Decode<vectortile::Tile>(archive::Gunzip(drawn->Body).value()));

    const vectortile::Layer& layer = tile.layers(0);
    EXPECT_EQ(layer.extent(), 4096);
    EXPECT_EQ(layer.unknown_fields().field(0).length_delimited(), "a key");
    // Of five features the lone point at (10, 10) is gone, since it lands at x = 2 * 10 - 4096.
    // The polygon without geometry stays.
    ASSERT_EQ(layer.features_size(), 4);
    EXPECT_EQ(layer.features(0).unknown_fields().field(0).varint(), 77);
    // From (3000, 1000): x = 2 * 3000 - 4096 = 1904 and y = 2 * 1000 = 2000.
    EXPECT_EQ(PathsOf(layer.features(0)), (Paths{{{1904, 2000}}}));
    // Stretched, the line runs from (-4096, 0) to (4096, 2048), and crosses x = 0 halfway, at y =
    // 1024.
    EXPECT_EQ(PathsOf(layer.features(1)), (Paths{{{0, 1024}, {4096, 2048}}}));
    EXPECT_EQ(PathsOf(layer.features(2)),
              (Paths{{{0, 4096}, {0, 2000}, {1904, 2000}, {1904, 4096}}}));
  }
}

// A stored ancestor of a few kilobytes that unpacks to megabytes is not unpacked for each child
// drawn from it, as an answer of the web that does so is refused.
TEST_F(TileFallbackTest, UnpacksNoAncestorToFarMoreThanItIs) {
  vectortile::Tile bomb = SampleTile();
  bomb.mutable_layers(0)->mutable_unknown_fields()->AddLengthDelimited(4,
                                                                       std::string(8 << 20, '\0'));
  Store("h/1/0/0.pbf", archive::Gzip(wire::Encode(bomb).value()).value());
  // Unpacking stops at the limit, and the bytes are then read as a plain tile, which fails.
  EXPECT_THAT(Draw("h/2/0/1.pbf"), FailsWith("decode vector tile: "));
}

TEST(VectorTile, SurvivesAnyDamage) {
  const std::string sound = wire::Encode(SampleTile()).value();
  // The fixed seed repeats the same damage in each run. A changed byte may still leave a readable
  // tile, so the test asks only that some are refused.
  std::mt19937 random(1);
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = sound;
    for (int i = 0; i < 2; ++i) damaged[random() % damaged.size()] = static_cast<char>(random());
    refused += !upscaleVectorDirect(damaged, round, round / 7, 1 + round % 8);
  }
  EXPECT_GT(refused, 0);
}

// The numbers are the examples of the format's own description.
TEST(TileGeometry, ReadsAndWritesTheCommands) {
  // In the first case 17 is 2 << 3 | 1, a move with two steps. 10 and 14 are +5 and +7, then 3 and
  // 9 are -2 and -5, which leads from (5, 7) to (3, 2).
  const struct {
    Shape shape;
    std::vector<uint32_t> commands;
    Paths paths;
  } cases[] = {
      {Shape::kPoints, {17, 10, 14, 3, 9}, {{{5, 7}}, {{3, 2}}}},
      {Shape::kLines,
       {9, 4, 4, 18, 0, 16, 16, 0, 9, 17, 17, 10, 4, 8},
       {{{2, 2}, {2, 10}, {10, 10}}, {{1, 1}, {3, 5}}}},
      {Shape::kRings, {9, 6, 12, 18, 10, 12, 24, 44, 15}, {{{3, 6}, {8, 12}, {20, 34}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vectortile::DecodePaths(c.commands).value(), c.paths);
    EXPECT_EQ(EncodePaths(c.shape, c.paths), c.commands);
  }
  // In order: a line with no path begun, a step with one number missing, a count far beyond the
  // numbers that follow, and an unknown command.
  for (const std::vector<uint32_t>& bad :
       {std::vector<uint32_t>{10, 2, 2}, {9, 2}, {0xFFFFFFF9, 2, 2}, {3}}) {
    EXPECT_FALSE(vectortile::DecodePaths(bad));
  }
}

TEST(TileGeometry, ClipsLinesApartAndHolesWithTheirRings) {
  // The second line touches the square only at (0, 0), and a single point is no line.
  EXPECT_EQ(Clip(Shape::kLines, {{{2, 5}, {2, 20}, {8, 20}, {8, 5}}, {{-1, 1}, {1, -1}}}, 10),
            (Paths{{{2, 5}, {2, 10}}, {{8, 10}, {8, 5}}}));

  const Path around = {{-5, -5}, {15, -5}, {15, 15}, {-5, 15}};
  const Path hole = {{2, 2}, {2, 4}, {4, 4}};
  const Path outside = {{20, 0}, {30, 0}, {30, 10}};
  // `outside` sets the outer direction but is clipped away, and the hole after it goes too.
  // `around` covers the square, so the same hole is kept behind it.
  EXPECT_EQ(Clip(Shape::kRings, {outside, hole, around, {{12, 2}, {12, 4}, {14, 4}}, hole}, 10),
            (Paths{{{0, 10}, {0, 0}, {10, 0}, {10, 10}}, hole}));
}

}  // namespace
}  // namespace ovra::proxy
