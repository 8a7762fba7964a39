// A stand-in for an ArcGIS server: map services with their description, tiles and identify.
//
//   standin::ArcGisServer server;
//   server.AddFeature("Vern", {.attributes = {{"navn", "Lia"}}, .x = 260'000, .y = 6'650'000});
//   client.Get(server.ServiceUrl("Vern") + "?f=json");
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/task/guarded.h"
#include "testing/http/server.h"
#include "testing/map_services/map_feature.h"

namespace ovra::standin {

// A service exists once it has been named to one of the setters. Like the real server, it answers
// its failures with status 200 and an "error" object. Threads may share it.
class ArcGisServer {
 public:
  ArcGisServer();

  std::string ServiceUrl(std::string_view service) const;
  HttpServer& server() { return server_; }

  // The service's one sub-layer is named like it. A tile's body is "SERVICE LEVEL/ROW/COLUMN".
  void AddFeature(const std::string& service, MapFeature feature);

  void RequireToken(const std::string& service, std::string token);

 private:
  struct Service {
    std::vector<MapFeature> features;
    std::string token;
  };
  using Operation = std::function<http::Response(const Call&, const Service&)>;

  void Serve(std::string_view path, Operation operation);

  task::Guarded<std::map<std::string, Service>> services_;
  HttpServer server_;
};

}  // namespace ovra::standin
