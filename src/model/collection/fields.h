// What a field's name says about it, and small operations on lists of field definitions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "schema/messages/messages.h"

namespace ovra::model {

// Kept by the system and never shown in a form: the name begins with "_".
bool IsSystemField(const pb::PBField& field);

// A FLOAT field named "..._Date", which holds seconds since 1970 and 0 for no date. A
// "..._Boolean_Date" is not one: that is a tick box which remembers when it was ticked.
bool IsDateField(const pb::PBField& field);

// Whether `entry` (null for none) leaves a required field unanswered: it holds no value, an empty
// text, or 0 in a date field.
bool isMissingValue(const pb::PBField& field, const pb::PBValue* entry);

// "STRING", "INT" and so on, for messages; the number of a type that has no name.
std::string FieldTypeName(pb::PBField::Type type);

// The first field with exactly that name, or null.
const pb::PBField* FieldNamed(const pb::PBFields& fields, std::string_view name);

std::vector<const pb::PBField*> FieldsWithPrefix(const pb::PBFields& fields,
                                                 std::string_view prefix);

// Set the flag of every field that has one of the names.
void SetEditingEnabled(pb::PBFields& fields, bool editable, const std::vector<std::string>& names);
void SetFieldNullable(pb::PBFields& fields, bool nullable, const std::vector<std::string>& names);

}  // namespace ovra::model
