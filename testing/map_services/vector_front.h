// A stand-in for the operator's vector-tile front: identify and search in its layers.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "base/task/guarded.h"
#include "testing/http/server.h"
#include "testing/map_services/map_feature.h"

namespace ovra::standin {

// "search" finds the features whose attribute is the value, and "searchword" the values that begin
// with it. A layer's address answers the document that names its tiles, "tile/{z}/{y}/{x}", and
// each tile is a small vector tile of one point.
//
// Each layer is also an ArcGIS vector-tile service, at
// "/arcgis/rest/services/LAYER/VectorTileServer" with or without a final "/": its document names
// its tiles "tile/{z}/{y}/{x}.pbf", and its style "resources/styles/root.json" names the service as
// its tile source by "../../". Threads may share it.
class VectorFront {
 public:
  VectorFront();

  std::string LayerUrl(std::string_view layer) const;
  std::string TileServiceUrl(std::string_view layer) const;  // Without a final "/".
  HttpServer& server() { return server_; }

  // Publishes a style at `path` whose tile source is `source`, as it stands; answers its URL.
  std::string AddStyle(std::string_view path, std::string_view source);

  void AddFeature(const std::string& layer, MapFeature feature);

 private:
  // The layer's features that `wanted` holds for, as identify results.
  ValueList Select(const Call& call, const std::function<bool(const MapFeature&)>& wanted) const;

  http::Response Identify(const Call& call) const;
  http::Response Search(const Call& call) const;
  http::Response SearchWord(const Call& call) const;

  task::Guarded<std::multimap<std::string, MapFeature>> features_;
  HttpServer server_;
};

}  // namespace ovra::standin
