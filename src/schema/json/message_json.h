// The plain JSON form of messages, in which configuration documents and stored lists are written.
//
// With this header a message goes wherever base/value takes a record, and may be a member of one. A
// repeated field of messages can be written too; to read a list, use a std::vector.
//
//   ASSIGN_OR_RETURN(auto config, ParseJson<pb::Config>(document));
//   ASSIGN_OR_RETURN(std::string orders, ToJson(config.purchaseorderpresets().defaultorders()));
//   ASSIGN_OR_RETURN(ValueMap data, StructToMap(company));
//   JSONDump(request, "GetTable");
//
// This is not the canonical mapping of Protocol Buffers. Keys are the field names as declared, and
// never a json_name. Enums and 64-bit integers are numbers, bytes are base64, a member of a oneof
// is a field like any other, and no well-known type is special.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/value/json.h"
#include "base/value/json_util.h"
#include "schema/wire/wire.h"

namespace ovra {

// Writes the fields in declared order, and map keys sorted. A field is left out when it is empty, 0
// or false, unless it has presence and is set. MailReceiver and ConfigUserAppSettingDefaultValue
// are written whole.
void MarshalJSON(JsonWriter& writer, const wire::Message& message);

// Reads into what the message already holds.
//
//  - A key fills the field of exactly that name, else one that differs only in case. Unknown keys
//    are skipped.
//  - An integer or an enum takes only a number in its range, without quotes, fraction or exponent.
//    An enum keeps a number that it has no name for.
//  - Messages and maps are merged into; lists are replaced.
//  - Null clears a list, a map and a field with presence, and leaves other fields as they are. In a
//    list or as a map's value it is the default of its type.
//  - Reading stops at the first value of the wrong kind, and the error names its path:
//    "sync.collections[2].batchSize: cannot read the number -1 as uint32".
Status UnmarshalJSON(const JsonNode& node, wire::Message& message);

template <std::derived_from<wire::Message> M>
void MarshalJSON(JsonWriter& writer, const google::protobuf::RepeatedPtrField<M>& messages) {
  writer.BeginList();
  for (const M& message : messages) MarshalJSON(writer, message);
  writer.EndList();
}

// As in json_util.h, but without the message's secrets (see schema/wire/log_text.h). Given a
// message, these overloads win.
void JSONDump(const wire::Message& message, std::string_view label);
void JSONDumpWarn(const wire::Message& message, std::string_view label);
std::string DebugStruct(const wire::Message& message);

}  // namespace ovra
