// A stand-in for the stand-volume service: a POST of a JSON list of ArcGIS polygons answers, for
// each kind of volume that the test set, its rate per hectare times the polygons' area, as one JSON
// object. A body that is no list of polygons is a 400. Requests are kept; testing/http's faults
// apply.
//
//   standin::StandVolumes volumes;
//   volumes.SetRates({{"grandominert", 150.0}, {"furudominert", 50.0}});
//   sr16volumes::Client client(volumes.url());
#pragma once

#include <map>
#include <string>

#include "base/task/guarded.h"
#include "testing/http/server.h"

namespace ovra::standin {

// Threads may share it.
class StandVolumes {
 public:
  StandVolumes();

  // The whole address to post to.
  std::string url() const { return server_.url() + "/volumes"; }
  HttpServer& server() { return server_; }

  // Cubic metres per hectare, by the name the answer gives them.
  void SetRates(std::map<std::string, double> rates) { *rates_.Lock() = std::move(rates); }

 private:
  http::Response Answer(const Call& call) const;

  task::Guarded<std::map<std::string, double>> rates_;
  HttpServer server_;
};

}  // namespace ovra::standin
