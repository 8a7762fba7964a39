// A stand-in for the GDAL conversion service.
//
// "POST /geojson2shape?filename=F&source_epsg=N" takes a GeoJSON feature collection and answers a
// ZIP archive holding it as "F.geojson", beside "F.prj" with the EPSG code; "POST
// /shape2esri?source_epsg=N&target_epsg=M" reads such an archive back and answers its features as
// an ArcGIS feature set, so that a round trip gives the features that went out. It never
// reprojects: codes that differ are a 400, and so are a body that is no JSON, no such archive, or
// a missing code. "GET /_healthz" answers "ok". testing/http's faults apply; requests are kept.
//
//   standin::GdalService gdal;
//   gdalclient::HTTPClient client(gdal.url());
//   gdal.server().Inject(standin::Fault::WithStatus(503).On("/_healthz"));
#pragma once

#include <string>

#include "testing/http/server.h"

namespace ovra::standin {

// Threads may share it.
class GdalService {
 public:
  GdalService();

  std::string url() const { return server_.url(); }
  HttpServer& server() { return server_; }

 private:
  HttpServer server_;
};

}  // namespace ovra::standin
