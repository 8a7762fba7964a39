// Orders and filters a list of a collection's features in place.
#pragma once

#include <string_view>

#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// Newest first; features without a creation date come last.
void SortFeaturesByCreatedDate(const Collection& col, pb::PBFeatures& features);

// Keeps the features whose attribute, read as text, is exactly `text`.
void FilterFeatures(const Collection& col, pb::PBFeatures& features, std::string_view name,
                    std::string_view text);

}  // namespace ovra::model
