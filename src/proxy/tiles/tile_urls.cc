/*
 * Turns tiles and layers into the list of URLs to fetch. Raster layers use the ArcGIS tile path
 * directly. For a vector layer the layer's document is read through the proxy, and if it is a
 * style, the source it names is read as well, to find a URL template. Templates are kept in one
 * process-wide table shared by all callers, and simultaneous lookups of a layer are joined into
 * one. A layer without a usable template falls back to the ArcGIS path, so a failed lookup is
 * logged and does not stop the list.
 */
#include "proxy/tiles/tile_urls.h"

#include <algorithm>
#include <map>

#include "base/file/path.h"
#include "base/http/loopback.h"
#include "base/http/redact.h"
#include "base/jsonrequest/json_request.h"
#include "base/log/log.h"
#include "base/task/guarded.h"
#include "base/task/single_flight.h"
#include "base/text/strings.h"
#include "base/value/record.h"

namespace ovra::tiles {
namespace {

using http::RedactSensitiveURL;

// What is needed of a style, and of the tile source that a style names.
struct SourceLink {
  std::string type;
  std::string url;
};
RECORD(SourceLink) = {FIELD(type), FIELD(url)};

struct Sources {
  SourceLink esri;
};
RECORD(Sources) = {FIELD(esri)};

// One type reads both kinds of document: a tile service fills `tiles`, a style fills `sources`,
// and what a document lacks stays empty.
struct VectorDocument {
  Sources sources;
  std::vector<std::string> tiles;
};
RECORD(VectorDocument) = {FIELD(sources), FIELD(tiles)};

struct KnownTemplates {
  task::Guarded<std::map<std::string, std::string>> by_layer_url;
  task::SingleFlight<Result<std::string>> lookups;
};

Result<VectorDocument> FetchDocument(std::string_view url, proxy::CacheServer& cache) {
  VectorDocument document;
  RETURN_IF_ERROR(jsonrequest::UnmarshalURLWithResponse(urlViaCache(url, cache), cache, document));
  return document;
}

// A style names its tile source as a page names a link: "//host/path" on the style's scheme,
// "/path" on its host, and any other path below its folder, where a style's URL names either its
// file or the folder that holds it. The dots are resolved here, since the tiles must be stored
// under the keys that the map will ask for.
std::string SourceUrl(std::string_view style_url, std::string_view link) {
  if (link.starts_with("http")) return std::string(link);
  http::Url url = http::SplitUrl(style_url);
  if (link.starts_with("//")) return url.scheme + ":" + std::string(link);
  const http::Url relative = http::SplitUrl(link);
  // For "/server/resources/styles/root.json" the folder is "/server/resources/styles", and the
  // link "../../" then leads to "/server/".
  const std::string folder = link.starts_with('/')         ? ""
                             : url.path.ends_with(".json") ? file::DirName(url.path)
                                                           : url.path;
  url.path = file::JoinPath("/", folder, relative.path);
  // Joining drops a closing slash, but "/server" and "/server/" are different addresses to a web
  // server, so it is put back.
  if (relative.path.ends_with('/') && !url.path.ends_with('/')) url.path += '/';
  // As with any web link, the query is the link's own, even if that is empty, and not the style's.
  url.query = relative.query;
  return url.String();
}

// Needs a document with at least one entry in `tiles`, which both callers check. The first entry
// is the one used.
std::string TemplateIn(const VectorDocument& document, std::string_view document_url) {
  log::Debugf("%v is a resource file", RedactSensitiveURL(document_url));
  std::string entry = document.tiles.front();
  if (!entry.ends_with("pbf")) entry += ".pbf";
  if (entry.starts_with("http")) return entry;
  const bool has_slash = document_url.ends_with('/') || entry.starts_with('/');
  return text::Concat({document_url, has_slash ? "" : "/", entry});
}

Result<std::string> FindTemplate(std::string_view layer_url, proxy::CacheServer& cache) {
  ASSIGN_OR_RETURN(const VectorDocument layer, FetchDocument(layer_url, cache));
  if (!layer.tiles.empty()) return TemplateIn(layer, layer_url);
  if (!layer.sources.esri.url.empty()) {
    const std::string source_url = SourceUrl(layer_url, layer.sources.esri.url);
    ASSIGN_OR_RETURN(const VectorDocument source, FetchDocument(source_url, cache));
    // One link is followed and no more: a source that is itself a style counts as not found, so
    // documents that name each other cannot cause a loop.
    if (!source.tiles.empty()) return TemplateIn(source, source_url);
  }
  return Errorf("unable to find the template url based on %v", RedactSensitiveURL(layer_url));
}

// Empty when the layer's tiles are to be found at the ArcGIS tile path.
std::string UsableTemplate(const PrepLayer& layer, proxy::CacheServer& cache) {
  if (!layer.IsVector) return "";
  const Result<std::string> found = templateUrlForVectorLayer(layer.URL, cache);
  if (!found)
    log::Errorf("Unable to get url for vector layer %v: %v", RedactSensitiveURL(layer.URL),
                found.error());
  // A template without "{x}" would give every tile of a level the same column, so it is treated
  // like a failed lookup.
  return found && found->contains("{x}") ? *found : "";
}

std::string TileUrl(const PrepLayer& layer, std::string url_template, const Tile& tile) {
  if (url_template.empty()) {
    return Sprintf("%s/tile/%d/%d/%d", text::TrimSuffix(layer.URL, "/"), tile.Z, tile.Y, tile.X);
  }
  // Places are filled by name, so a template may have them in any order, such as "{x}/{y}/{z}",
  // while the ArcGIS path above is fixed as level, row, column.
  for (const auto& [place, number] : {std::pair("{x}", tile.X), {"{y}", tile.Y}, {"{z}", tile.Z}}) {
    url_template = text::ReplaceFirst(url_template, place, Sprint(number));
  }
  return url_template;
}

}  // namespace

std::string urlViaCache(std::string_view url, proxy::CacheServer& cache) {
  // An address that already leads through the collection is returned as it is, so applying this
  // twice does no harm.
  if (url.contains(proxy::kMapCache)) return std::string(url);
  const std::string prefix =
      Sprintf("%s/%s/", http::LoopbackOrigin(cache.Port()), proxy::kMapCache);
  return proxy::UrlViaProxy(url, prefix);
}

Result<std::string> templateUrlForVectorLayer(const std::string& layer_url,
                                              proxy::CacheServer& cache) {
  // Never destroyed, so threads that still run while the process exits can go on using it. The key
  // is the layer's URL alone, whichever proxy is passed.
  static KnownTemplates& known = *new KnownTemplates;
  const auto look_up = [&]() -> Result<std::string> {
    // The lock lasts for this statement and is released before FindTemplate(), which may wait for
    // the web. Looking here, inside the joined call, also serves a caller that comes just after
    // another's lookup has ended.
    if (const auto all = known.by_layer_url.Lock(); all->contains(layer_url))
      return all->at(layer_url);
    ASSIGN_OR_RETURN(std::string found, FindTemplate(layer_url, cache));
    // Reached on success alone. A failure is not remembered, so the next call asks again.
    known.by_layer_url.Lock()->emplace(layer_url, found);
    return found;
  };
  bool shared = false;
  Result<std::string> found =
      known.lookups.Do("templateUrlForVectorLayer " + layer_url, look_up, &shared);
  if (shared)
    log::Debugf("Using a shared response for templateUrlForVectorLayer %v",
                RedactSensitiveURL(layer_url));
  return found;
}

std::vector<std::string> generateJobs(const std::vector<Tile>& tiles, const LayerSource& source,
                                      bool is_vector, proxy::CacheServer& cache) {
  log::Debugf("Job generator starting with %v tiles", tiles.size());
  std::vector<std::pair<int64_t, std::string>> jobs;
  for (const PrepLayer& layer : source.PrepLayers(is_vector)) {
    if (layer.URL.empty()) continue;
    const mapservices::ZoomLevels levels = source.GetMinMaxLevelForService(layer.Name);
    std::optional<std::string> url_template;  // Looked up once, and only if a tile needs it.
    for (const Tile& tile : tiles) {
      // A maximum of 0 means that the service sets no upper limit.
      if (tile.Z < levels.min || (levels.max > 0 && tile.Z > levels.max)) continue;
      // An empty template is a valid result, meaning the ArcGIS path. The optional tells it from
      // "not looked up yet", or a failing layer would be asked again for each tile.
      if (!url_template) url_template = UsableTemplate(layer, cache);
      jobs.emplace_back(tile.Z, TileUrl(layer, *url_template, tile));
    }
  }
  // Pairs compare by level first and then by URL, so a run that is cut short has the coarse
  // levels, which cover the most ground.
  std::ranges::sort(jobs);
  log::Debugf("%v tiles created %v jobs", tiles.size(), jobs.size());

  std::vector<std::string> urls;
  for (auto& [level, url] : jobs) urls.push_back(std::move(url));
  return urls;
}

}  // namespace ovra::tiles
