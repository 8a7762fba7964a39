// Distances on the WGS 84 ellipsoid.
#pragma once

#include "base/error/error.h"

namespace ovra::gps {

// In metres, between two positions in degrees, by Vincenty's inverse formula. It fails for
// positions that are nearly opposite on the globe, where the iteration does not converge.
Result<double> GeodesicDistance(double lat1, double lng1, double lat2, double lng2);

}  // namespace ovra::gps
