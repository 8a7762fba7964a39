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
// each tile is a small vector tile of one point. Threads may share it.
class VectorFront {
 public:
  VectorFront();

  std::string LayerUrl(std::string_view layer) const;
  HttpServer& server() { return server_; }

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
