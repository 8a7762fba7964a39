/*
 * Derives the map extent around a clicked point and writes a request as log text.
 */
#include "map/identify/request.h"

#include <utility>

#include "base/format/format.h"
#include "base/http/redact.h"

namespace ovra::identify {

// A square with the point at its centre: X 260050 and width 100 give 260000 to 260100.
Screen::Screen(const geometry::PointGeometry& centre, double map_width)
    : point(centre),
      extent{.Xmax = centre.X + map_width / 2,
             .Xmin = centre.X - map_width / 2,
             .Ymax = centre.Y + map_width / 2,
             .Ymin = centre.Y - map_width / 2,
             .SpatialReference = centre.SpatialReference} {}

std::string IdentifyRequest::String() const {
  // Indexed by Kind's value, so the order must follow the enum.
  static constexpr const char* kKindNames[] = {"LOCAL", "MATRIKKEL", "WMS", "AGS"};
  return Sprintf("%v, req: %v, type: %v", layer_name, http::RedactSensitiveURL(url),
                 kKindNames[std::to_underlying(kind)]);
}

}  // namespace ovra::identify
