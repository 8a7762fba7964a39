// The messages that describe a collection to the host.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "model/featurelayer/layer_info.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// A list without features: fields, sections and names. What the layer document would give is left
// out when it does not parse.
pb::PBFeatures NewPbFeatures(const Collection& col, std::string_view language);

// What the user may do with a feature made from a template. None, like no function, says nothing.
using TemplateEditConfig = std::function<std::optional<pb::PBEditConfig>(
    const std::string& collection_name, const featurelayer::FeatureLayerInfoTemplate&)>;

// Fields, alias, templates and sections. Fails without a name or a global-id field, but not for a
// layer document that does not parse.
Result<pb::PBCollection> PBCol(const Collection& col, std::string_view language,
                               const TemplateEditConfig& edit_config);

// The map's "add feature" choices: the renderer's values that some template gives, or all of them
// for a layer without feature types.
Result<pb::PBMapAddFeatureCollection> PBMapAddFeatureCollection(const Collection& col);

}  // namespace ovra::model
