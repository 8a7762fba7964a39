// A stand-in for a WMS server that answers GetFeatureInfo, version 1.3.0, as HTML.
#pragma once

#include <map>
#include <string>

#include "base/task/guarded.h"
#include "testing/http/server.h"
#include "testing/map_services/map_feature.h"

namespace ovra::standin {

// A feature at the pixel is a table of its attributes; without one the page's body is blank. A bad
// request is answered with status 200 and a "WMS server error". Threads may share it.
class WmsServer {
 public:
  WmsServer();

  std::string url() const { return server_.url() + "/wms"; }
  HttpServer& server() { return server_; }

  void AddFeature(const std::string& layer, MapFeature feature);

 private:
  Result<std::string> FeatureTables(const http::Query& query) const;

  task::Guarded<std::multimap<std::string, MapFeature>> features_;
  HttpServer server_;
};

}  // namespace ovra::standin
