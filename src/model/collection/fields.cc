/*
 * Answers questions about field definitions from their names and types, and edits flags in lists
 * of them. The searches return pointers into the list they are given, so that list must outlive
 * them and stay unchanged meanwhile.
 */
#include "model/collection/fields.h"

#include "base/text/lists.h"
#include "model/collection/read_values.h"

namespace ovra::model {

bool IsSystemField(const pb::PBField& field) { return field.name().starts_with('_'); }

bool IsDateField(const pb::PBField& field) {
  // "Done_Boolean_Date" also ends with "_Date", so the second test is needed to keep it out.
  return field.type() == pb::PBField::FLOAT && field.name().ends_with("_Date") &&
         !field.name().ends_with("_Boolean_Date");
}

bool isMissingValue(const pb::PBField& field, const pb::PBValue* entry) {
  // Has to come first, since the lines below dereference `entry`. A 0 outside a date field counts
  // as an answer.
  if (!HoldsValue(entry)) return true;
  if (entry->has_stringval()) return entry->stringval().empty();
  return entry->has_doubleval() && entry->doubleval() == 0 && IsDateField(field);
}

std::string FieldTypeName(pb::PBField::Type type) {
  // A protobuf enum field can hold a number that this schema has no name for.
  return pb::PBField::Type_IsValid(type) ? pb::PBField::Type_Name(type) : std::to_string(type);
}

const pb::PBField* FieldNamed(const pb::PBFields& fields, std::string_view name) {
  for (const pb::PBField& field : fields.fields()) {
    if (field.name() == name) return &field;
  }
  return nullptr;
}

std::vector<const pb::PBField*> FieldsWithPrefix(const pb::PBFields& fields,
                                                 std::string_view prefix) {
  std::vector<const pb::PBField*> found;
  for (const pb::PBField& field : fields.fields()) {
    if (field.name().starts_with(prefix)) found.push_back(&field);
  }
  return found;
}

void SetEditingEnabled(pb::PBFields& fields, bool editable, const std::vector<std::string>& names) {
  for (pb::PBField& field : *fields.mutable_fields()) {
    // Names without a field are ignored, and unlisted fields keep their flag.
    if (text::ContainsString(names, field.name())) field.set_editable(editable);
  }
}

void SetFieldNullable(pb::PBFields& fields, bool nullable, const std::vector<std::string>& names) {
  for (pb::PBField& field : *fields.mutable_fields()) {
    if (text::ContainsString(names, field.name())) field.set_nullable(nullable);
  }
}

}  // namespace ovra::model
