// Showing a plain attribute map by the layer document alone: which fields, and with what text.
//
// This evaluator answers visibility only, reads only the older form of a comparison and has no
// "valid" operator. Features of a Collection have the full engine in model/logic.
#pragma once

#include <string>
#include <string_view>

#include "model/featurelayer/attributes.h"
#include "model/featurelayer/field_logic.h"
#include "model/featurelayer/layer_info.h"

namespace ovra::featurelayer {

// A blob is hidden. Any other field follows its "visibleIf", and without one is visible unless its
// name ends with "_". An attribute that is no field of the document is visible.
bool IsFieldVisible(const FeatureLayerInfo& info, std::string_view field_name,
                    const FeatureAttributes& attributes);

// Decided by the first of a non-empty "allOf", a non-empty "anyOf" and "field"; true without any.
bool EvaluatesCondition(const FeatureAttributes& attributes, const FieldCondition& condition);

// The attribute is read as the constant's kind. An unknown operator is false.
bool EvaluatesFieldLogic(const FeatureAttributes& attributes, const FieldLogicValue& comparison);

// The attribute as display text: "_Boolean" numbers as "Ja" and "Nei" ("Yes" and "No" for the
// language "en"), "_Date" doubles as local date and time, other doubles with two decimals.
std::string FormatFieldValue(const FeatureLayerInfo& info, const FeatureAttributes& attributes,
                             std::string_view name, std::string_view language);

}  // namespace ovra::featurelayer
