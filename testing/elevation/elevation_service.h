// A stand-in for the national elevation point service.
//
//   standin::ElevationService service;
//   service.SetTerrain([](double x, double y) { return 0.1 * x; });
//   Result<int> zone = service.NewClient().HoydelagForGeom(stand);
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/oqtime/clock.h"
#include "base/task/guarded.h"
#include "geo/elevation/client.h"
#include "testing/http/server.h"

namespace ovra::standin {

// Like the real one, it refuses more than 50 points and echoes those it was asked for. Threads may
// share it.
class ElevationService {
 public:
  // The height at a position in EPSG:25833; none where there is no coverage.
  using Terrain = std::function<std::optional<double>(double x, double y)>;

  // Starts with level ground at `height` metres.
  explicit ElevationService(double height = 200);

  void SetTerrain(Terrain terrain) { terrain_.Store(std::move(terrain)); }

  // The point endpoint: the value for the setting maps.elevation.
  std::string url() const;
  elevation::Client NewClient(const Clock& clock = SystemClock()) const;

  // For the log of requests, and for faults.
  HttpServer& server() { return server_; }

 private:
  http::Response Answer(const Call& call) const;

  task::Guarded<Terrain> terrain_;
  HttpServer server_;
};

}  // namespace ovra::standin
