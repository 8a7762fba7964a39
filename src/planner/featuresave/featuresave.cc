#include "planner/featuresave/featuresave.h"

namespace ovra::planner {

ByteResult SavePBSlimFeature_PBSlimFeature(PlannerEnv&, const PlannerStatePtr&, const std::string&,
                                           const std::string&) {
  return {.Failure = "not available: SavePBSlimFeature_PBSlimFeature"};
}

Status DeleteFeature(PlannerEnv&, const PlannerStatePtr&, const std::string&, const std::string&) {
  return Errorf("not available: DeleteFeature");
}

}  // namespace ovra::planner
