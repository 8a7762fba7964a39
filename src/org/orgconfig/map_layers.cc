/*
 * Looks up, matches, renders and edits the layers of a configured map. Look-ups by name scan in
 * order through FirstWith() and answer pointers into the map, so pointers taken before
 * ReplaceLayer() or RemoveFeatureLayers() should not be used after it. Overloads that take a whole
 * configuration pass its map on, except that GetLayer() tries the background first. Request
 * matching covers both lists of layers, whereas rendering, include fields and edits concern the
 * operational ones.
 */
#include "org/orgconfig/map_layers.h"

#include <algorithm>
#include <array>

#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/text/lists.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "org/orgconfig/first_with.h"

namespace ovra::orgconfig {
namespace {

using Layer = pb::ConfigMapLayer;

constexpr std::array<std::string_view, 3> kFeatureTypes = {"point", "line", "polygon"};

bool IsRequestFor(const Layer& layer, std::string_view url) {
  // A layer without a type counts as one of features here.
  const bool local = std::string_view("line point polygon").contains(layer.type());
  // The slashes on both sides keep "Stand" from matching "/Standard/". A URL that ends in "/Stand"
  // does not match here either.
  if (local && url.contains(text::Concat({"/", layer.name(), "/"}))) return true;
  // As the proxy holds its target: without the scheme, and with a URL in the query, as a resource
  // proxy's address has, left as it is.
  const auto [path, query, has_query] = text::Cut(layer.url(), "?");
  std::string address = text::ReplaceFirst(text::ReplaceFirst(path, "http://", ""), "https://", "");
  if (has_query) address = text::Concat({address, "?", query});
  // An empty address would be found in any URL, so a layer without one must not get as far as the
  // search.
  return !address.empty() && url.contains(address);
}

}  // namespace

bool MapLayerTypeIsFeature(std::string_view type) {
  return std::ranges::any_of(kFeatureTypes,
                             [&](auto known) { return text::EqualFold(known, type); });
}

bool IsFeatureLayer(const Layer& layer) {
  return text::ContainsString(kFeatureTypes, layer.type());
}

std::vector<const Layer*> AllLayers(const pb::ConfigMap& map) {
  std::vector<const Layer*> layers;
  for (const Layer& layer : map.background()) layers.push_back(&layer);
  for (const Layer& layer : map.layers()) layers.push_back(&layer);
  return layers;
}

const Layer* GetLayer(const pb::ConfigMap& map, std::string_view name) {
  return FirstWith(map.layers(), &Layer::name, name);
}

const Layer* GetLayer(const pb::Config& config, std::string_view name) {
  const Layer* background = FirstWith(config.map().background(), &Layer::name, name);
  return background ? background : GetLayer(config.map(), name);
}

bool HasLayer(const pb::Config& config, std::string_view name) {
  // Asks the map and not the configuration, so a name found only in the background gives false,
  // although GetLayer() on the configuration finds it.
  return GetLayer(config.map(), name) != nullptr;
}

bool IsVector(const pb::ConfigMap& map, std::string_view name) {
  const Layer* layer = GetLayer(map, name);
  return layer != nullptr && text::EqualFold(layer->type(), "vector");
}

bool IsVector(const pb::Config& config, std::string_view name) {
  return IsVector(config.map(), name);
}

bool Keep(const pb::ConfigMap& map, std::string_view name) {
  const Layer* layer = GetLayer(map, name);
  // An unknown layer is not kept.
  return layer != nullptr && layer->keepinbackgroundmap();
}

const pb::ConfigMapEditFeature* GetEditConfig(const pb::ConfigMap& map,
                                              std::string_view collection) {
  return FirstWith(map.editfeatures(), &pb::ConfigMapEditFeature::collection, collection);
}

const pb::ConfigMapEditFeature* GetEditConfig(const pb::Config& config,
                                              std::string_view collection) {
  return GetEditConfig(config.map(), collection);
}

std::string PrioLayer(const pb::ConfigMap& map) {
  // A configured name is answered as it stands, without a check that such a layer exists. Next
  // comes the first operational layer with the ending below, and last a fixed name, so the answer
  // is empty only if that matching layer's name could be, which the ending rules out.
  if (!map.prioritizedextentlayer().empty()) return map.prioritizedextentlayer();
  for (const Layer& layer : map.layers()) {
    if (layer.name().ends_with("Rireroro")) return layer.name();
  }
  return "UMRireroro";
}

std::vector<std::string> LayerNamesForRequests(const pb::Config& config,
                                               std::span<const std::string> urls) {
  const auto layers = AllLayers(config.map());
  std::vector<std::string> names;
  for (const std::string& url : urls) {
    for (const Layer* layer : layers) {
      // The requests form the outer loop, so they set the order: with layers A and B, a request
      // for B followed by one for A gives B, A. One request may add several layers. Testing the
      // names first spares the URL comparison for layers already found.
      if (!text::ContainsString(names, layer->name()) && IsRequestFor(*layer, url)) {
        names.push_back(layer->name());
      }
    }
  }
  return names;
}

pb::PBMapViewModelLayerSection ToPb(const pb::ConfigSection& section) {
  pb::PBMapViewModelLayerSection message;
  message.set_sectionid(static_cast<int32_t>(section.id()));
  message.set_title(section.title());
  return message;
}

std::vector<pb::PBMapViewModelLayerSection> PbSections(const pb::ConfigMap& map) {
  std::vector<pb::PBMapViewModelLayerSection> sections;
  for (const auto& section : map.sections()) sections.push_back(ToPb(section));
  return sections;
}

bool HasDefinitionExpressions(const pb::ConfigMap& map) {
  return std::any_of(map.layers().begin(), map.layers().end(), [](const Layer& layer) {
    return !layer.rendering().definitionexpression().empty();
  });
}

DefinitionExpressions GetDefinitionExpressions(const pb::ConfigMap& map,
                                               const std::map<std::string, std::string>& values) {
  const Value context = ValueMap(values.begin(), values.end());
  DefinitionExpressions result;
  for (const Layer& layer : map.layers()) {
    const std::string& source = layer.rendering().definitionexpression();
    // Skips layers without a template. A template that renders to empty text still yields an
    // entry.
    if (source.empty()) continue;
    auto expression = mustache::Render(source, context);
    if (!expression) {
      // The first failure ends the loop: if the second of three templates fails, the result holds
      // the first expression and the error, and the third is not tried.
      result.error = expression.error();
      break;
    }
    result.expressions.push_back({layer.name(), *std::move(expression)});
  }
  return result;
}

void AddAllIncludeFields(const pb::ConfigMap* map, IncludeTo& to) {
  if (map == nullptr) {
    log::Warnf("OvraloggOrgConfigMap is nil");
    return;
  }
  for (const Layer& layer : map->layers()) {
    const auto& fields = layer.rendering().includefields();
    if (!fields.empty()) to.AddIncludeFields(layer.name(), {fields.begin(), fields.end()});
  }
}

void ReplaceLayer(pb::ConfigMap& map, Layer layer) {
  for (Layer& existing : *map.mutable_layers()) {
    if (existing.name() == layer.name()) {
      // Assigning in place keeps the layer's position in the list. Only the first layer of that
      // name is replaced.
      existing = std::move(layer);
      return;
    }
  }
  *map.add_layers() = std::move(layer);
}

void RemoveFeatureLayers(pb::ConfigMap& map) {
  auto& layers = *map.mutable_layers();
  const auto is_feature = [](const Layer& layer) { return MapLayerTypeIsFeature(layer.type()); };
  // The remaining layers keep their order. The type is compared in any letter case, so "Point" is
  // removed too, although IsFeatureLayer() answers false for it.
  layers.erase(std::remove_if(layers.begin(), layers.end(), is_feature), layers.end());
}

}  // namespace ovra::orgconfig
