// What the comparison and the patch share: kinds, field tables, conversions and MessagePack keys.
// Only the files of this module include it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/diff/diff.h"

namespace ovra::diff::internal {

// The kinds that decide how two values compare. Texts, Bytes and RawJson are all texts; a record
// and a time are structures.
enum class Kind {
  kAbsent,
  kBool,
  kInt,
  kUint,
  kFloat,
  kText,
  kStruct,
  kList,
  kArray,
  kMap,
  kPointer,
  kInterface,
  kUnsupported,
};

Kind KindOf(const Side& value);
std::string_view KindName(Kind kind);

// The bytes of a value of kind kText.
std::string_view TextOf(ConstRef value);

// What a Value holds, or none for null.
Side Held(const Value& value);
std::optional<Ref> Held(Value& value);

// Through optionals and Values to what they hold; none where one of them is empty.
Side FinalValue(ConstRef value);

// A record's own table, embedded fields as single rows.
std::span<const RecordField> FieldsOf(const TypeInfo& record);
ConstRef FieldOf(ConstRef record, const RecordField& field);
Ref FieldOf(Ref record, const RecordField& field);

// The field of a record with this declared name, also from its embedded records.
Side FindField(ConstRef record, std::string_view name);

// The field-table options of a field, where `read` says they are read.
inline unsigned OptionsOf(const RecordField& field, bool read) { return read ? field.options : 0; }

// The value of a record's first field marked kDiffIdentifier, where options are read.
Side IdentifierOf(ConstRef record, bool read_options);
bool HasIdentifierField(const TypeInfo& record, bool read_options);

// A time's instant in nanoseconds since 1970, whatever its zone.
int64_t NanosOf(ConstRef time);

// Same type and the same contents. NaN equals nothing.
bool DeepEqual(ConstRef a, ConstRef b);

// Writes a change's value into the target, converting where `convert` says so, or fails and
// leaves the target as it was. The failure's text says why; the caller words the error.
Status WriteValue(Ref target, const Value& value, bool convert);

// The JSON as a Value with integers kept as integers.
Result<Value> ParseTypedJson(std::string_view json);

// Compiled path patterns (see Filter()).
class PathPattern {
 public:
  explicit PathPattern(std::span<const std::string> patterns);
  PathPattern(PathPattern&&) noexcept;
  ~PathPattern();
  bool Matches(std::span<const std::string> path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// MessagePack forms of map keys and identifiers, taken as texts.
Result<std::string> EncodeMsgpack(const Value& value);
std::string EncodeMsgpackKey(std::string_view key, bool integer);
// The key that one path element holds, as the map's entries name it (integers in decimal). The
// element must be exactly one valid value of the key's kind.
Result<std::string> DecodeMsgpackKey(std::string_view element, bool integer);

// The library's errors as Errors.
Error TypesDiffer();
Error ChangeTypeInvalid();

}  // namespace ovra::diff::internal
