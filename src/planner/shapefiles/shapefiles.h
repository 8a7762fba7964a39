// Zipped shapefiles to and from the desktop GIS tools, through the GDAL conversion service: the
// features of an order (by head id) or of a parent feature (by global id) go out as one shapefile
// per collection, and a shapefile comes back as ArcGIS features. Coordinates are EPSG:25833 both
// ways; nothing is stored. Each call makes its own client; any thread may call these.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "schema/messages/messages.h"
#include "services/gdalclient/client.h"
#include "sync/features/indexed.h"

namespace ovra::planner {

inline constexpr int64_t kShapefileEpsg = 25833;

// One entry per collection with matching features, in the order of the collection databases.
Result<pb::PBShapefiles> GetShapefiles(PlannerEnv& env, const PlannerStatePtr& state,
                                       const std::string& id, bool by_parent);
// The same, encoded, or "Klarte ikke hente shapefile. ERROR".
ByteResult GetShapefiles_PBShapefiles(PlannerEnv& env, const PlannerStatePtr& state,
                                      const std::string& id, bool by_parent);

Result<gdalclient::FeatureCollection> convertShapeFilesToFeatures(PlannerEnv& env,
                                                                  const PlannerStatePtr& state,
                                                                  const std::string& zip);
// The JSON of the features, or "Klarte ikke konvertere shapefile til features. ERROR".
ByteResult ConvertShapeFilesToFeatures(PlannerEnv& env, const PlannerStatePtr& state,
                                       const std::string& zip);

// A client of the service at `base_url`, or of the setting planner.gdalServer when that is absent
// or empty, once the service has answered its health check.
Result<std::shared_ptr<gdalclient::Converter>> createConverter(
    const std::optional<std::string>& base_url);

Result<pb::PBShapefiles> processFeatures(gdalclient::Converter& converter,
                                         const syncfeatures::CollectionResults& results);

}  // namespace ovra::planner
