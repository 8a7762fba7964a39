// Records: plain structs with a field table, which drives JSON, templates, overrides and diffs.
//
//   struct Symbol {
//     std::string Type;
//     std::vector<double> Color;
//     std::optional<double> Size;
//     Box<Symbol> Outline;
//   };
//   RECORD(Symbol) = {
//       FIELD(Type, "type"),
//       FIELD(Color, "color", kOmitEmpty),
//       FIELD(Size, "size", kOmitEmpty),
//       FIELD(Outline, "outline", kOmitEmpty),
//   };
//
// The table stands after the struct, in the same namespace (an anonymous one will do). It is
// compiled only in files that use it, so that is also where a misspelt member is reported. json.h
// reads and writes records, ref.h walks them, and %v prints them.
//
// A member may be:
//   bool, an integer, float, double, std::string;
//   an enum or a std::chrono::duration, in JSON as its number;
//   Bytes (base64), Time (RFC 3339), Value (any JSON), RawJson (any JSON, unread);
//   another record;
//   std::optional, Box (where the type is incomplete) or std::shared_ptr, null when absent;
//   std::vector or std::array; std::map or std::unordered_map with text or integer keys.
//
// A struct or enum whose JSON form is special declares, in its namespace, one or both of
//
//   void MarshalJSON(JsonWriter& writer, const T& object);
//   Status UnmarshalJSON(const JsonNode& node, T& object);  // Never called for null.
//
// It may have a table as well, which then serves for everything else, and which the two can use
// through JsonWriter::Fields() and ReadFields().
#pragma once

#include <concepts>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "base/error/error.h"
#include "base/value/box.h"
#include "base/value/ref.h"
#include "base/value/type_info.h"
#include "base/value/value.h"

// Begins the table of a struct: RECORD(Name) or RECORD(Name, kExactKeys). The name has no "::"; a
// nested struct needs an alias.
#define RECORD(Type, ...)                                                                  \
  template <class Self>                                                                    \
  struct Type##FieldTable : ::ovra::RecordOptions {                                        \
    static constexpr const char* kName = #Type;                                            \
    static constexpr unsigned kOptions = 0U __VA_OPT__(| __VA_ARGS__);                     \
    static const std::initializer_list<::ovra::RecordField> kFields;                       \
  };                                                                                       \
  [[maybe_unused]] inline Type##FieldTable<Type>* FieldTableOf(std::type_identity<Type>) { \
    return nullptr;                                                                        \
  }                                                                                        \
  template <std::same_as<Type> Self>                                                       \
  std::string ToString(const Self& record) {                                               \
    return ::ovra::ConstRef(record).String();                                              \
  }                                                                                        \
  template <class Self>                                                                    \
  constinit const std::initializer_list<::ovra::RecordField> Type##FieldTable<Self>::kFields

// FIELD(member), FIELD(member, "key") or FIELD(member, "key", options); see RecordOptions. Without
// a key, the member's name is the key.
#define FIELD(member, ...)                                               \
  ::ovra::RecordField {                                                  \
    #member, &::ovra::record_internal::ReachMember<Self, &Self::member>, \
        &::ovra::kTypeInfo<decltype(Self::member)>, __VA_ARGS__          \
  }

// A member, or a base class, that is a record whose fields count as this record's own. Where a key
// occurs twice, the field that is embedded less deeply has it.
#define EMBED(member)                                     \
  ::ovra::record_internal::Embed<decltype(Self::member)>( \
      #member, &::ovra::record_internal::ReachMember<Self, &Self::member>)
#define EMBED_BASE(Base) \
  ::ovra::record_internal::Embed<Base>(#Base, &::ovra::record_internal::ReachBase<Self, Base>)

namespace ovra {

// The value with every record as a map from the declared names of all its members, and integers
// kept as integers. For the map of JSON keys and doubles, see ToJsonValue() in json_util.h.
Value ToValue(ConstRef source);

// The reverse: reads by declared names, and otherwise by the rules of ReadJson(). To read a Value
// by JSON keys, use JSONCopy().
Status FromValue(const Value& value, Ref target);

namespace record_internal {
void MergeOverride(Ref target, ConstRef changes);
}  // namespace record_internal

// Each member of `changes` that is not empty (ConstRef::IsEmpty) replaces the target's whole.
// `changes` is taken by value because it often lives inside the target.
template <Record T>
void MergeOverride(T& target, std::type_identity_t<T> changes) {
  record_internal::MergeOverride(target, changes);
}

}  // namespace ovra
