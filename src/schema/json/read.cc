/*
 * Fills a message from parsed JSON by walking the document and the message's descriptor together,
 * so that no message type needs code of its own. ReadMessage finds the field for each key and
 * passes the value to ReadField, which settles null and picks ReadMap, ReadList or ReadValue; a
 * nested message leads from there back to ReadMessage, and other values end in StoreScalar. A Path
 * is handed down alongside to name the place of an error. The first error ends the walk, and what
 * was stored before it stays in the message.
 */
#include <google/protobuf/descriptor.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/text/encoding.h"
#include "base/text/unicode.h"
#include "schema/json/message_json.h"

namespace ovra {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Reflection;
using wire::Message;

// Tries exact names over all fields before it ignores case. In a single pass, a field `URL`
// declared first would take the key "url" from a field of just that name. Null means that no field
// fits.
const FieldDescriptor* FieldForKey(const Descriptor& type, std::string_view key) {
  for (int i = 0; i < type.field_count(); ++i) {
    if (type.field(i)->name() == key) return type.field(i);
  }
  for (int i = 0; i < type.field_count(); ++i) {
    if (text::EqualFold(type.field(i)->name(), key)) return type.field(i);
  }
  return nullptr;
}

template <class Narrow, class Wide>
std::optional<Narrow> IfInRange(std::optional<Wide> number) {
  // The check comes before the cast, which would wrap: 4294967296 would turn into 0 as a uint32.
  // std::in_range compares by value even between signed and unsigned types.
  if (!number || !std::in_range<Narrow>(*number)) return std::nullopt;
  return static_cast<Narrow>(*number);
}

std::optional<float> FloatOf(const JsonNode& node) {
  const std::optional<double> number = node.Double();
  // Rounding to the nearest float is accepted, overflow is not: 1e39 is finite as a double but
  // infinite after the cast, and is refused.
  if (!number || std::isinf(static_cast<float>(*number))) return std::nullopt;
  return static_cast<float>(*number);
}

std::optional<std::string> StringOf(const JsonNode& node, const FieldDescriptor& field) {
  const std::optional<std::string_view> text = node.Text();
  if (!text) return std::nullopt;
  if (field.type() != FieldDescriptor::TYPE_BYTES) return std::string(*text);
  // Text that is not base64 gives the same empty result as a node that is not text, and both are
  // reported as a mismatch.
  auto bytes = text::Base64Decode(*text);
  if (!bytes) return std::nullopt;
  return *std::move(bytes);
}

// Sets a singular field or appends to a repeated one, with null as the default of the type. False
// when the node does not suit the field.
bool StoreScalar(const JsonNode& node, Message& message, const FieldDescriptor* field) {
  const Reflection& reflection = *message.GetReflection();
  const auto store = [&](auto value, auto set, auto add) {
    // Makes null the zero value of the type: false, 0 or empty text. This must precede the check
    // for an empty value. ReadField deals with null for singular fields, so it arrives here from
    // lists and map values.
    if (node.IsNull()) value.emplace();
    if (!value) return false;
    (reflection.*(field->is_repeated() ? add : set))(&message, field, *std::move(value));
    return true;
  };
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_BOOL:
      return store(node.Bool(), &Reflection::SetBool, &Reflection::AddBool);
    case FieldDescriptor::CPPTYPE_INT32:
      return store(IfInRange<int32_t>(node.Int()), &Reflection::SetInt32, &Reflection::AddInt32);
    case FieldDescriptor::CPPTYPE_INT64:
      return store(node.Int(), &Reflection::SetInt64, &Reflection::AddInt64);
    case FieldDescriptor::CPPTYPE_UINT32:
      return store(IfInRange<uint32_t>(node.Uint()), &Reflection::SetUInt32,
                   &Reflection::AddUInt32);
    case FieldDescriptor::CPPTYPE_UINT64:
      return store(node.Uint(), &Reflection::SetUInt64, &Reflection::AddUInt64);
    case FieldDescriptor::CPPTYPE_ENUM:
      // Stored by number, not by descriptor, so a number without a name such as 7 can be kept.
      return store(IfInRange<int32_t>(node.Int()), &Reflection::SetEnumValue,
                   &Reflection::AddEnumValue);
    case FieldDescriptor::CPPTYPE_FLOAT:
      return store(FloatOf(node), &Reflection::SetFloat, &Reflection::AddFloat);
    case FieldDescriptor::CPPTYPE_DOUBLE:
      return store(node.Double(), &Reflection::SetDouble, &Reflection::AddDouble);
    case FieldDescriptor::CPPTYPE_STRING:
      return store(StringOf(node, *field), &Reflection::SetString, &Reflection::AddString);
    // ReadValue takes messages before it would call this function.
    case FieldDescriptor::CPPTYPE_MESSAGE:
      break;
  }
  return false;
}

// Completes the error "cannot read ... as ...". Types not singled out here go by their schema
// name, such as uint32.
std::string_view WantedFor(const FieldDescriptor& field) {
  if (field.type() == FieldDescriptor::TYPE_STRING) return "text";
  if (field.type() == FieldDescriptor::TYPE_BYTES) return "base64";
  if (field.type() == FieldDescriptor::TYPE_ENUM) return "the number of an enum value";
  return field.type_name();
}

// The way from the root to the node being read. It lives on the stack, and is spelt out only for
// an error.
struct Path {
  const Path* parent = nullptr;  // Null for the root.
  // A view, so the text must outlive the reading of the value below it.
  std::string_view key = {};
  std::optional<int> index = {};  // In place of a key.

  // Builds the text from the root down: "sync", then "sync.collections", then
  // "sync.collections[2]", then "sync.collections[2].batchSize". The root gives empty text, which
  // is why the first key gets no dot.
  std::string String() const {
    if (parent == nullptr) return "";
    const std::string above = parent->String();
    if (index) return Sprintf("%s[%d]", above, *index);
    return Sprintf("%s%s%s", above, above.empty() ? "" : ".", key);
  }
};

Error Mismatch(const JsonNode& node, std::string_view wanted, const Path& path) {
  const Error error = node.Mismatch(wanted);
  return path.parent == nullptr ? error : error.Wrap(path.String());
}

Status ReadMessage(const JsonNode& node, Message& message, const Path& path);

// Reads a singular field, or one more element of a repeated field.
Status ReadValue(const JsonNode& node, Message& message, const FieldDescriptor* field,
                 const Path& path) {
  if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
    const Reflection& reflection = *message.GetReflection();
    // MutableMessage returns the child already there, which gives the merging, and marks the field
    // as set even if the node is {}. AddMessage starts an empty element, so a null in a list still
    // counts as one.
    Message* child = field->is_repeated() ? reflection.AddMessage(&message, field)
                                          : reflection.MutableMessage(&message, field);
    return ReadMessage(node, *child, path);
  }
  if (!StoreScalar(node, message, field)) return Mismatch(node, WantedFor(*field), path);
  return {};
}

Status ReadList(const JsonNode& node, Message& message, const FieldDescriptor* field,
                const Path& path) {
  if (node.kind() != JsonKind::kList) return Mismatch(node, "a list", path);
  // Cleared only after the kind is known to be right, so a value that is no list leaves the old
  // elements alone.
  message.GetReflection()->ClearField(&message, field);
  int index = 0;
  for (const JsonNode element : node.Elements()) {
    RETURN_IF_ERROR(ReadValue(element, message, field, {.parent = &path, .index = index++}));
  }
  return {};
}

// Reflection shows a map as a list of entries, of which the last with a key counts. Every map of
// the schemas has text keys.
Status ReadMap(const JsonNode& node, Message& message, const FieldDescriptor* field,
               const Path& path) {
  if (node.kind() != JsonKind::kObject) return Mismatch(node, "a map", path);
  const Descriptor& entry_type = *field->message_type();
  for (const auto [key, value] : node.Members()) {
    // Nothing is cleared, so entries under other keys survive. For a key that exists, the entry
    // appended here comes last and wins; a message value is therefore replaced whole, not merged.
    Message& entry = *message.GetReflection()->AddMessage(&message, field);
    entry.GetReflection()->SetString(&entry, entry_type.map_key(), std::string(key));
    RETURN_IF_ERROR(ReadValue(value, entry, entry_type.map_value(), {.parent = &path, .key = key}));
  }
  return {};
}

Status ReadField(const JsonNode& node, Message& message, const FieldDescriptor* field,
                 const Path& path) {
  if (node.IsNull()) {
    if (field->is_repeated() || field->has_presence()) {
      message.GetReflection()->ClearField(&message, field);
    }
    return {};
  }
  // Must come before the test for repeated fields, which is true of maps as well.
  if (field->is_map()) return ReadMap(node, message, field, path);
  if (field->is_repeated()) return ReadList(node, message, field, path);
  return ReadValue(node, message, field, path);
}

// The parser bounds the depth of the document, and so of this recursion.
Status ReadMessage(const JsonNode& node, Message& message, const Path& path) {
  if (node.IsNull()) return {};
  const Descriptor& type = *message.GetDescriptor();
  if (node.kind() != JsonKind::kObject) return Mismatch(node, type.name(), path);
  for (const auto [key, value] : node.Members()) {
    const FieldDescriptor* field = FieldForKey(type, key);
    // The value is not looked into, so nothing inside it can be a mismatch.
    if (field == nullptr) continue;
    // The path takes the declared name, whatever case the document used.
    RETURN_IF_ERROR(ReadField(value, message, field, {.parent = &path, .key = field->name()}));
  }
  return {};
}

}  // namespace

Status UnmarshalJSON(const JsonNode& node, Message& message) {
  return ReadMessage(node, message, Path{});
}

}  // namespace ovra
