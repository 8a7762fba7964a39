// A stand-in for the WMS of forest-management plans: it draws the stands that it is given.
//
//   standin::ForestPlanService service;
//   service.AddStand({.area = {100, 100, 300, 250}, .info = {{"alder", "85"}}});
//   ScopedSettings settings([&](Settings& s) { s.Maps.ForestPlanWms = service.url(); });
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/image/image.h"
#include "base/task/guarded.h"
#include "geo/geometry/geometry.h"
#include "testing/http/server.h"

namespace ovra::standin {

// Answers GetMap as PNG and GetFeatureInfo as GML. Threads may share it.
class ForestPlanService {
 public:
  struct Stand {
    geometry::Bounds area;  // in EPSG:25833
    image::Rgba colour = {40, 140, 60, 255};
    std::map<std::string, std::string> info;  // GML element to its text, which is sent as it is
  };

  ForestPlanService();

  // A stand covers those that were added before it. The background is white.
  void AddStand(Stand stand) { stands_.Lock()->push_back(std::move(stand)); }

  // The value for the setting maps.forestPlanWms.
  std::string url() const;

  // For the log of requests, and for faults.
  HttpServer& server() { return server_; }

 private:
  task::Guarded<std::vector<Stand>> stands_;
  HttpServer server_;
};

}  // namespace ovra::standin
