// Typed writing of one feature's attribute values.
//
// A value is stored in the form that its field's type asks for, or refused:
//
//   STRING       a text; numbers in their general text form; anything else too, with a warning
//   INT          an integer; a double, rounded; yes/no as 1 or 0; a decimal text ("" is 0)
//   FLOAT        a double or an integer; a text with "." or "," for the point ("" is 0)
//   BLOB         bytes
//   TABLE        a PBValueTable, or its map form or JSON text (see attribute_map.h)
//   STRING_LIST  a PBStringList or a list of texts
//
// Null clears the value and keeps the entry. A PBValue gives its value unchanged, whatever the
// field's type. After each write, accepted or refused, the set-value rules of all fields run.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "base/error/error.h"
#include "base/value/value.h"
#include "model/collection/collection.h"
#include "model/featurelayer/attributes.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// Converts from texts, numbers, yes/no and whatever else a Value does; Value() is null.
using InputValue = std::variant<Value, pb::PBValue, pb::PBValueTable, pb::PBStringList>;

// What the entry holds, in the form that is converted to the type of the field it is written to.
InputValue ConvertibleValue(const pb::PBValue& entry);

// Appends an entry when the feature has none for the field.
Status SetValueForAttrId(const Collection& col, pb::PBValues& values, int32_t field_id,
                         InputValue value);

// A name that no field has is a NoOpError; an empty name is logged and succeeds. Neither runs any
// rules. The Fold form ignores letter case.
Status SetValueForAttrName(const Collection& col, pb::PBValues& values, std::string_view name,
                           InputValue value);
Status SetValueForAttrNameFold(const Collection& col, pb::PBValues& values, std::string_view name,
                               InputValue value);

// Sets each attribute that is not null and that the collection has, and logs those it cannot set.
// SetKeyValues then fails with their errors; what could be set stays set.
Status SetKeyValues(const Collection& col, pb::PBValues& values,
                    const featurelayer::FeatureAttributes& attributes);
void SetKeyValuesNoErr(const Collection& col, pb::PBValues& values,
                       const featurelayer::FeatureAttributes& attributes);

}  // namespace ovra::model
