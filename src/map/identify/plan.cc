/*
 * Turns layer names into identify requests by trying the sources in a fixed order: the device's
 * collections, the listed WMS and ArcGIS services, and last the map's own layer configuration.
 * ForLayer does this for one name and stops at the first source that yields a request.
 * PlanRequests expands merged layers and keeps the order of the names.
 */
#include "map/identify/plan.h"

#include <optional>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "map/identify/ags.h"
#include "map/identify/wms.h"

namespace ovra::identify {
namespace {

using Kind = IdentifyRequest::Kind;
using MaybeRequest = std::optional<IdentifyRequest>;

MaybeRequest ForListedService(const std::string& name, const Screen& screen,
                              const mapservices::Serverjson& services) {
  // A WMS layer that has identify disabled or lacks a URL does not end the search: an ArcGIS layer
  // of the same name, and after it the map layer, can still answer.
  if (const auto wms = services.GetWmsLayer(name);
      wms && !wms->DisableIdentify && !wms->Url.empty()) {
    return IdentifyRequest{
        .kind = Kind::kWms,
        .layer_name = wms->Name,
        .alias = wms->Alias,
        .url = WMSGetFeatureInfoURL(*wms, screen.extent, Screen::kWidth, Screen::kHeight),
        .no_results_if_body_contains = wms->NoResultsIfBodyContains,
        .only_results_if_body_contains = wms->OnlyResultsIfBodyContains};
  }
  if (const auto ags = services.GetAgsLayer(name); ags && !ags->Url.empty()) {
    return IdentifyRequest{.kind = Kind::kAgs,
                           .layer_name = ags->Name,
                           .alias = ags->Alias,
                           .url = AgsIdentifyUrl(ags->Url, ags->Layers, screen),
                           .token_service = ags->TokenSecurity};
  }
  return std::nullopt;
}

MaybeRequest ForMapLayer(const std::string& name, const Screen& screen,
                         const IdentifySources& sources) {
  const std::optional<orgconfig::MapLayer> layer = sources.map->GetLayer(name);
  if (!layer) {
    log::Warnf("Identify got unknown layer name '%v'", name);
    return std::nullopt;
  }
  if (layer->IsIdentifyDisabled()) {
    log::Debugf("Identify disabled for %v", name);
    return std::nullopt;
  }
  const std::string& url = layer->GetURL();
  const bool map_service = text::ContainsFold(url, "mapserver");
  // The URL is tested in any case, so ".../MapServer" counts. Such a URL gets the ArcGIS form even
  // if the layer is a vector layer; the other vector layers get the vector form, under the same
  // kind.
  if (map_service || sources.map->IsVector(name)) {
    return IdentifyRequest{
        .kind = Kind::kAgs,
        .layer_name = layer->GetName(),
        .alias = layer->GetAlias(),
        .url = map_service ? AgsIdentifyUrl(url, "", screen) : VectorIdentifyUrl(url, screen)};
  }
  if (!sources.local) {
    log::Infof("Unable to create identify request for %v", name);
    return std::nullopt;
  }
  log::Debugf("Passing %v to local source", name);
  // With a local source, ForLayer comes here only after HasCollection said no. No alias is set, so
  // DisplayName() gives the layer name.
  return IdentifyRequest{.kind = Kind::kLocal, .layer_name = name};
}

MaybeRequest ForLayer(const std::string& name, const Screen& screen,
                      const IdentifySources& sources) {
  // Tested first, so a collection on the device wins over a service of the same name.
  if (sources.local && sources.local->HasCollection(name)) {
    return IdentifyRequest{
        .kind = Kind::kLocal, .layer_name = name, .alias = sources.local->AliasForCollection(name)};
  }
  // A vector layer skips the listed services, so one listed under its name cannot take its place.
  if (!sources.map->IsVector(name)) {
    if (MaybeRequest request = ForListedService(name, screen, *sources.services)) return request;
  }
  return ForMapLayer(name, screen, sources);
}

}  // namespace

std::vector<IdentifyRequest> PlanRequests(std::span<const std::string> layer_names,
                                          const Screen& screen, const IdentifySources& sources) {
  std::vector<IdentifyRequest> requests;
  if (sources.matrikkel) requests.push_back({.kind = Kind::kMatrikkel});
  for (const std::string& name : layer_names) {
    const auto merged = sources.services->GetMergedLayer(name);
    // A merged layer gets no request of its own: "a,b" gives one for a and one for b. Members are
    // not expanded again.
    for (const std::string& member : merged ? text::Split(merged->Layers, ",") : TextList{name}) {
      if (MaybeRequest request = ForLayer(member, screen, sources)) {
        requests.push_back(*std::move(request));
      }
    }
  }
  return requests;
}

}  // namespace ovra::identify
