#include "devadav/plantstorage/delta_sign.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "devadav/texts/translate.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"

namespace ovra::plantstorage {
namespace {

constexpr std::string_view kDelta = "delta";
constexpr int32_t kMarkFieldId = 98764;  // No collection has a field with this id.

void Mark(pb::PBFeature& feature, std::string_view mark, std::string_view label) {
  for (pb::PBField& field : *feature.mutable_fields()->mutable_fields()) {
    if (field.name() == kDelta) field.set_alias(apptexts::translateSubstrings(label));
  }
  pb::PBValue& entry = *feature.mutable_values()->add_values();
  entry.set_fieldid(kMarkFieldId);
  entry.set_stringval(std::string(mark));
}

int64_t Magnitude(const pb::PBValue* entry) {
  if (!entry) return 0;
  // The lowest integer has no opposite.
  return std::abs(std::max(entry->intval(), -std::numeric_limits<int64_t>::max()));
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
  const int64_t plants = Magnitude(model::ValueForFieldID(values, delta->fieldid()));
  if (mark->stringval() == kDeltaTypeAdd) {
    RETURN_IF_ERROR(model::SetValueForAttrName(col, values, kDelta, -plants),
                    "failed to set delta add value for slimFeature");
  } else if (mark->stringval() == kDeltaTypeSubtract) {
    RETURN_IF_ERROR(model::SetValueForAttrName(col, values, kDelta, plants),
                    "failed to set delta add subtract for slimFeature");
  }
  return {};
}

}  // namespace ovra::plantstorage
