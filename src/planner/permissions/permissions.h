// What the user may do with a feature opened from the map: edit its attributes or geometry,
// delete it, save it without its required fields. The planner's own form collections are always
// editable forms without geometry; other features may be changed by their author only, who is
// known by the client id in `_createdBy`; plant-sale features never get a geometry.
//
// Threads may call at once.
#pragma once

#include <optional>
#include <string_view>

#include "base/error/error.h"
#include "model/featurelayer/attributes.h"
#include "model/presentation/descriptions.h"
#include "planner/planner/env.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

// Empty attributes are a feature not yet stored. The only error is a missing organisation
// number (neither given nor in the state) or collection, for a collection that is no form.
Result<pb::PBEditConfig> EditConfig(PlannerEnv& env, const PlannerStatePtr& state,
                                    std::string_view org_num, std::string_view collection,
                                    const featurelayer::FeatureAttributes& attributes);

// EditConfig for each template of a collection description. A failure is logged and answered as
// `on_failure`. Use it within the call that is given `env`.
model::TemplateEditConfig TemplateEditConfigs(PlannerEnv& env, const PlannerStatePtr& state,
                                              std::optional<pb::PBEditConfig> on_failure);

// Whether the creator's client id is this installation's, or one made by a user whose trade-system
// credential is stored here: the id is the user name, or begins with it and "_" (the form of every
// client id), without regard to case. An empty creator or user name matches nothing.
bool isAuthor(PlannerEnv& env, const PlannerStatePtr& state, std::string_view creator);

}  // namespace ovra::planner
