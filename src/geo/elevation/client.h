// Terrain heights from the national mapping authority's elevation point service.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "base/oqtime/clock.h"
#include "base/task/context.h"
#include "base/value/record.h"
#include "geo/geometry/geometry.h"
#include "geo/geometry/position.h"

namespace ovra::elevation {

// The service has no height for a point: it lies at sea or abroad.
inline constexpr Sentinel kNoElevationCoverage{"no Kartverket elevation coverage"};

struct Height {
  double Elevation = 0;  // metres above sea level

  bool operator==(const Height&) const = default;
};
RECORD(Height) = {
    FIELD(Elevation, "elevation"),
};

struct ClientOptions {
  // The service's point endpoint. Empty means the setting maps.elevation, read for each request.
  std::string base_url = {};
  // Null means a client of its own, with a limit of 15 seconds on each exchange.
  std::shared_ptr<http::InternetClient> http = {};
  // Times the pauses between attempts.
  const Clock* clock = &SystemClock();
};

// Asks the service directly, not through the caching proxy. A call blocks for as long as the
// network takes, so hold no lock across one. Nothing is logged. Threads may share a client, and
// copies share their connections.
class Client {
 public:
  explicit Client(ClientOptions options = {});

  // One height for each coordinate, which is exactly an x and a y in EPSG:25833; or an error and no
  // heights at all. They are asked for 50 at a time, and a busy service gets three attempts.
  Result<std::vector<Height>> ElevationFor25833(const Context& ctx,
                                                const geometry::PointList& coordinates) const;

  // The height at the centre of the geometry's bounds. An empty geometry is an error.
  Result<double> ElevationFor25833Geom(const geometry::Geometry& geom) const;

  // The altitude zone of that height: 1 below 150 m, then one more for every 100 m, up to 9.
  Result<int> HoydelagForGeom(const geometry::Geometry& geom) const;

  // The height at a WGS 84 position. A latitude or longitude of exactly 0 stands for "no position"
  // and gives 0.
  Result<double> ElevationForGeometry(double lat, double lon) const;

 private:
  Result<std::string> RequestUrl(const geometry::PointList& chunk) const;
  Result<std::string> FetchWithRetries(const Context& ctx, const std::string& url) const;
  Result<std::string> Fetch(const Context& ctx, const std::string& url) const;

  ClientOptions options_;
};

// The process-long client with default options, for a composition root to hand out.
const Client& DefaultClient();

}  // namespace ovra::elevation
