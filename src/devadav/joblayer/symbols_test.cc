/*
 * Decodes the painted symbols and checks their pixels: the fading edge of the disc, a distinct
 * pictogram for each type and the colours of the states. Colours are compared exactly at chosen
 * pixels, while pictograms are told apart by counting the pixels that differ.
 */
#include "devadav/joblayer/symbols.h"

#include <gmock/gmock.h>

#include <cstdlib>

#include "base/image/codec.h"
#include "base/text/encoding.h"
#include "testing/check/log_capture.h"

namespace ovra::joblayer {
namespace {

using image::Rgba;

image::Image Decoded(std::string_view base64) {
  return image::DecodePng(text::Base64Decode(base64).value()).value();
}

// Looks at red alone and needs two images of the same size. The limit of 100 leaves out the faint
// differences along the edges of a pictogram.
int ClearlyDifferentPixels(const image::Image& a, const image::Image& b) {
  int count = 0;
  for (size_t i = 0; i < a.pixels().size(); ++i) {
    count += std::abs(a.pixels()[i].r - b.pixels()[i].r) > 100;
  }
  return count;
}

TEST(Symbols, ATypeWithoutAPictogramGivesTheBareDisc) {
  const fixture::LogCapture logged;
  const image::Image disc = Decoded(symbolB64("", kDark, kWhite));
  EXPECT_EQ(disc.width(), 36);
  EXPECT_EQ(disc.At(17, 17), kDark);
  EXPECT_EQ(disc.At(2, 17), kDark);
  EXPECT_EQ(disc.At(1, 17), (Rgba{40, 42, 35, 125}));
  // 17.51 from the centre and so outside the radius of 17: the pixel is left unpainted.
  EXPECT_EQ(disc.At(0, 17), Rgba());
  EXPECT_EQ(Decoded(DefaultSymbol().ImageData), disc);
  EXPECT_EQ(Decoded(symbolB64("Hogst", kDark, kWhite)), disc);
  // This is the whole log, so neither the empty type nor the default symbol writes a line.
  EXPECT_EQ(logged.Text(), "DEBUG RAravadaded symbolB64: no icon for formType \"Hogst\"\n");
}

TEST(Symbols, EveryTypeHasAPictogramUnlikeTheOthers) {
  // With the bare disc as the first to differ from, a type whose icon was not stamped fails.
  std::vector<image::Image> seen = {Decoded(DefaultSymbol().ImageData)};
  for (const auto& type : geomjobtypes::AllJobTypes()) {
    SCOPED_TRACE(type.FormType);
    image::Image symbol = Decoded(UniqueValueFor(type, JobState::kNotActivated).Symbol.ImageData);
    EXPECT_THAT(symbol.pixels(), testing::Contains(kWhite));
    for (const image::Image& other : seen) EXPECT_GT(ClearlyDifferentPixels(symbol, other), 60);
    seen.push_back(std::move(symbol));
  }
}

TEST(Symbols, EachStateHasItsColours) {
  const std::tuple<JobState, Rgba, Rgba> cases[] = {
      {JobState::kCompleted, {151, 189, 151, 255}, kDark},
      {JobState::kPaused, {227, 121, 100, 255}, kDark},
      {JobState::kStarted, {219, 197, 149, 255}, kDark},
      {JobState::kActivated, {114, 103, 101, 255}, kWhite},
  };
  for (const auto& [state, fill, icon] : cases) {
    const auto symbol =
        Decoded(UniqueValueFor(geomjobtypes::AllJobTypes().front(), state).Symbol.ImageData);
    // Close to the left edge, yet deep enough for full alpha and clear of the pictogram.
    EXPECT_EQ(symbol.At(3, 17), fill);
    EXPECT_THAT(symbol.pixels(), testing::Contains(icon));
  }
  // Halfway, 127.5 is cut to 127 and the alpha 10 + 127.5 to 137. The source's alpha of 0 plays no
  // part.
  EXPECT_EQ(blendOver({0, 100, 255, 10}, {255, 200, 0, 0}, 0.5), (Rgba{127, 150, 127, 137}));
}

}  // namespace
}  // namespace ovra::joblayer
