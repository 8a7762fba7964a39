// Values as the comparison and the patch see them: kinds, fields, equality, and the Value form of
// a change's old and new values in both directions.
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/diff/internal.h"
#include "base/value/json.h"
#include "base/value/json_document.h"

namespace ovra::diff {
namespace internal {
namespace {

using enum TypeKind;

// The cast is unchecked, so callers must know from kind() that T is the type behind the value. The
// reference lives no longer than the value.
template <class T>
const T& As(ConstRef value) {
  return *static_cast<const T*>(value.address());
}

// Recurses through the node and copies texts and keys, so the result does not depend on the
// document that the node belongs to.
Value FromNode(const JsonNode& node) {
  switch (node.kind()) {
    case JsonKind::kNull:
      return Value();
    case JsonKind::kBool:
      return *node.Bool();
    case JsonKind::kNumber:
      // The integer form is tried first, so only a number without one becomes a double.
      if (const auto number = node.Int()) return *number;
      return *node.Double();
    case JsonKind::kText:
      return std::string(*node.Text());
    case JsonKind::kList: {
      ValueList list;
      list.reserve(node.Size());
      for (const JsonNode element : node.Elements()) list.push_back(FromNode(element));
      return list;
    }
    case JsonKind::kObject: {
      ValueMap map;
      for (const JsonMember& member : node.Members()) {
        // If a key comes twice, the later member wins.
        map.insert_or_assign(std::string(member.key), FromNode(member.value));
      }
      return map;
    }
  }
  return Value();
}

// The kind of Value that a value of this type enters a change as.
bool HasNaturalKind(const Value& value, const TypeInfo& type) {
  using VK = Value::Kind;
  switch (type.kind) {
    case kBool:
      return value.kind() == VK::kBool;
    case kInt:
    case kUint:
      return value.kind() == VK::kInt;
    case kFloat:
      return value.kind() == VK::kDouble;
    case kText:
    case kTime:
      return value.kind() == VK::kText;
    case kBytes:
      return value.kind() == VK::kBytes;
    case kRecord:
      return value.kind() == VK::kMap;
    case kList:
      return value.kind() == VK::kList;
    case kMap:
      return value.kind() == VK::kMap;
    case kOptional:
      // An optional is judged by its element, which is why WriteValue deals with null before it
      // asks here.
      return HasNaturalKind(value, *type.element);
    case kValue:
    case kRawJson:
    case kOpaque:
      return true;
  }
  return false;
}

// Expects a value that holds an int or a double, since the double is dereferenced unchecked. A
// number that does not fit gives an error and is not wrapped around: -1 into a uint fails at the
// sign check.
Status SetNumber(Ref target, const Value& value) {
  if (const int64_t* number = value.IfInt()) {
    const bool stored = target.kind() == kInt     ? target.SetInt(*number)
                        : target.kind() == kFloat ? target.SetFloat(static_cast<double>(*number))
                        : *number >= 0            ? target.SetUint(static_cast<uint64_t>(*number))
                                                  : false;
    if (stored) return {};
    return Errorf("%d is out of the range of %s", *number, target.TypeName());
  }
  const double number = *value.IfDouble();
  if (target.kind() == kFloat) {
    if (target.SetFloat(number)) return {};
    return Errorf("%g is out of the range of %s", number, target.TypeName());
  }
  // Integers take the number cut toward zero.
  const double whole = std::trunc(number);
  bool stored = false;
  // The upper bounds are exclusive because 2^63 and 2^64 exist as doubles but do not fit the
  // integers, and casting them would be undefined. A NaN fails every comparison and ends in the
  // error. -0.5 is cut to -0, which passes as >= 0 and is stored in a uint as 0.
  if (target.kind() == kInt && whole >= -0x1p63 && whole < 0x1p63) {
    stored = target.SetInt(static_cast<int64_t>(whole));
  } else if (target.kind() == kUint && whole >= 0 && whole < 0x1p64) {
    stored = target.SetUint(static_cast<uint64_t>(whole));
  }
  if (stored) return {};
  return Errorf("%g is out of the range of %s", number, target.TypeName());
}

// Reads the value's JSON into a new value of the target's type, which then replaces the target.
Status WriteThroughJson(Ref target, const Value& value) {
  if (target.type().make == nullptr) return Errorf("cannot make a %s", target.TypeName());
  ASSIGN_OR_RETURN(const std::string json, ToJson(value));
  // Reading into a scratch value keeps the target as it was if ReadJson fails halfway.
  const std::shared_ptr<void> scratch = target.type().make();
  const Ref fresh(target.type(), scratch.get());
  RETURN_IF_ERROR(ReadJson(json, fresh));
  target.Assign(fresh);
  return {};
}

}  // namespace

int64_t NanosOf(ConstRef time) {
  using std::chrono::nanoseconds;
  using TimePoint = std::chrono::system_clock::time_point;
  return std::chrono::duration_cast<nanoseconds>(As<TimePoint>(time).time_since_epoch()).count();
}

// Folds the storage kinds into those of the comparison: text, bytes and raw JSON become one, and a
// time counts as a struct. An empty optional is still kPointer, since only a missing Side is
// kAbsent.
Kind KindOf(const Side& value) {
  if (!value) return Kind::kAbsent;
  switch (value->kind()) {
    case kBool:
      return Kind::kBool;
    case kInt:
      return Kind::kInt;
    case kUint:
      return Kind::kUint;
    case kFloat:
      return Kind::kFloat;
    case kText:
    case kBytes:
    case kRawJson:
      return Kind::kText;
    case kTime:
    case kRecord:
      return Kind::kStruct;
    case kList:
      // A list type without a resize function has a fixed length and counts as an array.
      return value->type().list->resize != nullptr ? Kind::kList : Kind::kArray;
    case kMap:
      return Kind::kMap;
    case kOptional:
      return Kind::kPointer;
    case kValue:
      return Kind::kInterface;
    case kOpaque:
      return Kind::kUnsupported;
  }
  return Kind::kUnsupported;
}

std::string_view KindName(Kind kind) {
  // Indexed unchecked by the number of the Kind, so the names must stay in the order of the enum.
  static constexpr std::string_view kNames[] = {"absent",    "bool",      "int",   "uint",  "float",
                                                "text",      "struct",    "list",  "array", "map",
                                                "reference", "interface", "opaque"};
  return kNames[static_cast<size_t>(kind)];
}

// For text, bytes and raw JSON only, as any other kind would be read as a std::string. The view
// borrows the value's storage.
std::string_view TextOf(ConstRef value) {
  switch (value.kind()) {
    case kBytes:
      return As<Bytes>(value).data;
    case kRawJson:
      return As<RawJson>(value).text;
    default:
      return As<std::string>(value);
  }
}

// Refers into the Value without copying, so the result is valid only while the Value lives and
// keeps what it holds. A null gives nullopt.
Side Held(const Value& value) {
  if (const auto* flag = value.IfBool()) return ConstRef(*flag);
  if (const auto* number = value.IfInt()) return ConstRef(*number);
  if (const auto* number = value.IfDouble()) return ConstRef(*number);
  if (const auto* text = value.IfText()) return ConstRef(*text);
  if (const auto* bytes = value.IfBytes()) return ConstRef(*bytes);
  if (const auto* texts = value.IfTextList()) return ConstRef(*texts);
  if (const auto* list = value.IfList()) return ConstRef(*list);
  if (const auto* map = value.IfMap()) return ConstRef(*map);
  return std::nullopt;
}

std::optional<Ref> Held(Value& value) {
  // std::as_const picks the const overload; without it this function would call itself forever.
  const Side held = Held(std::as_const(value));
  if (!held) return std::nullopt;
  // The Value is ours to change, so what it holds is too.
  return Ref(held->type(), const_cast<void*>(held->address()));
}

// Peels optionals and dynamic values in any nesting: an optional Value that holds an int gives the
// int. An empty optional or a null Value on the way ends the loop with nullopt.
Side FinalValue(ConstRef value) {
  Side at = value;
  while (at && (at->kind() == kOptional || at->kind() == kValue)) {
    at = at->kind() == kOptional ? at->Content() : Held(As<Value>(*at));
  }
  return at;
}

std::span<const RecordField> FieldsOf(const TypeInfo& record) {
  const auto& fields = *record.record->fields;
  return {fields.begin(), fields.size()};
}

ConstRef FieldOf(ConstRef record, const RecordField& field) {
  return ConstRef(*field.type, field.reach(const_cast<void*>(record.address())));
}

Ref FieldOf(Ref record, const RecordField& field) {
  return Ref(*field.type, field.reach(record.address()));
}

// A record's own fields come first, so an outer name hides an embedded one. The embedded records
// are then searched depth first in field order: a match deep inside the first wins over a direct
// one in the second.
Side FindField(ConstRef record, std::string_view name) {
  if (record.kind() != kRecord) return std::nullopt;
  const auto fields = FieldsOf(record.type());
  for (const RecordField& field : fields) {
    if (field.name == name) return FieldOf(record, field);
  }
  for (const RecordField& field : fields) {
    if ((field.options & RecordOptions::kEmbedded) == 0) continue;
    if (Side found = FindField(FieldOf(record, field), name)) return found;
  }
  return std::nullopt;
}

// The first field marked kDiffIdentifier counts, and marks inside embedded records are not looked
// at. With read_options false no record has an identifier.
Side IdentifierOf(ConstRef record, bool read_options) {
  if (record.kind() != kRecord || !read_options) return std::nullopt;
  for (const RecordField& field : FieldsOf(record.type())) {
    if ((field.options & RecordOptions::kDiffIdentifier) != 0) return FieldOf(record, field);
  }
  return std::nullopt;
}

// Answers from the type alone, without a value, and must agree with IdentifierOf on what an
// identifier is.
bool HasIdentifierField(const TypeInfo& record, bool read_options) {
  if (record.kind != kRecord || !read_options) return false;
  return std::ranges::any_of(FieldsOf(record), [](const RecordField& field) {
    return (field.options & RecordOptions::kDiffIdentifier) != 0;
  });
}

bool DeepEqual(ConstRef a, ConstRef b) {
  // Types are compared by the address of their TypeInfo. Past this line both sides have one type,
  // which the unchecked casts below rely on.
  if (&a.type() != &b.type()) return false;
  switch (a.kind()) {
    case kBool:
      return As<bool>(a) == As<bool>(b);
    case kInt:
    case kUint:
      return a.Int() == b.Int();
    case kFloat:
      // A NaN is unequal even to itself, so a record with a NaN field differs from its own copy.
      return a.Float() == b.Float();
    case kText:
    case kBytes:
    case kRawJson:
      return TextOf(a) == TextOf(b);
    case kTime:
      return NanosOf(a) == NanosOf(b);
    case kValue:
      return As<Value>(a) == As<Value>(b);
    case kOptional: {
      // Optionals are equal by content and not by address, and two empty ones are equal.
      const Side x = a.Content();
      const Side y = b.Content();
      return x && y ? DeepEqual(*x, *y) : !x && !y;
    }
    case kList:
      if (a.Size() != b.Size()) return false;
      for (size_t i = 0; i < a.Size(); ++i) {
        if (!DeepEqual(a.At(i), b.At(i))) return false;
      }
      return true;
    case kMap:
      // Walks both maps in step, so it counts on Entries() giving equal maps in the same order.
      return std::ranges::equal(a.Entries(), b.Entries(), [](const auto& x, const auto& y) {
        return x.first == y.first && DeepEqual(x.second, y.second);
      });
    case kRecord:
      return std::ranges::all_of(FieldsOf(a.type()), [&](const RecordField& field) {
        return DeepEqual(FieldOf(a, field), FieldOf(b, field));
      });
    case kOpaque:
      return ToChangeValue(a) == ToChangeValue(b);
  }
  return false;
}

Result<Value> ParseTypedJson(std::string_view json) {
  ASSIGN_OR_RETURN(const JsonDocument document, JsonDocument::Parse(json));
  return FromNode(document.root());
}

// Without convert the value must have the kind that HasNaturalKind names, so 1.5 into an int is
// refused; with convert it is cut to 1. A dynamic target takes any value, null included, and is
// therefore handled before the other rules.
Status WriteValue(Ref target, const Value& value, bool convert) {
  if (Value* dynamic = target.If<Value>()) {
    *dynamic = value;
    return {};
  }
  if (target.kind() == kOptional) {
    if (value.IsNull()) {
      target.Clear();
      return {};
    }
    const TypeInfo& element = *target.type().element;
    if (element.make == nullptr) return Errorf("cannot make a %s", target.TypeName());
    // The element is written to a scratch value first, so a failed write leaves the optional as it
    // was. The recursion also covers an optional within an optional.
    const std::shared_ptr<void> scratch = element.make();
    const Ref fresh(element, scratch.get());
    RETURN_IF_ERROR(WriteValue(fresh, value, convert));
    // A new value, so that a shared one stays as its other owners know it.
    target.Clear();
    target.Ensure().Assign(fresh);
    return {};
  }
  if (value.IsNull()) {
    // Writing null over a target that is already empty changes nothing and succeeds, but only
    // without convert.
    if (!convert && target.IsEmpty()) return {};
    return Errorf("no value to write into %s", target.TypeName());
  }
  if (!convert && !HasNaturalKind(value, target.type())) {
    return Errorf("value of type %s is not assignable to type %s", value.TypeName(),
                  target.TypeName());
  }
  switch (target.kind()) {
    case kBool:
      if (const bool* flag = value.IfBool()) {
        *target.If<bool>() = *flag;
        return {};
      }
      break;
    case kInt:
    case kUint:
    case kFloat:
      // SetNumber takes an int or a double for granted, so other kinds must be turned away here.
      if (value.Number()) return SetNumber(target, value);
      break;
    case kText:
      if (const std::string* text = value.IfText()) {
        *target.If<std::string>() = *text;
        return {};
      }
      // Reached only with convert, since HasNaturalKind wants text for a text target.
      if (const Bytes* bytes = value.IfBytes()) {
        *target.If<std::string>() = bytes->data;
        return {};
      }
      break;
    default:
      return WriteThroughJson(target, value);
  }
  return Errorf("a %s cannot be written into %s", value.TypeName(), target.TypeName());
}

Error TypesDiffer() {
  const DiffError error(std::string(ErrTypesDiffer.text));
  return Error(ErrTypesDiffer, error.Text(), {error.ToError()});
}

Error ChangeTypeInvalid() {
  const DiffError error(std::string(ErrChangeTypeInvalid.text));
  return Error(ErrChangeTypeInvalid, error.Text(), {error.ToError()});
}

}  // namespace internal

// HasNaturalKind mirrors the kinds chosen here, so the two must change together. An optional
// enters as its content, and an empty one as null.
Value ToChangeValue(ConstRef value) {
  using internal::As;
  using enum TypeKind;
  switch (value.kind()) {
    case kBool:
      return As<bool>(value);
    case kInt:
      return value.Int();
    case kUint:
      // Integers in a Value are signed, so a uint above 9223372036854775807 becomes a double and
      // may lose its low digits: 9223372036854775809 becomes 9223372036854775808.
      if (value.Uint() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return static_cast<int64_t>(value.Uint());
      }
      return static_cast<double>(value.Uint());
    case kFloat:
      return value.Float();
    case kText:
      return As<std::string>(value);
    case kBytes:
      return As<Bytes>(value);
    case kValue:
      return As<Value>(value);
    case kOptional:
      if (const auto content = value.Content()) return ToChangeValue(*content);
      return Value();
    default: {
      // Records, lists, maps and the rest as their JSON. A value that has none (a NaN inside, or
      // an opaque type without a writer) enters as null.
      const Result<std::string> json = ToJson(value);
      if (!json) return Value();
      Result<Value> parsed = internal::ParseTypedJson(*json);
      return parsed ? *std::move(parsed) : Value();
    }
  }
}

// Both sides must be present and of a listed type, though not of the same one: an int and a float
// pass if both types are listed.
bool AreType(Side a, Side b, std::initializer_list<const TypeInfo*> types) {
  const auto listed = [&](const Side& value) {
    return value && std::ranges::find(types, &value->type()) != types.end();
  };
  return listed(a) && listed(b);
}

}  // namespace ovra::diff
