// The one dynamic value: untyped JSON, feature attributes and the data of templates.
//
// A Value owns its content and copies deeply. Like a standard container it may be read by several
// threads at once, but not while one changes it.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ovra {

// Binary data, where it must be told from text: its JSON form is base64.
struct Bytes {
  std::string data;

  bool operator==(const Bytes&) const = default;
};

class Value;
using TextList = std::vector<std::string>;
using ValueList = std::vector<Value>;
using ValueMap = std::map<std::string, Value, std::less<>>;

//   Value job = ValueMap{{"name", "Planting"}, {"area", 12.5}, {"tags", ValueList{1, "a"}}};
//   if (const double* area = job.Get("area").IfDouble()) ...
//   std::string name = job.Get("name").AsText();
class Value {
 public:
  enum class Kind { kNull, kBool, kInt, kDouble, kText, kBytes, kTextList, kList, kMap };

  // NOLINTBEGIN(google-explicit-constructor): a Value is written as the thing it holds.
  Value();
  Value(std::nullptr_t);
  template <std::integral T>
    requires(!std::same_as<T, char>)
  Value(T number) : Value() {
    if constexpr (std::same_as<T, bool>) {
      SetBool(number);
    } else {
      SetInt(static_cast<int64_t>(number));
    }
  }
  Value(double number);
  Value(const char* text);
  Value(std::string_view text);
  Value(std::string text);
  Value(Bytes bytes);
  Value(TextList texts);
  Value(ValueList list);
  Value(ValueMap map);
  // A map whose values are all texts.
  Value(const std::map<std::string, std::string>& texts);
  Value(const std::map<std::string, std::string, std::less<>>& texts);
  // NOLINTEND(google-explicit-constructor)

  // A value may be assigned a part of itself.
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool IsNull() const { return kind() == Kind::kNull; }

  // The content when it is of exactly that kind, else null.
  const bool* IfBool() const;
  const int64_t* IfInt() const;
  const double* IfDouble() const;
  const std::string* IfText() const;
  const Bytes* IfBytes() const;
  const TextList* IfTextList() const;
  const ValueList* IfList() const;
  const ValueMap* IfMap() const;
  std::string* IfText();
  TextList* IfTextList();
  ValueList* IfList();
  ValueMap* IfMap();

  // An integer or a double, as a double.
  std::optional<double> Number() const;

  // The content when it is of that kind, else the kind's empty value. Nothing is converted.
  bool AsBool() const;
  const std::string& AsText() const;
  const ValueList& AsList() const;
  const ValueMap& AsMap() const;

  // The entry of a map. Where there is none, or this is no map, Find() answers null and Get() a
  // null Value, so that calls chain: doc.Get("error").Get("message").AsText().
  const Value* Find(std::string_view key) const;
  Value* Find(std::string_view key);
  const Value& Get(std::string_view key) const;

  // Sets an entry and answers it. A value that is no map becomes an empty one first.
  Value& Set(std::string_view key, Value value);

  // The printed form, which is what %v shows: a text as it is, a double in the general shortest
  // form, "<nil>", "true", "[a b]" (bytes as their numbers), "map[a:1 b:2]".
  std::string String() const;

  // The name of the kind, which is what %T shows.
  std::string TypeName() const;

  // Same kind and same content: the integer 5 is not the double 5.
  friend bool operator==(const Value& a, const Value& b);

 private:
  void SetBool(bool flag);
  void SetInt(int64_t number);

  // In the order of Kind.
  std::variant<std::monostate, bool, int64_t, double, std::string, Bytes, TextList, ValueList,
               ValueMap>
      data_;
};

// Shows a value in test failures.
void PrintTo(const Value& value, std::ostream* out);

}  // namespace ovra
