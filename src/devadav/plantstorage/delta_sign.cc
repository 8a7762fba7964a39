/*
 * Carries the choice of form as an extra entry among the feature's values, and turns it into the
 * sign of "delta" before the feature is stored. The setters append the entry under an id of its
 * own, and setDeltaSignsBeforeSaving looks it up by that same id, so both sides must use the one
 * constant. The typed sign is dropped and only the size is kept, so a second run gives the same
 * result: 5 added becomes -5, and -5 again becomes -5.
 */
#include "devadav/plantstorage/delta_sign.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "base/value/number.h"
#include "devadav/texts/translate.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"

namespace ovra::plantstorage {
namespace {

constexpr std::string_view kDelta = "delta";
constexpr int32_t kMarkFieldId = 98764;  // No collection has a field with this id.

// Only the label needs the "delta" field; the mark is added even if the feature has no such field.
void Mark(pb::PBFeature& feature, std::string_view mark, std::string_view label) {
  for (pb::PBField& field : *feature.mutable_fields()->mutable_fields()) {
    if (field.name() == kDelta) field.set_alias(apptexts::translateSubstrings(label));
  }
  pb::PBValue& entry = *feature.mutable_values()->add_values();
  entry.set_fieldid(kMarkFieldId);
  entry.set_stringval(std::string(mark));
}

// The number as the form sent it: an integer, its text, or a double. A text that is no integer
// fails, so that the count is not stored as none.
Result<int64_t> Magnitude(const model::Collection& col, const pb::PBValues& values,
                          int32_t field_id) {
  // The double is looked for first, and the other forms are left to the collection's own reader. A
  // missing value counts as 0. The lowest 64-bit integer is raised by one before its sign is
  // dropped, as std::abs could not represent the result otherwise.
  int64_t number = 0;
  if (const pb::PBValue* entry = model::ValueForFieldID(values, field_id);
      entry != nullptr && entry->has_doubleval()) {
    number = RoundToInt64(entry->doubleval());
  } else {
    ASSIGN_OR_RETURN(const std::optional<int64_t> read,
                     model::IntValueForAttrName(col, values, kDelta));
    number = read.value_or(0);
  }
  // The lowest integer has no opposite.
  return std::abs(std::max(number, -std::numeric_limits<int64_t>::max()));
}

}  // namespace

void setDeltaFieldToAdding(pb::PBFeature& feature) { Mark(feature, kDeltaTypeAdd, "TR(Legg til)"); }

void setDeltaFieldToSubtracting(pb::PBFeature& feature) {
  Mark(feature, kDeltaTypeSubtract, "TR(Ta ut)");
}

Status setDeltaSignsBeforeSaving(const model::Collection& col, pb::PBSlimFeature& feature) {
  const pb::PBField* delta = col.FieldForName(kDelta);
  const pb::PBValue* mark = model::ValueForFieldID(feature.values(), kMarkFieldId);
  if (!delta || !mark) return {};

  pb::PBValues& values = *feature.mutable_values();
  // A mark with any other text falls through both branches and leaves the value as typed.
  if (mark->stringval() == kDeltaTypeAdd) {
    ASSIGN_OR_RETURN(const int64_t plants, Magnitude(col, values, delta->fieldid()),
                     "failed to set delta add value for slimFeature");
    RETURN_IF_ERROR(model::SetValueForAttrName(col, values, kDelta, -plants),
                    "failed to set delta add value for slimFeature");
  } else if (mark->stringval() == kDeltaTypeSubtract) {
    // Typing -3 on the form for taking out stores 3, the same as typing 3.
    ASSIGN_OR_RETURN(const int64_t plants, Magnitude(col, values, delta->fieldid()),
                     "failed to set delta add subtract for slimFeature");
    RETURN_IF_ERROR(model::SetValueForAttrName(col, values, kDelta, plants),
                    "failed to set delta add subtract for slimFeature");
  }
  return {};
}

}  // namespace ovra::plantstorage
