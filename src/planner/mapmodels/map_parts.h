// What the planner's two maps share: filters written into layers, the property's boundaries and
// the organisation's map built for the planner. Private to this module. Any thread may call these.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geo/geometry/records.h"
#include "model/records/gbnr.h"
#include "planner/planner/state.h"
#include "schema/messages/messages.h"

namespace ovra::planner::mapparts {

// The value as an SQL string literal: in single quotes, a quote inside doubled.
std::string Literal(std::string_view value);

// Gives each feature layer whose collection indexes `field` the filter `field IN ('value')`, and
// also shows features visible to all where the collection indexes "_visibilityMode".
void SetDefinitionExpressions(const pb::ConfigSync& sync, std::string_view field,
                              std::string_view value, pb::PBMapViewModel& map);

pb::PBExtent ToPB(const geometry::Extent& extent);
bool HasArea(const std::optional<geometry::Extent>& extent);

// 200 m around the features whose indexed `field` has the value, the preferred collection's alone
// when it has any. A failure is logged and gives none.
std::optional<geometry::Extent> FeatureExtent(const PlannerState& state, std::string_view field,
                                              const std::string& value, std::string_view preferred);

struct Boundaries {
  std::optional<geometry::Extent> extent;
  std::vector<std::string> graphics;
};

// The property's boundaries through the caching proxy. A failure is answered, nothing is logged.
Result<Boundaries> PropertyBoundaries(const PlannerState& state, const model::GBNR& property);

// The organisation's map through the caching proxy and the local feature server.
Result<pb::PBMapViewModel> GenericModel(const PlannerState& state,
                                        const std::optional<geometry::Extent>& extent,
                                        std::map<std::string, std::string> new_feature_defaults);

// Warms the caching proxy for the organisation's layers.
void WarmCache(const PlannerState& state);

}  // namespace ovra::planner::mapparts
