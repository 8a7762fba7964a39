// Finds the features of one local collection at a point of the map.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "geo/geometry/records.h"
#include "model/agsfeature/feature.h"
#include "model/stored/feature_database.h"

namespace ovra::identify {

struct StyledFeature {
  model::Feature Feature;
  std::optional<std::string> EsriSymbol;  // ArcGIS symbol JSON.
};

struct FeaturesAtPoint {
  std::vector<StyledFeature> features;  // With all attributes, and with area and length.
  std::string display_field;            // The attribute that titles a feature; may be empty.
};

// A polygon must hold the point. Other geometries must come within a tenth of `tolerance`, for
// which identify gives the width of the map. Any thread may call this.
Result<FeaturesAtPoint> GetFeaturesForPoint(const model::DbProvider& databases,
                                            const geometry::PointGeometry& point,
                                            const std::optional<model::DBQueryWhere>& where,
                                            std::string_view collection, double tolerance);

}  // namespace ovra::identify
