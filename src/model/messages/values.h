// Single attribute values: their text and number, and changing one in place.
//
// These need no collection, convert nothing to a field's type and run no set-value rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "model/collection/read_values.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// Texts and bytes as they are, numbers in their general form. A table or list is logged and empty.
std::string PrettyPrint(const pb::PBValue& entry);

// A text may have "," for its point, and is 0 when it is no number. A table, a list and no value
// are 0 with a warning.
double FloatValue(const pb::PBValue& entry);

// The field's first entry, or null. See also ValueForFieldID().
const pb::PBValue* ValueForField(const pb::PBValues& values, const pb::PBField& field);

// Each needs an entry that already holds a value of its kind, and changes nothing when it fails.
Status SetStringValue(pb::PBValues& values, int32_t field_id, std::string text);
Result<int64_t> Increment(pb::PBValues& values, int32_t field_id);
Result<int64_t> AddInt(pb::PBValues& values, int32_t field_id, int64_t amount);
Status AddFloat(pb::PBValues& values, int32_t field_id, double amount);

// The id of every entry that repeats an earlier one's, in order.
std::vector<int32_t> FieldIdDuplicates(const pb::PBValues& values);

// Whether two messages encode to the same bytes. Null equals only null, and a message that cannot
// be encoded equals nothing.
bool ProtoEquals(const google::protobuf::Message* a, const google::protobuf::Message* b);
inline bool ProtoEquals(const google::protobuf::Message& a, const google::protobuf::Message& b) {
  return ProtoEquals(&a, &b);
}

}  // namespace ovra::model
