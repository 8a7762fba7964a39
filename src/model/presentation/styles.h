// Which style and map symbol a feature gets.
//
// A collection's styling attribute is the field that its `Styles` name. Each style pairs a style
// id, which is stored with the geometry, with a value of that attribute.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "base/value/value.h"
#include "model/collection/collection.h"
#include "model/featurelayer/attributes.h"
#include "model/featurelayer/layer_info.h"
#include "schema/messages/messages.h"

namespace ovra::model {

inline constexpr int32_t kNoStyle = -1;

// The attribute's name (none without any style) and type (none without `Styles`). It is an error
// when no field has its id.
Result<std::optional<std::string>> StylingAttributeKey(const Collection& col);
Result<std::optional<pb::PBField::Type>> StylingAttributeType(const Collection& col);

// The id of the first style that the values select, or kNoStyle. Texts are compared trimmed.
int32_t StyleFromAttributes(const pb::PBValues& values, const Collection& col);

// The way back: the styling attribute with the value that selects the style.
struct StyleAttribute {
  std::string name;
  Value value;
};
Result<StyleAttribute> AttributeKeyValueForStyleId(const Collection& col, int32_t style_id);

// The styling attribute's value as text; none when it is missing or empty.
Result<std::optional<std::string>> Style(const Collection& col,
                                         const featurelayer::FeatureAttributes& attributes);

// The JSON of the renderer's symbol for that value; "" when there is none.
std::string EsriSymbolJsonString(const Collection& col,
                                 const featurelayer::FeatureAttributes& attributes);
// The same for stored values. A number is matched by what it is worth, where an attribute map
// holds it as text rounded to a whole number.
std::string EsriSymbolJsonString(const Collection& col, const pb::PBValues& values);

Result<std::string> RendererJson(const Collection& col);

// A copy of the layer document with only the global-id, styling and object-id fields.
Result<featurelayer::FeatureLayerInfo> StrippedInfo(const Collection& col);

}  // namespace ovra::model
