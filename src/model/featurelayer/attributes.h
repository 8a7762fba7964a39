// A feature's attributes by name, as ArcGIS JSON and feature templates carry them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/value/value.h"

namespace ovra::featurelayer {

using FeatureAttributes = ValueMap;

// "area: 12.5, name: Lia": the attributes that are neither null nor empty, sorted, on one line.
std::string Description(const FeatureAttributes& attributes);

// The attribute "objectid" in any letter case, which must be a number.
Result<int64_t> ObjectID(const FeatureAttributes& attributes);

// Lenient readers. A number is converted (toward zero), a text is read as far as it is a number
// ("42 stk" is 42), and anything else is 0.
int64_t GetIntValue(const FeatureAttributes& attributes, std::string_view name);
double GetDoubleValue(const FeatureAttributes& attributes, std::string_view name);

// The printed form; "" for an attribute that is absent or null.
std::string GetStringValue(const FeatureAttributes& attributes, std::string_view name);

// The attribute, or a null value when there is none.
const Value& GetValue(const FeatureAttributes& attributes, std::string_view name);

}  // namespace ovra::featurelayer
