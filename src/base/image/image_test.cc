/*
 * Exercises the codecs, cropping and scaling on generated pictures and on small PNG files embedded
 * as base64. Lossless paths are compared for equality, lossy ones within a tolerance, and failures
 * by a part of their message. Halves supplies a sharp vertical edge, and Noise varied pixels that
 * are the same in every run.
 */
#include "base/image/image.h"

#include <climits>

#include "base/image/codec.h"
#include "base/text/encoding.h"
#include "base/text/oqstring.h"
#include "testing/check/check.h"

namespace ovra::image {

// Failure messages find this by argument-dependent lookup, so it has to stand in Rgba's own
// namespace and outside the unnamed one below.
void PrintTo(Rgba pixel, std::ostream* out) {
  *out << Sprintf("(%d %d %d %d)", +pixel.r, +pixel.g, +pixel.b, +pixel.a);
}

namespace {

using ::testing::Each;
using ::testing::ElementsAre;

constexpr Rgba kGreen = {20, 160, 60, 255};
constexpr Rgba kWhite = {255, 255, 255, 255};

// Two pixels of a 1-bit palette, the first half transparent, with a gamma of 1.
constexpr std::string_view kPalettePng =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABAQMAAADO7O3JAAAABGdBTUEAAYagMeiWXwAAAAZQTFRFChQeKDI8"
    "1Ru06QAAAAF0Uk5TgK1eW0YAAAAKSURBVHicY3AAAABCAEEpN/TvAAAAAElFTkSuQmCC";
// Two pixels of 16-bit grey, interlaced.
constexpr std::string_view kGreyPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABEAAAAAH23syDAAAADklEQVR4nGMQMmH4dwcABAgCIemHTIQAAAAA"
    "SUVORK5CYII=";
// A header that claims 60000 x 60000 pixels.
constexpr std::string_view kHugePng =
    "iVBORw0KGgoAAAANSUhEUgAA6mAAAOpgCAYAAACA0nVCAAAACUlEQVR4nGMAAAABAAFe/335AAAAAElFTkSu"
    "QmCC";

// Allows each colour channel an error of 3, but alpha must match exactly.
MATCHER_P(IsNear, colour, "") {
  const auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
  return near(arg.r, colour.r) && near(arg.g, colour.g) && near(arg.b, colour.b) &&
         arg.a == colour.a;
}

Image Halves(int width, int height, Rgba left, Rgba right) {
  Image image(width, height, right);
  // An odd width gives the extra column to the right: 65 splits into 32 and 33.
  for (int y = 0; y < height; ++y) std::ranges::fill(image.Row(y).first(width / 2), left);
  return image;
}

Image Noise(int width, int height) {
  Image image(width, height);
  // The seed is fixed and the arithmetic wraps at 32 bits. Each state fills all four channels, so
  // alpha varies too.
  uint32_t state = 1;
  for (Rgba& pixel : image.pixels())
    pixel = std::bit_cast<Rgba>(state = state * 1664525 + 1013904223);
  return image;
}

TEST(Png, IsLossless) {
  const Image image = Noise(37, 21);
  EXPECT_TRUE(Decode(EncodePng(image).value()).value() == image);
}

TEST(Png, OtherLayoutsBecomeRgbaAsStored) {
  ASSERT_OK_AND_ASSIGN(const Image palette, DecodePng(*text::Base64Decode(kPalettePng)));
  EXPECT_THAT(palette.pixels(), ElementsAre(Rgba{10, 20, 30, 128}, Rgba{40, 50, 60, 255}));
  ASSERT_OK_AND_ASSIGN(const Image grey, DecodePng(*text::Base64Decode(kGreyPng)));
  EXPECT_THAT(grey.pixels(), ElementsAre(Rgba{18, 18, 18, 255}, Rgba{254, 254, 254, 255}));
}

TEST(Jpeg, KeepsColoursAndLaysTransparencyOnWhite) {
  // Neither side is a multiple of 8, so the last blocks are partial. The right half is transparent
  // black and must come back white, not black.
  ASSERT_OK_AND_ASSIGN(const Image image, Decode(EncodeJpeg(Halves(65, 9, kGreen, {})).value()));
  EXPECT_EQ(image.width(), 65);
  EXPECT_THAT(image.At(0, 0), IsNear(kGreen));
  EXPECT_THAT(image.At(64, 8), IsNear(kWhite));

  ASSERT_OK_AND_ASSIGN(const std::string fine, EncodeJpeg(Noise(200, 200), 95));
  EXPECT_OK(DecodeJpeg(fine));
  EXPECT_LT(EncodeJpeg(Noise(200, 200), 30)->size(), fine.size());
}

TEST(Codec, BadInputIsAnErrorAndNeverACrash) {
  EXPECT_THAT(Decode("<html>"), FailsWith("image: unknown format"));
  EXPECT_THAT(DecodePng("<html>error</html>"), FailsWith("png: "));
  EXPECT_THAT(DecodeJpeg(""), FailsWith("jpeg: "));
  // Each side is within kMaxSide, but 3,600,000,000 pixels exceed kMaxPixels, which is
  // 134,217,728.
  EXPECT_THAT(Decode(*text::Base64Decode(kHugePng)), FailsWith("unsupported size 60000 x 60000"));
  EXPECT_THAT(EncodePng(Image()), FailsWith("unsupported size"));

  for (const std::string& bytes : {*EncodePng(Noise(9, 9)), *EncodeJpeg(Noise(9, 9))}) {
    // A JPEG that lacks only its end marker is whole.
    for (size_t i = 0; i < bytes.size() - 2; ++i) {
      EXPECT_FALSE(Decode(bytes.substr(0, i)).has_value()) << i;
      std::string damaged = bytes;
      damaged[i] ^= 0x11;
      // A changed byte may still leave a readable picture, so either outcome will do; the call
      // only has to return.
      static_cast<void>(Decode(damaged));
    }
  }
}

TEST(Crop, CopiesOnlyWhatIsInside) {
  const Image image = Noise(8, 6);
  // These are the last two pixels of the last row, so one more column would reach x = 8, outside
  // the picture.
  ASSERT_OK_AND_ASSIGN(const Image cut, Crop(image, 6, 5, 2, 1));
  EXPECT_THAT(cut.pixels(), ElementsAre(image.At(6, 5), image.At(7, 5)));
  EXPECT_THAT(Crop(image, 6, 5, 3, 1), FailsWith("outside"));
  EXPECT_THAT(Crop(image, -1, 0, 1, 1), FailsWith("outside"));
}

TEST(Resize, KeepsAPlainColourAtAnySize) {
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {256, 256}, {700, 1}};
  for (const auto& [from_width, from_height] : sizes) {
    for (const auto& [width, height] : sizes) {
      ASSERT_OK_AND_ASSIGN(const Image image,
                           Resize(Image(from_width, from_height, kGreen), width, height));
      EXPECT_TRUE(image == Image(width, height, kGreen));
    }
  }
}

TEST(Resize, RingsAtAnEdgeAsLanczosDoes) {
  const Image edge = Halves(16, 1, {100, 100, 100, 255}, {200, 200, 200, 255});
  ASSERT_OK_AND_ASSIGN(const Image image, Resize(edge, 32, 1));
  // The weights of a = 3, a quarter of a pixel off centre, summed over the bright side.
  const int expected[] = {100, 101, 103, 94, 90, 121, 179, 210, 206, 197, 199, 200};
  // The edge falls between x = 15 and x = 16, which are entries 5 and 6. Values mirrored about it
  // add up to 300, as 121 and 179 do.
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(image.At(10 + i, 0).r, expected[i], 1) << i;
}

TEST(Resize, TransparentPixelsLendNoColour) {
  ASSERT_OK_AND_ASSIGN(const Image image, Resize(Halves(8, 8, kGreen, {255, 0, 0, 0}), 32, 32));
  const Rgba at_edge = image.At(16, 16);
  EXPECT_THAT(at_edge, IsNear(Rgba{kGreen.r, kGreen.g, kGreen.b, at_edge.a}));
  // At four times the size the edge lies at x = 16, and this pixel's centre is an eighth of a
  // source pixel beyond it. It still takes about a third of the opaque side's alpha.
  EXPECT_NEAR(at_edge.a, 90, 3);
  EXPECT_EQ(image.At(31, 0).a, 0);
}

TEST(Resize, ToWidthFollowsTheAspectRatio) {
  // 101 * 30 / 40 is 75.75, which rounds to 76.
  EXPECT_EQ(ResizeToWidth(Image(40, 30), 101)->height(), 76);
  // The exact height of 0.025 would round to 0 and is raised to 1.
  EXPECT_EQ(ResizeToWidth(Image(400, 1), 10)->height(), 1);
  EXPECT_THAT(ResizeToWidth(Image(1, 400), INT_MAX), FailsWith("unsupported size"));
  EXPECT_THAT(ResizeToWidth(Image(4, 4), -1), FailsWith("unsupported size"));
}

}  // namespace
}  // namespace ovra::image
