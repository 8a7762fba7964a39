// Identify: what lies on the map at one point, over local collections, the cadastre, and WMS,
// ArcGIS and vector services.
//
//   IdentifyHandler handler(layer_names, point, map_width, {.map = ..., .services = ...});
//   handler.Do(/*wait=*/false, crypto::NewUuid());
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "geo/agsidentify/response.h"
#include "map/identify/local.h"
#include "map/identify/request.h"
#include "map/identify/sources.h"

namespace ovra::identify {

// Set it up on one thread. Threads may then share it, and it need not outlive a run.
class IdentifyHandler {
 public:
  // The point is in EPSG:25833, and `map_width` is the width of the user's map in metres. Layers
  // whose names end in "styleOverride" are passed over.
  IdentifyHandler(std::vector<std::string> layer_names, const geometry::PointGeometry& point,
                  double map_width, IdentifySources sources);

  // Gives local features their buttons.
  void SetOverviewMapButtonProvider(IdentifyOverviewMapButtonProvider provider);

  // Lets each local layer answer only what its definition expression shows.
  void AddWhereFilters(const google::protobuf::RepeatedPtrField<pb::PBMapViewModelLayer>& layers);

  // Adds a ready answer, which is reported and counted with the others.
  void IncludeCallback(pb::PBIdentifyCallback answer);

  // Asks all layers side by side and answers `session_id`: at once, or with `wait` when all have
  // reported. Each layer that can be asked reports exactly once, be it a failure or nothing found.
  // Every report has the session id and the number still to come, so one has the countdown 0, even
  // when there is nothing to ask.
  std::string Do(bool wait, std::string session_id) const;

  // Single look-ups, which report nothing.

  // Only polygons keep their geometry.
  Result<agsidentify::AgsIdentifyResponse> PerformFeatureDatabaseIdentify(
      std::string_view collection) const;

  // Every attribute is a text that is not empty.
  Result<agsidentify::AgsIdentifyResponse> PerformSingleOvraGisVectorLayerIdentify(
      std::string_view layer_name) const;

  const geometry::PointGeometry& Point() const { return screen_.point; }

 private:
  class Run;

  std::vector<std::string> layer_names_;
  Screen screen_;
  IdentifySources sources_;
  LocalOptions local_options_;
  std::vector<pb::PBIdentifyCallback> initial_results_;
};

}  // namespace ovra::identify
