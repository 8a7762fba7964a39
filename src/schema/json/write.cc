/*
 * Writes a message as a JSON object by asking its descriptor for the fields and reflection for
 * their values. MarshalJSON decides which fields appear and passes each to WriteMap, WriteList or
 * WriteValue; a nested message returns from WriteValue to MarshalJSON, where the same choice is
 * made for its own type. The dump functions take this route too, but wrap the message in Redacted
 * first, so that what they write comes from a copy without secrets.
 */
#include <google/protobuf/descriptor.h>

#include <map>
#include <optional>

#include "schema/json/message_json.h"
#include "schema/messages/messages.h"
#include "schema/wire/log_text.h"

namespace ovra {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Reflection;
using wire::Message;

// A written configuration must keep a receiver that is blank and a default that is false.
bool IsWrittenWhole(const Descriptor* type) {
  // Compares descriptors by address, which works because a generated type has a single one. The
  // answer covers the type's own fields, not those of messages inside it.
  return type == pb::MailReceiver::descriptor() ||
         type == pb::ConfigUserAppSettingDefaultValue::descriptor();
}

bool IsEmpty(const Message& message, const FieldDescriptor* field) {
  const Reflection& reflection = *message.GetReflection();
  // Reflection does not allow HasField on a repeated field, so lists and maps go by size. For a
  // singular field HasField covers both rules: with presence it tells whether the field is set,
  // even to 0, and without presence whether it differs from the default.
  return field->is_repeated() ? reflection.FieldSize(message, field) == 0
                              : !reflection.HasField(message, field);
}

// Writes a singular field, or with an index one element of a repeated field.
void WriteValue(JsonWriter& writer, const Message& message, const FieldDescriptor* field,
                std::optional<int> index = std::nullopt) {
  const Reflection& reflection = *message.GetReflection();
  // Tests whether there is an index, not its value, so element 0 is read as an element too.
  const auto get = [&](auto singular, auto repeated) -> decltype(auto) {
    return index ? (reflection.*repeated)(message, field, *index)
                 : (reflection.*singular)(message, field);
  };
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_BOOL:
      return writer.Bool(get(&Reflection::GetBool, &Reflection::GetRepeatedBool));
    case FieldDescriptor::CPPTYPE_INT32:
      return writer.Int(get(&Reflection::GetInt32, &Reflection::GetRepeatedInt32));
    case FieldDescriptor::CPPTYPE_INT64:
      return writer.Int(get(&Reflection::GetInt64, &Reflection::GetRepeatedInt64));
    case FieldDescriptor::CPPTYPE_UINT32:
      return writer.Uint(get(&Reflection::GetUInt32, &Reflection::GetRepeatedUInt32));
    case FieldDescriptor::CPPTYPE_UINT64:
      return writer.Uint(get(&Reflection::GetUInt64, &Reflection::GetRepeatedUInt64));
    case FieldDescriptor::CPPTYPE_ENUM:
      return writer.Int(get(&Reflection::GetEnumValue, &Reflection::GetRepeatedEnumValue));
    case FieldDescriptor::CPPTYPE_FLOAT:
      // Kept apart from double: widened, the float 0.1 would be written as 0.10000000149011612.
      return writer.Float(get(&Reflection::GetFloat, &Reflection::GetRepeatedFloat));
    case FieldDescriptor::CPPTYPE_DOUBLE:
      return writer.Double(get(&Reflection::GetDouble, &Reflection::GetRepeatedDouble));
    case FieldDescriptor::CPPTYPE_STRING: {
      const std::string text = get(&Reflection::GetString, &Reflection::GetRepeatedString);
      return field->type() == FieldDescriptor::TYPE_BYTES ? writer.Base64(text) : writer.Text(text);
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      // For a field that is not set GetMessage returns the default instance, so a type written
      // whole can pass through here as well.
      return MarshalJSON(writer, index ? reflection.GetRepeatedMessage(message, field, *index)
                                       : reflection.GetMessage(message, field));
  }
}

void WriteList(JsonWriter& writer, const Message& message, const FieldDescriptor* field) {
  const int size = message.GetReflection()->FieldSize(message, field);
  writer.BeginList();
  // Elements are written even if they are 0 or empty; leaving one out would shift those after it.
  for (int i = 0; i < size; ++i) WriteValue(writer, message, field, i);
  writer.EndList();
}

// Reflection shows a map as a list of entries in no order. Every map of the schemas has text keys.
void WriteMap(JsonWriter& writer, const Message& message, const FieldDescriptor* field) {
  const Reflection& reflection = *message.GetReflection();
  const Descriptor& entry_type = *field->message_type();
  std::map<std::string, const Message*> entries;
  for (int i = 0; i < reflection.FieldSize(message, field); ++i) {
    const Message& entry = reflection.GetRepeatedMessage(message, field, i);
    // Sorts by key, and lets a later entry overwrite an earlier one with the same key, as the
    // reader relies on. The pointers lead into `message`, which must stay unchanged until the loop
    // below is done.
    entries[entry.GetReflection()->GetString(entry, entry_type.map_key())] = &entry;
  }

  writer.BeginObject();
  for (const auto& [key, entry] : entries) {
    writer.Key(key);
    WriteValue(writer, *entry, entry_type.map_value());
  }
  writer.EndObject();
}

// A message of any type, as something that base/value can write.
struct Redacted {
  explicit Redacted(const Message& message) : copy(wire::WithoutSecrets(message)) {}
  Redacted() = default;

  // Null in a default Redacted, which must be given a copy before it is written.
  std::shared_ptr<const Message> copy;
};

void MarshalJSON(JsonWriter& writer, const Redacted& redacted) {
  // Qualified to name the overload for messages in ovra, not this one for Redacted.
  ovra::MarshalJSON(writer, *redacted.copy);
}

}  // namespace

void MarshalJSON(JsonWriter& writer, const Message& message) {
  const Descriptor* type = message.GetDescriptor();
  const bool whole = IsWrittenWhole(type);
  writer.BeginObject();
  // The index follows the order of declaration in the schema, not the field numbers.
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    if (!whole && IsEmpty(message, field)) continue;
    writer.Key(field->name());
    if (field->is_map()) {
      WriteMap(writer, message, field);
    } else if (field->is_repeated()) {
      WriteList(writer, message, field);
    } else {
      WriteValue(writer, message, field);
    }
  }
  writer.EndObject();
}

void JSONDump(const Message& message, std::string_view label) {
  // The wrapper also selects the overload: Redacted is not a Message, so this reaches the general
  // JSONDump of base/value. Passing `message` itself would call this function again without end.
  // The two functions below depend on the same thing.
  JSONDump(Redacted(message), label);
}

void JSONDumpWarn(const Message& message, std::string_view label) {
  JSONDumpWarn(Redacted(message), label);
}

std::string DebugStruct(const Message& message) { return DebugStruct(Redacted(message)); }

}  // namespace ovra
