/*
 * Paints job symbols pixel by pixel: a disc in the state's fill colour, then the type's icon file
 * as a stencil in the state's icon colour, and the result as PNG in base64. The list for the layer
 * document pairs each state with each job type and is painted once. UniqueValueFor picks from that
 * same list by RenderKey, so a job looked up singly has the very picture of the layer document.
 */
#include "devadav/joblayer/symbols.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/image/codec.h"
#include "base/log/log.h"
#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "devadav/joblayer/icon_files.h"

namespace ovra::joblayer {
namespace {

constexpr int kSide = 36;
// 17.5, halfway between the pixels 17 and 18, which makes the disc symmetrical on an even number
// of pixels.
constexpr double kCentre = (kSide - 1) / 2.0;
constexpr double kRadius = 17;

struct FormTypeIcon {
  std::string_view form_type;
  std::string_view path;
};
// Compared byte for byte with FormType, so the spelling must agree, Norwegian letters included.
constexpr FormTypeIcon formTypeIcons[] = {
    {"Planting", "icons/hand_holding_seedling.png"},
    {"Ungskogpleie", "icons/tree_leaf_nature.png"},
    {"Markberedning", "icons/blueprint.png"},
    {"Forhåndsrydding", "icons/game_plan.png"},
    {"Grøfterensk", "icons/water_liquid.png"},
    {"Såing", "icons/corn_seeds.png"},
    {"Plantesalg", "icons/leaf_tag.png"},
    {"Skogskade", "icons/road_sign.png"},
    {"Infrastruktur", "icons/road_route_arrow_up.png"},
    {"Gjødsling", "icons/green_container.png"},
    {"Sprøyting", "icons/rain_drops.png"},
    {"Gravearbeid", "icons/shovel.png"},
    {"Sporskaderetting", "icons/combine_arrow_up.png"},
    {"Stammekvisting", "icons/wood_log.png"},
};

// Null for a type that is not listed, the empty one included.
const FormTypeIcon* IconOf(std::string_view form_type) {
  const auto* found = std::ranges::find(formTypeIcons, form_type, &FormTypeIcon::form_type);
  return found == std::end(formTypeIcons) ? nullptr : found;
}

// It fades out over its outermost pixel.
image::Image Disc(image::Rgba fill) {
  image::Image canvas(kSide, kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // How far inside the edge the pixel lies. Pixel (1, 17) is 16.51 from the centre, so 0.49
      // inside, which gives the alpha 125; from a depth of 1 the alpha is 255. The alpha that
      // `fill` came with is overwritten.
      const double depth = kRadius - std::hypot(x - kCentre, y - kCentre);
      if (depth < 0) continue;
      fill.a = static_cast<uint8_t>(std::min(depth, 1.0) * 255);
      canvas.Set(x, y, fill);
    }
  }
  return canvas;
}

// Reads only the alpha of the mask, so one icon file serves every state's colour. The mask must
// fit within the canvas, or `left` and `top` turn negative.
void StampInTheMiddle(image::Image& canvas, const image::Image& mask, image::Rgba colour) {
  const int left = (canvas.width() - mask.width()) / 2;
  const int top = (canvas.height() - mask.height()) / 2;
  for (int y = 0; y < mask.height(); ++y) {
    for (int x = 0; x < mask.width(); ++x) {
      const double coverage = mask.At(x, y).a / 255.0;
      canvas.Set(left + x, top + y, blendOver(canvas.At(left + x, top + y), colour, coverage));
    }
  }
}

featurelayer::Symbol PictureSymbol(std::string_view form_type, JobState state) {
  const StateStyle& style = StyleOf(state);
  return {.Type = "esriPMS",
          .Width = kSide,
          .Height = kSide,
          .ImageData = symbolB64(form_type, style.fill, style.icon),
          .ContentType = "image/png"};
}

// AliasNO goes into the key and the texts, while FormType chooses the pictogram.
std::vector<featurelayer::UniqueValueInfos> PaintUniqueValues() {
  std::vector<featurelayer::UniqueValueInfos> values;
  for (const JobState state : kJobStates) {
    const std::string_view name = StyleOf(state).name;
    for (const geomjobtypes::GeomJobType& type : geomjobtypes::AllJobTypes()) {
      values.push_back({.Label = Sprintf("%s (%s)", type.AliasNO, name),
                        .Value = RenderKey(type.AliasNO, name),
                        .Symbol = PictureSymbol(type.FormType, state),
                        .Description = type.AliasNO});
    }
  }
  return values;
}

}  // namespace

std::string RenderKey(std::string_view job_type_alias, std::string_view state_name) {
  return text::Concat({job_type_alias, "|", state_name});
}

const std::vector<featurelayer::UniqueValueInfos>& raravadadedUniqueValueInfos() {
  // The initialisation of a static runs once, so threads that arrive together wait for one
  // painting. The list is never deleted, so it can still be read while the process exits.
  static const auto* const values = new std::vector(PaintUniqueValues());
  return *values;
}

const featurelayer::UniqueValueInfos& UniqueValueFor(const geomjobtypes::GeomJobType& type,
                                                     JobState state) {
  const Value key = RenderKey(type.AliasNO, StyleOf(state).name);
  // An entry exists only for a type of AllJobTypes() with a state of kJobStates, so no other pair
  // may be passed.
  return *std::ranges::find(raravadadedUniqueValueInfos(), key,
                            &featurelayer::UniqueValueInfos::Value);
}

const featurelayer::Symbol& DefaultSymbol() {
  static const auto* const symbol =
      new featurelayer::Symbol(PictureSymbol("", JobState::kNotActivated));
  return *symbol;
}

// Tells that the type is listed, not that its icon file can be decoded.
bool HasPictogram(std::string_view form_type) { return IconOf(form_type) != nullptr; }

// The empty type asks for the bare disc and is not logged, while an unlisted one is. A listed icon
// that does not decode also leaves the bare disc. If the PNG cannot be encoded, the result is an
// empty text.
std::string symbolB64(std::string_view form_type, image::Rgba fill, image::Rgba icon) {
  image::Image canvas = Disc(fill);
  if (const FormTypeIcon* listed = IconOf(form_type)) {
    if (const auto mask = image::DecodePng(IconFile(listed->path))) {
      StampInTheMiddle(canvas, *mask, icon);
    }
  } else if (!form_type.empty()) {
    log::Debugf("RAravadaded symbolB64: no icon for formType %q", form_type);
  }
  return text::Base64Encode(image::EncodePng(canvas).value_or(""));
}

// Colours are mixed but alpha is added, so an opaque disc stays opaque under the icon. At half
// coverage 255 + 127.5 is capped at 255, as a byte holds no more. Fractions are dropped, not
// rounded.
image::Rgba blendOver(image::Rgba destination, image::Rgba source, double coverage) {
  const auto mix = [&](uint8_t under, uint8_t over) {
    return static_cast<uint8_t>(under * (1 - coverage) + over * coverage);
  };
  return {.r = mix(destination.r, source.r),
          .g = mix(destination.g, source.g),
          .b = mix(destination.b, source.b),
          .a = static_cast<uint8_t>(std::min(255.0, destination.a + coverage * 255))};
}

}  // namespace ovra::joblayer
