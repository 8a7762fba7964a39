/*
 * Builds JSON text in one string, out_. Write() picks the form by the source's kind, and lists,
 * maps and records come back to it for what they hold. The Begin, End and Key() calls keep depth_,
 * first_ and after_key_, from which BeginValue() works out the comma and line break due before the
 * next value. The first failure stays in error_: from then on Write() does nothing, and Finish()
 * gives the error instead of the text.
 */
#include "base/value/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "base/format/format.h"
#include "base/oqtime/layout.h"
#include "base/text/encoding.h"
#include "base/text/utf8.h"
#include "base/value/json_document.h"
#include "base/value/layout.h"

namespace ovra {
namespace {

using enum TypeKind;

// The bytes that stand for themselves in a JSON string, whatever the options.
constexpr auto kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (int byte = 0x20; byte < 0x80; ++byte) plain[byte] = true;
  // The last three depend on escape_html, so they must reach AppendSpecial(), where that option is
  // looked at. Control bytes and those from 0x80 up stay false as well.
  for (unsigned char byte : std::string_view("\"\\<>&")) plain[byte] = false;
  return plain;
}();

// Appends the first character of `text`, which is not plain, and answers its length.
size_t AppendSpecial(std::string& out, std::string_view text, bool escape_html) {
  // The two strings run in parallel: a line feed is at index 4 of the first, and index 4 of the
  // second is "n", which gives \n.
  constexpr std::string_view kShortEscaped = "\"\\\b\f\n\r\t";
  constexpr std::string_view kShortEscapes = "\"\\bfnrt";
  if (const size_t at = kShortEscaped.find(text.front()); at != std::string_view::npos) {
    out += '\\';
    out += kShortEscapes[at];
    return 1;
  }
  const auto [code, size, valid] = text::DecodeChar(text);
  const bool html = code == '<' || code == '>' || code == '&';
  // JSON allows these two raw, but older JavaScript ends a line at them, so they are escaped
  // whatever the options.
  const bool ends_a_script_line = code == 0x2028 || code == 0x2029;
  if (!valid || code < 0x20 || ends_a_script_line || (html && escape_html)) {
    out += Sprintf("\\u%04x", static_cast<uint32_t>(code));
  } else {
    out += text.substr(0, size);
  }
  // Counts bytes of the input, not of what was appended, because the caller removes that many from
  // its text.
  return size;
}

void AppendQuoted(std::string& out, std::string_view text, bool escape_html) {
  out += '"';
  while (!text.empty()) {
    size_t run = 0;
    while (run < text.size() && kPlainBytes[static_cast<unsigned char>(text[run])]) ++run;
    out.append(text.data(), run);
    text.remove_prefix(run);
    if (!text.empty()) text.remove_prefix(AppendSpecial(out, text, escape_html));
  }
  out += '"';
}

template <class Integer>
void AppendInteger(std::string& out, Integer number) {
  // The longest 64-bit numbers, such as -9223372036854775808, take 20 characters, so to_chars()
  // cannot run out of room and its error code is not looked at.
  char digits[24];
  out.append(digits, std::to_chars(digits, std::end(digits), number).ptr);
}

void WriteValue(JsonWriter& writer, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::kNull:
      return writer.Null();
    case Value::Kind::kBool:
      return writer.Bool(*value.IfBool());
    case Value::Kind::kInt:
      return writer.Int(*value.IfInt());
    case Value::Kind::kDouble:
      return writer.Double(*value.IfDouble());
    case Value::Kind::kText:
      return writer.Text(*value.IfText());
    case Value::Kind::kBytes:
      return writer.Base64(value.IfBytes()->data);
    case Value::Kind::kTextList:
      return writer.Write(*value.IfTextList());
    case Value::Kind::kList:
      return writer.Write(*value.IfList());
    case Value::Kind::kMap:
      writer.BeginObject();
      for (const auto& [key, entry] : *value.IfMap()) {
        writer.Key(key);
        writer.Write(entry);
      }
      return writer.EndObject();
  }
}

void WriteList(JsonWriter& writer, ConstRef list) {
  writer.BeginList();
  for (size_t i = 0, size = list.Size(); i < size; ++i) writer.Write(list.At(i));
  writer.EndList();
}

void WriteMap(JsonWriter& writer, ConstRef map) {
  writer.BeginObject();
  for (const auto& [key, entry] : map.Entries()) {
    writer.Key(key);
    writer.Write(entry);
  }
  writer.EndObject();
}

bool IsEmptyCollection(ConstRef member) {
  const TypeKind kind = member.kind();
  return (kind == kList || kind == kMap || kind == kBytes) && member.IsEmpty();
}

// Records and times stay even when empty. An optional is also left out when it holds an empty
// list, map or Bytes; IsEmpty() comes first, so Content() is dereferenced only for an optional
// that is not empty.
bool MayBeOmitted(ConstRef member) {
  if (member.kind() == kRecord || member.kind() == kTime) return false;
  return member.IsEmpty() || (member.kind() == kOptional && IsEmptyCollection(*member.Content()));
}

}  // namespace

JsonWriter::JsonWriter(JsonOptions options)
    : indent_(options.indent), escape_html_(options.escape_html) {}

void JsonWriter::NewLine() {
  if (indent_.empty()) return;
  out_ += '\n';
  for (size_t level = 0; level < depth_; ++level) out_ += indent_;
}

void JsonWriter::BeginValue() {
  // A value after a key needs no separator, since the key got it. In {"a":1,"b":2}, "a" finds
  // first_ set and clears it, 1 clears after_key_, and "b" finds first_ clear and so writes the
  // comma.
  if (std::exchange(after_key_, false) || depth_ == 0) return;
  if (!std::exchange(first_, false)) out_ += ',';
  NewLine();
}

void JsonWriter::Open(char bracket) {
  // Must come before the changes to first_ and depth_: the bracket is itself a value of the outer
  // level and takes that level's comma and indentation.
  BeginValue();
  out_ += bracket;
  first_ = true;
  // What is written must be readable again, and a cycle of shared pointers must end.
  if (++depth_ > kMaxJsonDepth) Fail(Errorf("cannot write JSON more than %d deep", kMaxJsonDepth));
}

void JsonWriter::Close(char bracket) {
  // Lowered before NewLine(), so the closing bracket lines up with the line that opened it.
  --depth_;
  // If first_ is still set, nothing was written inside, and the brackets stay together as [] or
  // {}. Clearing it tells the outer level that it now has an element; otherwise [[],1] would lose
  // its comma.
  if (!std::exchange(first_, false)) NewLine();
  out_ += bracket;
}

void JsonWriter::BeginObject() { Open('{'); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginList() { Open('['); }
void JsonWriter::EndList() { Close(']'); }

void JsonWriter::Key(std::string_view key) {
  // The key goes through BeginValue() like any text and so gets the comma and the new line.
  // after_key_ is set only afterwards, for the value to consume.
  Text(key);
  out_ += ':';
  if (!indent_.empty()) out_ += ' ';
  after_key_ = true;
}

void JsonWriter::Null() {
  BeginValue();
  out_ += "null";
}

void JsonWriter::Bool(bool flag) {
  BeginValue();
  out_ += flag ? "true" : "false";
}

void JsonWriter::Int(int64_t number) {
  BeginValue();
  AppendInteger(out_, number);
}

void JsonWriter::Uint(uint64_t number) {
  BeginValue();
  AppendInteger(out_, number);
}

void JsonWriter::Double(double number) {
  if (!std::isfinite(number)) return Fail(Errorf("cannot write %v as JSON", number));
  BeginValue();
  AppendJsonDouble(out_, number);
}

void JsonWriter::Float(float number) {
  // Widening would show 0.1F as 0.10000000149011612; the double nearest to its digits does not.
  char digits[32];
  double widened = number;
  // Writes the shortest digits of the float and parses them as a double. Infinities and NaN
  // survive this as "inf" and "nan", so Double() still refuses them.
  std::from_chars(digits, std::to_chars(digits, std::end(digits), number).ptr, widened);
  Double(widened);
}

void JsonWriter::Text(std::string_view text) {
  BeginValue();
  AppendQuoted(out_, text, escape_html_);
}

void JsonWriter::Base64(std::string_view bytes) {
  BeginValue();
  out_ += '"';
  out_ += text::Base64Encode(bytes);
  out_ += '"';
}

void JsonWriter::Raw(std::string_view json) {
  const auto document = JsonDocument::Parse(json);
  if (!document) return Fail(document.error());
  // Written anew node by node, not copied. Its levels add to depth_, so text that is shallow
  // enough by itself can still exceed the limit here.
  Node(document->root());
}

void JsonWriter::Node(const JsonNode& node) {
  switch (node.kind()) {
    case JsonKind::kNull:
      return Null();
    case JsonKind::kBool:
      return Bool(*node.Bool());
    case JsonKind::kNumber: {
      // Integers are tried before doubles, because a double has 53 bits of precision and would
      // round large ones.
      if (const auto number = node.Int()) return Int(*number);
      if (const auto number = node.Uint()) return Uint(*number);
      // The search below starts here, as a dot in an earlier value would hide that this number has
      // none: 5.0 is written as 5 and then completed to 5.0.
      const size_t start = out_.size();
      Double(*node.Double());
      // Typed reading tells 5.0 from 5, so JSON that is carried along keeps them apart.
      if (out_.find_first_of(".e", start) == std::string::npos) out_ += ".0";
      return;
    }
    case JsonKind::kText:
      return Text(*node.Text());
    case JsonKind::kList:
      BeginList();
      for (JsonNode element : node.Elements()) Node(element);
      return EndList();
    case JsonKind::kObject:
      BeginObject();
      for (const auto& [key, value] : node.Members()) {
        Key(key);
        Node(value);
      }
      return EndObject();
  }
}

void JsonWriter::Write(ConstRef source) {
  // This is what ends the recursion once Open() has failed for depth.
  if (error_) return;
  // Comes before the kind, so a record's own MarshalJSON wins over its table. Such a function can
  // call Fields() for the table, but calling Write() on the same object would lead back here
  // without end.
  if (source.type().marshal != nullptr) return source.type().marshal(*this, source.address());
  switch (source.kind()) {
    case kBool:
      return Bool(*source.If<bool>());
    case kInt:
      return Int(source.Int());
    case kUint:
      return Uint(source.Uint());
    case kFloat:
      // float and double share one kind, so the size tells them apart.
      if (source.type().size == sizeof(float)) return Float(static_cast<float>(source.Float()));
      return Double(source.Float());
    case kText:
      return Text(*source.If<std::string>());
    case kBytes:
      return Base64(source.If<Bytes>()->data);
    case kTime:
      return Text(oqtime::Format(*source.If<Time>(), oqtime::kRfc3339Nano, oqtime::Zone::Utc()));
    case kValue:
      return WriteValue(*this, *source.If<Value>());
    case kRawJson:
      return source.IsEmpty() ? Null() : Raw(source.If<RawJson>()->text);
    case kOptional:
      return source.Content() ? Write(*source.Content()) : Null();
    case kList:
      return WriteList(*this, source);
    case kMap:
      return WriteMap(*this, source);
    case kRecord:
      BeginObject();
      Fields(source);
      return EndObject();
    case kOpaque:
      return Fail(Errorf("cannot write a value that has no MarshalJSON"));
  }
}

void JsonWriter::Fields(ConstRef record) {
  for (const auto& [key, slot] : record_internal::LayoutOf(record.type()).keys.entries()) {
    const ConstRef member = slot->In(record);
    const unsigned options = slot->field->options;
    // Both omissions are decided before the key is written, and before kNullWhenEmpty: an empty
    // list with kOmitEmpty and kNullWhenEmpty is left out, not null.
    if ((options & RecordOptions::kOmitEmpty) != 0 && MayBeOmitted(member)) continue;
    // Unlike kOmitEmpty, this goes by IsEmpty() alone: it also applies to records and times, and
    // does not look inside an optional.
    if ((options & RecordOptions::kOmitAbsent) != 0 && member.IsEmpty()) continue;
    Key(key);
    if ((options & RecordOptions::kNullWhenEmpty) != 0 && IsEmptyCollection(member)) {
      Null();
    } else {
      Write(member);
    }
  }
}

void JsonWriter::Fail(Error error) {
  if (!error_) error_ = std::move(error);
}

Result<std::string> JsonWriter::Finish() {
  if (error_) return *error_;
  return std::move(out_);
}

std::string QuoteJson(std::string_view text, bool escape_html) {
  std::string out;
  AppendQuoted(out, text, escape_html);
  return out;
}

}  // namespace ovra
