/*
 * Ranks background layers by words in their titles and sorts a map's layers by that rank, lowest
 * first.
 */
#include "devadav/maplayers/base_layers.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace ovra::maplayers {
namespace {

constexpr int kTopographic = 0;
constexpr int kOther = 1;
constexpr int kPhotographs = 2;

// The first that a title contains counts.
constexpr std::pair<std::string_view, int> kRankOfWord[] = {
    {"kart", kTopographic},    {"topo", kTopographic},  {"basis", kTopographic},
    {"foto", kPhotographs},    {"bilde", kPhotographs}, {"orto", kPhotographs},
    {"imagery", kPhotographs},
};

}  // namespace

int jobMapBaseLayerPriority(const pb::PBMapViewModelLayer& layer) {
  // The address is used only when alias and name are both blank. Lower case lets "Ortofoto" match
  // "foto".
  const std::string title = text::ToLower(text::FirstNonEmpty(
      {text::TrimSpace(layer.alias()), text::TrimSpace(layer.name()), layer.url()}));
  // The order of the table decides: "Fotokart" holds both "foto" and "kart", and ranks 0 because
  // "kart" is listed first.
  for (const auto& [word, rank] : kRankOfWord) {
    if (title.contains(word)) return rank;
  }
  return kOther;
}

void prioritizeTopoBaseLayer(pb::PBMapViewModel& map) {
  auto& layers = *map.mutable_baselayers();
  // Sorts the pointers to the layers, so no message is copied.
  std::stable_sort(layers.pointer_begin(), layers.pointer_end(), [](const auto* a, const auto* b) {
    return jobMapBaseLayerPriority(*a) < jobMapBaseLayerPriority(*b);
  });
}

}  // namespace ovra::maplayers
