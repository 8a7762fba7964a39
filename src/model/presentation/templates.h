// New features from the templates of a layer's feature types.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// NewFeature() with the values of the first template of that name, or of the very first for an
// empty name. Without such a template the feature stays blank. No set-value rules run. It fails
// when the template sets an attribute that the collection lacks. The feature keeps its own global
// id, whatever the template gives it.
Result<pb::PBSlimFeature> NewFeatureWithTemplateName(const Collection& col,
                                                     std::string_view template_name,
                                                     std::string_view global_id = {});

}  // namespace ovra::model
