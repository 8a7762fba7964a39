// Parsed JSON, to be walked node by node. For codecs and special forms; most code wants json.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/value/value.h"

namespace ovra {

// Lists and objects nested deeper than this are refused, so a walk may recurse.
inline constexpr size_t kMaxJsonDepth = 512;

enum class JsonKind { kNull, kBool, kNumber, kText, kList, kObject };

struct JsonMember;

// One value in a JsonDocument. It is a small handle; it and the texts it gives are valid as long
// as the document.
class JsonNode {
 public:
  // Steps through the elements of a list (Item is JsonNode) or the members of an object.
  template <class Item>
  class Range;

  JsonKind kind() const;
  bool IsNull() const { return kind() == JsonKind::kNull; }

  // The content when it is of that kind. Int() and Uint() want a number in their range that is
  // written without fraction or exponent; Double() takes any number.
  std::optional<bool> Bool() const;
  std::optional<int64_t> Int() const;
  std::optional<uint64_t> Uint() const;
  std::optional<double> Double() const;
  std::optional<std::string_view> Text() const;

  // In the document's order, a repeated key each time. Empty for a node of another kind.
  Range<JsonNode> Elements() const;
  Range<JsonMember> Members() const;

  // The number of elements or members.
  size_t Size() const;

  // The last member with exactly this key.
  std::optional<JsonNode> Find(std::string_view key) const;

  // The node as an untyped value, in which every number is a double.
  Value ToValue() const;

  // The node as compact JSON.
  std::string String() const;

  // The error for a node that is not what was wanted: "cannot read the number 2.5 as int32".
  Error Mismatch(std::string_view wanted) const;

 private:
  JsonNode() = default;

  // The parser's own handle, kept opaque so that its header stays out of ours.
  std::array<uintptr_t, 2> handle_;
};

struct JsonMember {
  std::string_view key;
  JsonNode value;
};

template <class Item>
class JsonNode::Range {
 public:
  class Iterator {
   public:
    Item operator*() const;
    Iterator& operator++();
    bool operator==(const Iterator& other) const { return at_.handle_ == other.at_.handle_; }

   private:
    friend class Range;
    explicit Iterator(JsonNode at) : at_(at) {}
    JsonNode at_;
  };

  Iterator begin() const { return Iterator(begin_); }
  Iterator end() const { return Iterator(end_); }

 private:
  friend class JsonNode;
  Range(JsonNode begin, JsonNode end) : begin_(begin), end_(end) {}
  JsonNode begin_;
  JsonNode end_;
};

extern template class JsonNode::Range<JsonNode>;
extern template class JsonNode::Range<JsonMember>;

// Owns one parsed text. Several threads may read it at once.
class JsonDocument {
 public:
  // The text must be exactly one JSON value; it need not outlive the call. Invalid UTF-8 and
  // unpaired surrogates in its texts become U+FFFD.
  static Result<JsonDocument> Parse(std::string_view json);

  JsonDocument(JsonDocument&& other) noexcept;
  JsonDocument& operator=(JsonDocument&& other) noexcept;
  ~JsonDocument();

  JsonNode root() const;

 private:
  struct Impl;
  explicit JsonDocument(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

}  // namespace ovra
