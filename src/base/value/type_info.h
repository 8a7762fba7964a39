// Run-time descriptions of C++ types, which let one compiled engine serve every record.
//
// This is the machinery behind record.h. Code that walks values uses Ref and ConstRef (ref.h).
#pragma once

#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error/error.h"
#include "base/value/box.h"
#include "base/value/value.h"

namespace ovra {

class JsonNode;
class JsonWriter;
struct TypeInfo;

// A piece of JSON that is carried along unread, with its keys in their order. It is kept in
// compact form. An empty one is written as null.
struct RawJson {
  std::string text;

  bool operator==(const RawJson&) const = default;
};

enum class TypeKind {
  kBool,
  kInt,       // Signed integers, and enums and durations that are stored as one.
  kUint,      // The same, unsigned.
  kFloat,     // float and double.
  kText,      // std::string.
  kBytes,     // Bytes.
  kTime,      // std::chrono::system_clock::time_point.
  kValue,     // Value.
  kRawJson,   // RawJson.
  kOptional,  // std::optional, Box, std::shared_ptr.
  kList,      // std::vector, std::array.
  kMap,       // std::map, std::unordered_map, with text or integer keys.
  kRecord,    // Has a field table.
  kOpaque,    // Has only a JSON form of its own.
};

// What the last argument of FIELD() and RECORD() may hold, joined by "|".
struct RecordOptions {
  enum : unsigned {
    // Field: left out of the JSON when it is false, 0, empty or absent. A record, a time and a
    // present optional are never left out, unless the optional holds an empty list or map.
    kOmitEmpty = 1U << 0,
    // Field: an empty list, map or Bytes is written as null.
    kNullWhenEmpty = 1U << 1,
    // Field: neither read from JSON nor written to it.
    kNoJson = 1U << 2,
    // Field: set by EMBED() and EMBED_BASE().
    kEmbedded = 1U << 3,
    // Record: keys are matched with regard to case.
    kExactKeys = 1U << 4,
    // Field: an optional that is left out only when absent, for where [] or {} means something.
    kOmitAbsent = 1U << 5,
    // Field, for structure diffs (base/diff): never compared nor patched.
    kDiffSkip = 1U << 6,
    // Field, for structure diffs: its value identifies the record among the elements of a list,
    // which are then paired by it instead of by position.
    kDiffIdentifier = 1U << 7,
    // Field, for structure diffs: not compared between two records, and a patch refuses to
    // change it or anything below it.
    kDiffImmutable = 1U << 8,
    // Field, for structure diffs: a patch makes no list element or map entry below it.
    kDiffNoCreate = 1U << 9,
    // Field, for structure diffs: a patch changes a map entry below it only where the entry
    // still holds the change's old value.
    kDiffOmitUnequal = 1U << 10,
  };
};

// One row of a field table.
struct RecordField {
  const char* name;  // As declared.
  void* (*reach)(void* record);
  const TypeInfo* type;
  const char* key = name;  // In JSON.
  unsigned options = 0;
};

namespace record_internal {

struct Layout;

struct RecordOps {
  const char* name;
  unsigned options;
  const std::initializer_list<RecordField>* fields;
  std::atomic<const Layout*>* layout;  // Worked out on first use.
};

struct OptionalOps {
  const void* (*get)(const void* optional);
  void* (*ensure)(void* optional);
  void (*reset)(void* optional);
};

struct ListOps {
  size_t (*size)(const void* list);
  void* (*data)(void* list);
  void (*resize)(void* list, size_t size);  // Null for a list of fixed size.
};

struct MapOps {
  using Visitor = void (*)(void* state, std::string_view key, const void* value);
  size_t (*size)(const void* map);
  void (*visit)(const void* map, void* state, Visitor visitor);
  void* (*ensure)(void* map, std::string_view key);
  void (*erase)(void* map, std::string_view key);
  void (*clear)(void* map);
  bool integer_keys;  // Else the keys are texts.
};

struct OpaqueOps {
  void (*assign)(void* to, const void* from);  // From null: the default value.
};

}  // namespace record_internal

// There is one TypeInfo for each type, so two types are the same when the addresses are.
struct TypeInfo {
  TypeKind kind;
  size_t size;
  const TypeInfo* element = nullptr;  // Of an optional, a list or a map.

  // The one that goes with the kind is set.
  const record_internal::RecordOps* record = nullptr;
  const record_internal::OptionalOps* optional = nullptr;
  const record_internal::ListOps* list = nullptr;
  const record_internal::MapOps* map = nullptr;
  const record_internal::OpaqueOps* opaque = nullptr;

  // Set where the type has a JSON form of its own.
  void (*marshal)(JsonWriter& writer, const void* object) = nullptr;
  Status (*unmarshal)(const JsonNode& node, void* object) = nullptr;

  // A new value as the type's default constructor makes it, for engines that need one to work
  // on before they write into a value. Null for a type that cannot be made so.
  std::shared_ptr<void> (*make)() = nullptr;
};

// A struct that has a field table.
template <class T>
concept Record = requires { FieldTableOf(std::type_identity<T>()); };

namespace record_internal {

template <class T>
consteval TypeInfo Describe();

}  // namespace record_internal

template <class T>
inline constexpr TypeInfo kTypeInfo = record_internal::Describe<T>();

namespace record_internal {

template <class T>
T& As(void* object) {
  return *static_cast<T*>(object);
}

template <class T>
const T& As(const void* object) {
  return *static_cast<const T*>(object);
}

template <class R, auto kMember>
void* ReachMember(void* record) {
  return &(static_cast<R*>(record)->*kMember);
}

template <class R, class Base>
void* ReachBase(void* record) {
  return static_cast<Base*>(static_cast<R*>(record));
}

template <Record T>
constexpr RecordField Embed(const char* name, void* (*reach)(void* record)) {
  return {name, reach, &kTypeInfo<T>, "", RecordOptions::kEmbedded};
}

template <class T, template <class...> class Template>
inline constexpr bool kIs = false;
template <template <class...> class Template, class... Args>
inline constexpr bool kIs<Template<Args...>, Template> = true;

template <class T>
inline constexpr bool kIsArray = false;
template <class T, size_t kSize>
inline constexpr bool kIsArray<std::array<T, kSize>> = true;

template <class T>
concept Marshals = requires(JsonWriter& writer, const T& object) { MarshalJSON(writer, object); };
template <class T>
concept Unmarshals = requires(const JsonNode& node, T& object) { UnmarshalJSON(node, object); };

template <class T>
inline constinit std::atomic<const Layout*> layout_of = nullptr;

template <class T,
          class Table = std::remove_pointer_t<decltype(FieldTableOf(std::type_identity<T>()))>>
inline constexpr RecordOps kRecordOps = {Table::kName, Table::kOptions, &Table::kFields,
                                         &layout_of<T>};

template <class T>
inline constexpr OptionalOps kOptionalOps = {
    [](const void* p) -> const void* { return As<T>(p) ? &*As<T>(p) : nullptr; },
    [](void* p) -> void* {
      T& optional = As<T>(p);
      if constexpr (kIs<T, std::shared_ptr>) {
        // Other owners must not see the change.
        using Element = std::remove_const_t<typename T::element_type>;
        auto* own = optional ? new Element(*optional) : new Element();
        optional.reset(own);
        return own;
      } else {
        return optional ? &*optional : &optional.emplace();
      }
    },
    [](void* p) { As<T>(p).reset(); },
};

template <class T>
void Resize(void* list, size_t size) {
  As<T>(list).resize(size);
}

template <class T>
inline constexpr ListOps kListOps = {
    [](const void* p) { return As<T>(p).size(); },
    [](void* p) -> void* { return As<T>(p).data(); },
    [] {
      void (*resize)(void*, size_t) = nullptr;
      if constexpr (!kIsArray<T>) resize = &Resize<T>;
      return resize;
    }(),
};

template <class Key>
std::optional<Key> ParseKey(std::string_view text) {
  if constexpr (std::integral<Key>) {
    Key key{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), key);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return key;
  } else {
    return Key(text);
  }
}

template <class T, class Key = typename T::key_type>
inline constexpr MapOps kMapOps = {
    [](const void* p) { return As<T>(p).size(); },
    [](const void* p, void* state, MapOps::Visitor visitor) {
      for (const auto& entry : As<T>(p)) {
        if constexpr (std::integral<Key>) {
          visitor(state, std::to_string(entry.first), &entry.second);
        } else {
          visitor(state, entry.first, &entry.second);
        }
      }
    },
    [](void* p, std::string_view text) -> void* {
      auto key = ParseKey<Key>(text);
      return key ? &As<T>(p)[std::move(*key)] : nullptr;
    },
    [](void* p, std::string_view text) {
      if (auto key = ParseKey<Key>(text)) As<T>(p).erase(*key);
    },
    [](void* p) { As<T>(p).clear(); },
    std::integral<Key>,
};

template <class T>
inline constexpr OpaqueOps kOpaqueOps = {
    [](void* to, const void* from) { As<T>(to) = from ? As<T>(from) : T(); },
};

template <class T>
void Marshal(JsonWriter& writer, const void* object) {
  MarshalJSON(writer, As<T>(object));
}

template <class T>
Status Unmarshal(const JsonNode& node, void* object) {
  return UnmarshalJSON(node, As<T>(object));
}

// Enums and structs of our own, which may have a JSON form of their own.
template <class T>
consteval TypeInfo DescribeOwn() {
  TypeInfo info = {TypeKind::kOpaque, sizeof(T)};
  if constexpr (std::is_enum_v<T>) {
    info.kind = std::is_signed_v<std::underlying_type_t<T>> ? TypeKind::kInt : TypeKind::kUint;
  } else if constexpr (Record<T>) {
    info.kind = TypeKind::kRecord;
    info.record = &kRecordOps<T>;
  } else {
    static_assert(Marshals<T> || Unmarshals<T>,
                  "this type needs a RECORD() table, or MarshalJSON() and UnmarshalJSON()");
    info.opaque = &kOpaqueOps<T>;
  }
  if constexpr (Marshals<T>) info.marshal = &Marshal<T>;
  if constexpr (Unmarshals<T>) info.unmarshal = &Unmarshal<T>;
  return info;
}

template <class T>
std::shared_ptr<void> Make() {
  return std::make_shared<T>();
}

template <class T>
consteval TypeInfo DescribeKind();

template <class T>
consteval TypeInfo Describe() {
  TypeInfo info = DescribeKind<T>();
  if constexpr (std::is_default_constructible_v<T>) info.make = &Make<T>;
  return info;
}

template <class T>
consteval TypeInfo DescribeKind() {
  using enum TypeKind;
  if constexpr (std::same_as<T, bool>) {
    return {kBool, sizeof(T)};
  } else if constexpr (std::integral<T>) {
    return {std::is_signed_v<T> ? kInt : kUint, sizeof(T)};
  } else if constexpr (std::same_as<T, float> || std::same_as<T, double>) {
    return {kFloat, sizeof(T)};
  } else if constexpr (kIs<T, std::chrono::duration>) {
    return Describe<typename T::rep>();
  } else if constexpr (std::same_as<T, std::string>) {
    return {kText, sizeof(T)};
  } else if constexpr (std::same_as<T, Bytes>) {
    return {kBytes, sizeof(T)};
  } else if constexpr (std::same_as<T, std::chrono::system_clock::time_point>) {
    return {kTime, sizeof(T)};
  } else if constexpr (std::same_as<T, Value>) {
    return {kValue, sizeof(T)};
  } else if constexpr (std::same_as<T, RawJson>) {
    return {kRawJson, sizeof(T)};
  } else if constexpr (kIs<T, std::optional> || kIs<T, Box> || kIs<T, std::shared_ptr>) {
    using Element = std::remove_cvref_t<decltype(*std::declval<T&>())>;
    return {.kind = kOptional,
            .size = sizeof(T),
            .element = &kTypeInfo<Element>,
            .optional = &kOptionalOps<T>};
  } else if constexpr (kIs<T, std::vector> || kIsArray<T>) {
    return {.kind = kList,
            .size = sizeof(T),
            .element = &kTypeInfo<typename T::value_type>,
            .list = &kListOps<T>};
  } else if constexpr (requires { typename T::mapped_type; }) {
    return {.kind = kMap,
            .size = sizeof(T),
            .element = &kTypeInfo<typename T::mapped_type>,
            .map = &kMapOps<T>};
  } else {
    return DescribeOwn<T>();
  }
}

}  // namespace record_internal
}  // namespace ovra
