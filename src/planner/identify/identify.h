// What lies where the user taps the planner's map: the map identify, whose answers reach the host
// as identify events, and the stand identify, which answers the forest stands at the point at
// once. The planner is the identify's source of local features and of the cadastre. Any thread
// may call these.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "map/identify/handler.h"
#include "map/identify/sources.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "planner/stand/stand.h"

namespace ovra::planner {

// Takes the stand layers out of `layers` (the organisation's stand collection, any "bestand",
// "SR16OQ" and "Aldersklasseriskog"), which identify answers by its own call, and starts the
// identify of the rest; answers its id, which its events carry. Unless `wait`, it runs in the
// background.
StringResult Identify(PlannerEnv& env, const PlannerStatePtr& state,
                      std::vector<std::string>& layers, double x, double y, double extent_size,
                      int64_t wkid, bool wait);

// The point in WKID 4326 or 25833; any other is "ugyldig WKID %v".
Result<std::unique_ptr<identify::IdentifyHandler>> identifyHandler(PlannerEnv& env,
                                                                   const PlannerStatePtr& state,
                                                                   std::vector<std::string> layers,
                                                                   double x, double y, int64_t wkid,
                                                                   double extent_size);

// The JSON list of the stands at the point, "[]" when there are none. Offline only the layers of
// local collections are asked.
ByteResult IdentifyStand(PlannerEnv& env, const PlannerStatePtr& state, double x, double y,
                         int64_t wkid, bool online);
Result<std::vector<stand::StandResult>> doIdentifyStand(PlannerEnv& env,
                                                        const PlannerStatePtr& state, double x,
                                                        double y, int64_t wkid, bool online);

// The property units at the point, as the cadastre query finds them.
Result<std::vector<pb::PBAgsIdentifyFeature>> IdentifyMatrikkelQuery(
    PlannerEnv& env, const PlannerStatePtr& state, std::string_view layer,
    const geometry::PointGeometry& point);

// The tile level of the scale in the EPSG:25833 scheme (its vector scheme if asked): the first
// level whose scale is not above it; 0 when none is.
int64_t LevelForScale(double scale, bool vector);

// The planner's collections as identify sees them. It holds the state it was made with; `env`
// must outlive it.
class PlannerLocalIdentifySource final : public identify::LocalIdentifySource {
 public:
  PlannerLocalIdentifySource(PlannerEnv& env, PlannerStatePtr state)
      : env_(env), state_(std::move(state)) {}

  std::string AliasForCollection(std::string_view collection) const override;
  Result<pb::PBEditConfig> EditConfig(
      std::string_view org_num, std::string_view collection,
      const featurelayer::FeatureAttributes& attributes) const override;
  Result<identify::FeaturesAtPoint> GetFeaturesForPoint(
      const geometry::PointGeometry& point, const std::optional<model::DBQueryWhere>& where,
      std::string_view collection, double map_width) const override;
  bool HasCollection(std::string_view collection) const override;

 private:
  PlannerEnv& env_;
  const PlannerStatePtr state_;
};

}  // namespace ovra::planner
