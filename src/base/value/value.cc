/*
 * Implements a value that holds one of nine kinds, from null to map, in a single variant. The If
 * accessors give a pointer, or null when the kind differs. The As accessors build on them and fall
 * back to a shared empty object, and lookups by key go through AsMap(), so reading never fails on
 * the wrong kind. Set() is different: it turns the value into a map. Both assignments allow for a
 * source that lies inside the target.
 */
#include "base/value/value.h"

#include <ostream>
#include <utility>

#include "base/format/format.h"

namespace ovra {
namespace {

// The empty object is made on first use, one for each type, and is never deleted, so references to
// it stay valid even while the program shuts down.
template <class T>
const T& OrEmpty(const T* content) {
  static const T* const kEmpty = new T();
  return content != nullptr ? *content : *kEmpty;
}

}  // namespace

Value::Value() = default;
Value::Value(std::nullptr_t) {}
Value::Value(double number) : data_(number) {}
// The pointer may not be null, as std::string requires.
Value::Value(const char* text) : data_(std::string(text)) {}
Value::Value(std::string_view text) : data_(std::string(text)) {}
Value::Value(std::string text) : data_(std::move(text)) {}
Value::Value(Bytes bytes) : data_(std::move(bytes)) {}
Value::Value(TextList texts) : data_(std::move(texts)) {}
Value::Value(ValueList list) : data_(std::move(list)) {}
Value::Value(ValueMap map) : data_(std::move(map)) {}
Value::Value(const std::map<std::string, std::string>& texts)
    : data_(ValueMap(texts.begin(), texts.end())) {}
Value::Value(const std::map<std::string, std::string, std::less<>>& texts)
    : data_(ValueMap(texts.begin(), texts.end())) {}

Value::Value(const Value& other) = default;
Value::Value(Value&& other) noexcept = default;
Value::~Value() = default;

// The copy is finished before the old content goes, so a source inside this value still works, and
// a copy that throws leaves this value unchanged.
Value& Value::operator=(const Value& other) { return *this = Value(other); }

Value& Value::operator=(Value&& other) noexcept {
  // `other` may be inside what is about to be destroyed.
  auto taken = std::move(other.data_);
  // Moving a value onto itself also keeps its content, which goes out to `taken` and comes back.
  data_ = std::move(taken);
  return *this;
}

void Value::SetBool(bool flag) { data_ = flag; }
void Value::SetInt(int64_t number) { data_ = number; }

const bool* Value::IfBool() const { return std::get_if<bool>(&data_); }
const int64_t* Value::IfInt() const { return std::get_if<int64_t>(&data_); }
const double* Value::IfDouble() const { return std::get_if<double>(&data_); }
const std::string* Value::IfText() const { return std::get_if<std::string>(&data_); }
const Bytes* Value::IfBytes() const { return std::get_if<Bytes>(&data_); }
const TextList* Value::IfTextList() const { return std::get_if<TextList>(&data_); }
const ValueList* Value::IfList() const { return std::get_if<ValueList>(&data_); }
const ValueMap* Value::IfMap() const { return std::get_if<ValueMap>(&data_); }
std::string* Value::IfText() { return std::get_if<std::string>(&data_); }
TextList* Value::IfTextList() { return std::get_if<TextList>(&data_); }
ValueList* Value::IfList() { return std::get_if<ValueList>(&data_); }
ValueMap* Value::IfMap() { return std::get_if<ValueMap>(&data_); }

std::optional<double> Value::Number() const {
  if (const double* number = IfDouble()) return *number;
  // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
  if (const int64_t* number = IfInt()) return static_cast<double>(*number);
  return std::nullopt;
}

// There is no conversion, so the number 1 and the text "true" both give false.
bool Value::AsBool() const { return IfBool() != nullptr && *IfBool(); }
const std::string& Value::AsText() const { return OrEmpty(IfText()); }
// A TextList is a kind of its own and gives an empty list here.
const ValueList& Value::AsList() const { return OrEmpty(IfList()); }
const ValueMap& Value::AsMap() const { return OrEmpty(IfMap()); }

const Value* Value::Find(std::string_view key) const {
  const ValueMap& map = AsMap();
  const auto entry = map.find(key);
  return entry != map.end() ? &entry->second : nullptr;
}

Value* Value::Find(std::string_view key) {
  // The shared empty map has no entries, so a pointer found here leads into this value's own map.
  return const_cast<Value*>(std::as_const(*this).Find(key));
}

// A missing key and a stored null look the same here; Find() tells them apart.
const Value& Value::Get(std::string_view key) const { return OrEmpty(Find(key)); }

Value& Value::Set(std::string_view key, Value value) {
  // Copied first because the key may point into the content that the next step discards.
  std::string own_key(key);
  if (kind() != Kind::kMap) data_ = ValueMap();
  return IfMap()->insert_or_assign(std::move(own_key), std::move(value)).first->second;
}

std::string Value::String() const {
  switch (kind()) {
    case Kind::kNull:
      return "<nil>";
    case Kind::kBool:
      return *IfBool() ? "true" : "false";
    case Kind::kInt:
      return std::to_string(*IfInt());
    case Kind::kDouble:
      return FormatDouble(*IfDouble());
    case Kind::kText:
      return *IfText();
    case Kind::kBytes:
      return Sprint(std::vector<uint8_t>(IfBytes()->data.begin(), IfBytes()->data.end()));
    case Kind::kTextList:
      return Sprint(*IfTextList());
    case Kind::kList:
      return Sprint(*IfList());
    case Kind::kMap:
      return Sprint(*IfMap());
  }
  std::unreachable();
}

std::string Value::TypeName() const {
  // Indexed by the variant's alternative, so the names must stay in the order of the types in
  // data_.
  static constexpr const char* kNames[] = {"null",  "bool",      "int64", "double", "text",
                                           "bytes", "text list", "list",  "map"};
  return kNames[data_.index()];
}

// The kind counts too: an int64 1 differs from a double 1.0, and an empty TextList from an empty
// ValueList.
bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

void PrintTo(const Value& value, std::ostream* out) {
  *out << value.TypeName() << ' ' << value.String();
}

}  // namespace ovra
