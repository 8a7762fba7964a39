// Operations on the messages that carry one feature or a list of features with their fields.
//
// Pointers point into the message given, and are null when nothing matches.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/oqtime/time.h"
#include "base/value/ref.h"
#include "base/value/value.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::model {

using PBSlimFeatures = std::vector<pb::PBSlimFeature>;

const pb::PBField* FieldNamed(const pb::PBFeature& feature, std::string_view name);
const pb::PBValue* ValueForFieldID(const pb::PBFeature& feature, int32_t field_id);
const pb::PBValue* ValueForFieldID(const pb::PBSlimFeature& feature, int32_t field_id);
const pb::PBValue* ValueForField(const pb::PBSlimFeature& feature, int32_t field_id);

// PrettyPrint() of the attribute; "" when the feature lacks the field or its entry.
std::string StringForFieldNamed(const pb::PBFeature& feature, std::string_view name);

// Stores the value as it is given (see SetValue in attribute_map.h), in a new entry if need be.
Status SetValue(pb::PBFeature& feature, const Value& value, std::string_view name);
Status SetValue(pb::PBFeature& feature, Time time, std::string_view name);

Status SetEditingForField(pb::PBFeature& feature, std::string_view name, bool editable);
Status SetAliasForField(pb::PBFeature& feature, std::string_view name, std::string alias);

// Each named field that the feature has, with its entry if there is one, in the order of `names`.
std::vector<pb::PBEditField> EditFieldsFor(const pb::PBFeature& feature,
                                           const std::vector<std::string>& names);

// A copy of the geometry and the values alone.
pb::PBSlimFeature Slim(const pb::PBFeature& feature);
// What an edit saves: for each field the edited value if the field is on show, else the feature's.
pb::PBSlimFeature Slim(const pb::PBEditFeature& edit);

// Fills the integer, yes/no and text members of a record from the attributes that their JSON keys
// name. Optional members are passed over, and so are attributes without a value. Any other member,
// and an attribute that the collection lacks, ends it with an error.
Status FillObject(const pb::PBSlimFeature& feature, Ref record, const Collection& col);

// Keeps, in order, the features for which `keep` answers true.
void KeepFeatures(pb::PBFeatures& features,
                  const std::function<bool(const pb::PBSlimFeature&)>& keep);

// Keeps the features whose ReportValue() of the field is exactly `text`.
Status FilterByStrAttributeValue(pb::PBFeatures& features, std::string_view name,
                                 std::string_view text);

const pb::PBSlimFeature* ByGlobalID(const pb::PBFeatures& features, std::string_view global_id);

// Over the features' entries of the field that hold that kind of number; of a field that a feature
// holds twice, its first entry. Each starts from 0, the maximum too.
int64_t SumIntForAttrName(const pb::PBFeatures& features, std::string_view name);
int64_t MaxIntForAttrName(const pb::PBFeatures& features, std::string_view name);
double SumFloatForAttrName(const pb::PBFeatures& features, std::string_view name);

// The first non-empty text in the fields whose names begin with `prefix`, searched field by field.
const pb::PBValue* FirstNonEmptyFieldWithStringValue(const pb::PBFeatures& features,
                                                     std::string_view prefix);

}  // namespace ovra::model
