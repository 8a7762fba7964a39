/*
 * Fills the caching proxy with what a map needs when there is no coverage, and lists the layers
 * whose tiles can be prepared. The preparation sets the proxy's mode for map answers and then
 * takes the layers one by one: description, body replacements, warm-up URLs. Failed fetches are
 * logged and the loop goes on.
 */
#include "map/viewmodel/offline.h"

#include "base/http/loopback.h"
#include "base/http/redact.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "org/orgconfig/map_layers.h"

namespace ovra::mapmodel {
namespace {

bool IsVector(const pb::ConfigMapLayer& layer) { return text::EqualFold(layer.type(), "vector"); }

// False for a layer without a URL, and for a feature layer whose collection has no database. Other
// types need only the URL.
bool HasService(const pb::ConfigMapLayer& layer, const model::DbProvider& databases) {
  if (layer.url().empty()) return false;
  if (!orgconfig::MapLayerTypeIsFeature(layer.type())) return true;
  const auto db = databases.DatabaseForCollection(layer.name());
  if (!db) log::Infof("Not warming up feature query for %v: %v", layer.name(), db.error());
  return db.has_value();
}

void WarmUpDescription(proxy::CacheServer& cache, const pb::ConfigMapLayer& layer) {
  const auto fetched = cache.Get(proxy::kMapCache, layer.url() + "?f=json", cache::kCacheThenWeb);
  if (!fetched) {
    log::Warnf("Unable to warm up cache with f=json for %v: %v", layer.name(), fetched.error());
  }
}

// Each URL is tried on its own, so one failure does not keep the rest from being stored.
void WarmUp(proxy::CacheServer& cache, const pb::ConfigMapLayerCacheWarmupUrls& entry) {
  for (const std::string& url : entry.urls()) {
    if (const auto fetched = cache.Get(entry.collection(), url, cache::kCacheThenWeb); !fetched) {
      log::Errorf("Warmup url %v failed: %v", http::RedactSensitiveURL(url), fetched.error());
    }
  }
}

}  // namespace

void PrepCacheForOfflineMapping(const pb::ConfigMap& map, proxy::CacheServer& cache,
                                const model::DbProvider& databases) {
  cache.SetCollectionMode(proxy::kMapCache, cache::kCacheThenWeb);
  for (const pb::ConfigMapLayer* layer : orgconfig::AllLayers(map)) {
    // A vector layer skips both the service check and the description, so its rules and warm-up
    // URLs are handled even if it has no URL.
    if (!IsVector(*layer)) {
      if (!HasService(*layer, databases)) continue;
      WarmUpDescription(cache, *layer);
    }
    // The rules go in before this layer's URLs are fetched, so that those fetches already run with
    // them in place.
    for (const auto& rule : layer->bodyreplacements()) SetBodyReplacement(cache, rule);
    for (const auto& entry : layer->cachewarmupurls()) WarmUp(cache, entry);
  }
}

void SetBodyReplacement(proxy::CacheServer& cache, const pb::ConfigMapLayerBodyReplacement& rule) {
  // The port is read now and becomes fixed text in the rule, so the proxy must have its final port
  // before this call.
  const std::string replacement = text::ReplaceAll(rule.replace(), "[CACHEPORT]",
                                                   http::LoopbackPortAndCapability(cache.Port()));
  // As configured: the proxy's own address holds its capability, which no log line shows.
  log::Debugf("Body replacement in %v for URLs with '%v' and without '%v': '%v' becomes '%v'",
              rule.collection(), rule.urlcontains(), rule.urlnotcontains(), rule.search(),
              rule.replace());
  cache.SetBodyReplacement(rule.collection(), rule.urlcontains(), rule.urlnotcontains(),
                           rule.search(), replacement, rule.contenttype());
}

tiles::LayerSource NewLayerSourceConfig(const pb::Config& config,
                                        std::shared_ptr<const mapservices::Serverjson> services) {
  tiles::LayerSource source{.Services = std::move(services)};
  for (const pb::ConfigMapLayer* layer : orgconfig::AllLayers(config.map())) {
    // Types are compared without regard to case, and layers of other types are dropped.
    if (IsVector(*layer) || text::EqualFold(layer->type(), "raster")) {
      source.Layers.push_back({IsVector(*layer), layer->name(), layer->url()});
    }
  }
  return source;
}

}  // namespace ovra::mapmodel
