// Writes JSON piece by piece. For codecs and special forms; most code wants ToJson() in json.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/value/ref.h"

namespace ovra {

class JsonNode;

struct JsonOptions {
  // What each level is indented by, with one element to a line. Empty gives compact text.
  std::string_view indent = {};
  // Whether "<", ">" and "&" are written as \u003c, \u003e and \u0026.
  bool escape_html = true;
};

// Places commas, colons and indentation; the caller balances Begin and End, and puts a Key() before
// each value of an object. The first failure is kept and answered by Finish().
class JsonWriter {
 public:
  explicit JsonWriter(JsonOptions options = {});

  void BeginObject();
  void Key(std::string_view key);
  void EndObject();
  void BeginList();
  void EndList();

  void Null();
  void Bool(bool flag);
  void Int(int64_t number);
  void Uint(uint64_t number);
  // The shortest form that reads back as the same number. NaN and the infinities fail.
  void Double(double number);
  void Float(float number);
  // Invalid UTF-8 is replaced by U+FFFD.
  void Text(std::string_view text);
  void Base64(std::string_view bytes);

  // JSON that exists already, laid out by this writer's options. Invalid text fails.
  void Raw(std::string_view json);
  void Node(const JsonNode& node);

  // A record, a Value, or anything else that a record may hold.
  void Write(ConstRef source);

  // The keys and values of a record by its table, into the object that is open.
  void Fields(ConstRef record);

  void Fail(Error error);

  // The text, or the first failure. The writer is spent.
  Result<std::string> Finish();

 private:
  void BeginValue();
  void Open(char bracket);
  void Close(char bracket);
  void NewLine();

  std::string indent_;
  bool escape_html_;
  std::string out_;
  size_t depth_ = 0;
  bool first_ = true;  // Nothing is written yet in the innermost list or object.
  bool after_key_ = false;
  std::optional<Error> error_;
};

// The text as a JSON string, with its quotes.
std::string QuoteJson(std::string_view text, bool escape_html = true);

}  // namespace ovra
