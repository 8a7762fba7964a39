/*
 * Parses text with simdjson and hands out the tree as small JsonNode handles. Parse() tries the
 * text as it came and, for a few error codes, once more after Repair(); the tree then belongs to
 * the JsonDocument. A JsonNode is the parser's own handle under another type, cast back for each
 * question, so walking allocates nothing and a node is of use only while its document lives.
 * ToValue() and the other walks are built on Elements() and Members(), which are empty for a node
 * of the wrong kind.
 */
#include "base/value/json_document.h"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <utility>

#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "base/text/utf8.h"
#include "base/value/json_writer.h"

namespace ovra {
namespace {

namespace dom = simdjson::dom;

// A JsonNode holds the bytes of one of the parser's handles: an element, or inside a Range an
// iterator. std::bit_cast checks that they fit.
dom::element ElementOf(const JsonNode& node) { return std::bit_cast<dom::element>(node); }

// Takes an iterator as well as an element. A node made from an iterator may only be compared or
// unpacked by Range's Iterator; kind() and the rest would misread its bytes.
template <class Handle>
JsonNode NodeOf(const Handle& handle) {
  return std::bit_cast<JsonNode>(handle);
}

template <class Item>
using IteratorOver =
    std::conditional_t<std::same_as<Item, JsonNode>, dom::array::iterator, dom::object::iterator>;

// The parser's checked conversion does the test of kind and range: 18446744073709551615 is empty
// as int64_t and filled as uint64_t, and 5.0 is empty as both.
template <class T>
std::optional<T> Get(const JsonNode& node) {
  T content{};
  if (ElementOf(node).get(content) != simdjson::SUCCESS) return std::nullopt;
  return content;
}

constexpr size_t kEscapeSize = 6;  // A backslash, "u" and four digits.

// The UTF-16 unit of the escape that `text` starts with, else 0.
int EscapedUnit(std::string_view text) {
  // The escape of unit 0 gives 0 as well. That makes no difference to RepairString(), which acts
  // on surrogates alone.
  if (text.size() < kEscapeSize || !text.starts_with("\\u")) return 0;
  int unit = 0;
  for (char c : text.substr(2, 4)) {
    const int digit = text::HexDigitValue(c);
    if (digit < 0) return 0;
    unit = unit * 16 + digit;
  }
  return unit;
}

// A character beyond U+FFFF is written as a high unit and then a low one, such as d83c and df32.
// Either of them alone is no character.
bool IsHighSurrogate(int unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(int unit) { return unit >= 0xDC00 && unit < 0xE000; }

// Each of these moves one token from `rest` to `out`, mended.
void RepairString(std::string_view& rest, std::string& out) {
  // The opening quote is copied apart, so that the next bare quote in the loop is the closing one.
  out += rest.front();
  rest.remove_prefix(1);
  while (!rest.empty()) {
    const int unit = EscapedUnit(rest);
    size_t size = std::min<size_t>(2, rest.size());
    bool valid = true;
    if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      valid = IsHighSurrogate(unit) && IsLowSurrogate(EscapedUnit(rest.substr(kEscapeSize)));
      size = valid ? 2 * kEscapeSize : kEscapeSize;
    } else if (rest.front() != '\\') {
      const text::DecodedChar decoded = text::DecodeChar(rest);
      size = decoded.size;
      valid = decoded.valid;
    }
    const std::string_view piece = rest.substr(0, size);
    out += valid ? piece : text::kReplacementText;
    rest.remove_prefix(size);
    // An escaped quote is a piece of two bytes, so this matches the closing one alone. If there is
    // none, the loop runs to the end and the second parse reports it.
    if (piece == "\"") return;
  }
}

void RepairNumber(std::string_view& rest, std::string& out) {
  // Takes the whole run of number characters, well formed or not; at the end of the text that is
  // all that remains.
  const std::string_view number = rest.substr(0, rest.find_first_not_of("+-.eE0123456789"));
  out += number;
  rest.remove_prefix(number.size());
  // Anything with a fraction, an exponent or a misplaced sign goes on unchanged, for the parser to
  // judge: 1e999 is still refused.
  if (!text::IsDigits(text::TrimPrefix(number, "-"))) return;
  using record_internal::ParseKey;
  // The added fraction makes the parser read a double where the integer fits neither 64-bit type:
  // 100000000000000000000 becomes 100000000000000000000.0, which is 1e20.
  if (!ParseKey<int64_t>(number) && !ParseKey<uint64_t>(number)) out += ".0";
}

// The parser refuses three things that peers send and that have an evident meaning: invalid UTF-8,
// unpaired surrogates, and integers beyond 64 bits. They are rare, so they are mended only after a
// first attempt has failed.
std::string Repair(std::string_view rest) {
  std::string out;
  // A first size and no limit: a replaced byte grows to the three of U+FFFD, and a long integer by
  // two.
  out.reserve(rest.size());
  while (!rest.empty()) {
    // Texts have to be told apart from the rest, or a long row of digits inside one would get a
    // ".0".
    if (rest.front() == '"') {
      RepairString(rest, out);
    } else if (rest.front() == '-' || text::IsAsciiDigit(rest.front())) {
      RepairNumber(rest, out);
    } else {
      // Brackets, literals, spaces and stray bytes pass as they are, so a fault in the structure
      // is still there for the second parse.
      out += rest.front();
      rest.remove_prefix(1);
    }
  }
  return out;
}

// The code tells the class of the trouble and not whether Repair() can mend it, so the second
// parse may fail with the same one.
bool MayBeRepaired(simdjson::error_code code) {
  return code == simdjson::UTF8_ERROR || code == simdjson::STRING_ERROR ||
         code == simdjson::NUMBER_ERROR;
}

// The text itself stays out of the error: it may hold a token.
Error SyntaxError(simdjson::error_code code) {
  switch (code) {
    case simdjson::EMPTY:
    case simdjson::UNCLOSED_STRING:
      return Errorf("invalid JSON: unexpected end of input");
    case simdjson::DEPTH_ERROR:
      return Errorf("invalid JSON: nested more than %d deep", kMaxJsonDepth);
    case simdjson::NUMBER_ERROR:
      return Errorf("invalid JSON: a number is malformed or out of range");
    case simdjson::STRING_ERROR:
    case simdjson::UNESCAPED_CHARS:
      return Errorf("invalid JSON: a text has a bad escape or a control character");
    case simdjson::CAPACITY:
    case simdjson::MEMALLOC:
      return Errorf("the JSON text is too large");
    default:
      return Errorf("invalid JSON: unexpected character or end of input");
  }
}

}  // namespace

JsonKind JsonNode::kind() const {
  switch (ElementOf(*this).type()) {
    case dom::element_type::NULL_VALUE:
      return JsonKind::kNull;
    case dom::element_type::BOOL:
      return JsonKind::kBool;
    case dom::element_type::STRING:
      return JsonKind::kText;
    case dom::element_type::ARRAY:
      return JsonKind::kList;
    case dom::element_type::OBJECT:
      return JsonKind::kObject;
    // The parser has separate types for signed, unsigned and floating numbers. They are one kind
    // here; Int(), Uint() and Double() tell what fits.
    default:
      return JsonKind::kNumber;
  }
}

std::optional<bool> JsonNode::Bool() const { return Get<bool>(*this); }
std::optional<int64_t> JsonNode::Int() const { return Get<int64_t>(*this); }
std::optional<uint64_t> JsonNode::Uint() const { return Get<uint64_t>(*this); }
std::optional<double> JsonNode::Double() const { return Get<double>(*this); }
std::optional<std::string_view> JsonNode::Text() const { return Get<std::string_view>(*this); }

JsonNode::Range<JsonNode> JsonNode::Elements() const {
  const auto list = Get<dom::array>(*this);
  // Begin and end are the same bytes, so a loop ends at once and never takes the element for an
  // iterator.
  if (!list) return {*this, *this};
  return {NodeOf(list->begin()), NodeOf(list->end())};
}

JsonNode::Range<JsonMember> JsonNode::Members() const {
  const auto object = Get<dom::object>(*this);
  if (!object) return {*this, *this};
  return {NodeOf(object->begin()), NodeOf(object->end())};
}

template <class Item>
Item JsonNode::Range<Item>::Iterator::operator*() const {
  const auto at = std::bit_cast<IteratorOver<Item>>(at_);
  if constexpr (std::same_as<Item, JsonNode>) {
    return NodeOf(*at);
  } else {
    return {at.key(), NodeOf(at.value())};
  }
}

template <class Item>
auto JsonNode::Range<Item>::Iterator::operator++() -> Iterator& {
  // The stored bytes cannot step by themselves: the iterator is taken out, moved on and put back.
  auto at = std::bit_cast<IteratorOver<Item>>(at_);
  at_ = NodeOf(++at);
  return *this;
}

// The header declares these two as extern, and the bodies above need the parser's types. Without
// these lines users of the ranges would not link.
template class JsonNode::Range<JsonNode>;
template class JsonNode::Range<JsonMember>;

size_t JsonNode::Size() const {
  constexpr size_t kHighestCount = 0xFFFFFF;  // Where the parser stops counting.
  size_t size = 0;
  if (const auto list = Get<dom::array>(*this)) size = list->size();
  if (const auto object = Get<dom::object>(*this)) size = object->size();
  // A count at the limit may stand for any larger number, so then the items are counted one by
  // one. Only one of the two loops finds something, as a node is not both a list and an object.
  if (size < kHighestCount) return size;
  size = 0;
  for ([[maybe_unused]] JsonNode element : Elements()) ++size;
  for ([[maybe_unused]] JsonMember member : Members()) ++size;
  return size;
}

// Looks at every member, without stopping at a match, because the last of a repeated key counts:
// "a" in {"a":1,"a":"<"} gives "<". Each call costs a full pass.
std::optional<JsonNode> JsonNode::Find(std::string_view key) const {
  std::optional<JsonNode> found;
  for (const JsonMember& member : Members()) {
    if (member.key == key) found = member.value;
  }
  return found;
}

// The recursion is bounded, since Parse() refuses what is nested deeper than kMaxJsonDepth.
Value JsonNode::ToValue() const {
  switch (kind()) {
    case JsonKind::kNull:
      return nullptr;
    case JsonKind::kBool:
      return *Bool();
    case JsonKind::kNumber:
      // Large integers are rounded here: 9007199254740993 becomes 9007199254740992. Int() and
      // Uint() give them exactly.
      return *Double();
    case JsonKind::kText:
      return *Text();
    case JsonKind::kList: {
      ValueList list;
      list.reserve(Size());
      for (JsonNode element : Elements()) list.push_back(element.ToValue());
      return list;
    }
    case JsonKind::kObject: {
      ValueMap map;
      for (const auto& [key, value] : Members()) {
        // Assigns over an earlier entry, so the last of a repeated key wins, as in Find(). The end
        // is only a hint for where to insert.
        map.insert_or_assign(map.end(), std::string(key), value.ToValue());
      }
      return map;
    }
  }
  std::unreachable();
}

std::string JsonNode::String() const {
  JsonWriter writer({.escape_html = false});
  writer.Node(*this);
  // Gives an empty string if the writer fails.
  return writer.Finish().value_or("");
}

Error JsonNode::Mismatch(std::string_view wanted) const {
  // In the order of JsonKind. Only a number is shown: a text may be a secret.
  static constexpr std::string_view kFound[] = {"null",   "a bool", "the number ",
                                                "a text", "a list", "an object"};
  return Errorf("cannot read %s%s as %s", kFound[std::to_underlying(kind())],
                kind() == JsonKind::kNumber ? String() : "", wanted);
}

// Holds the parser's tree alone, not the parser, and keeps its type out of the header.
struct JsonDocument::Impl {
  dom::document document;
};

Result<JsonDocument> JsonDocument::Parse(std::string_view json) {
  if (json.empty()) return SyntaxError(simdjson::EMPTY);
  auto impl = std::make_unique<Impl>();
  // Working memory for this call. The tree and its texts go into impl->document, so the parser may
  // be dropped on return.
  dom::parser parser;
  // Allocates anew for each try, because the repaired text can be longer than the first.
  const auto parse = [&](std::string_view text) {
    // The parser counts the document itself as a level.
    if (const auto code = parser.allocate(text.size(), kMaxJsonDepth + 1)) return code;
    return parser.parse_into_document(impl->document, text.data(), text.size()).error();
  };
  simdjson::error_code code = parse(json);
  // The repaired string is a temporary that lasts until parse() returns, which is long enough. The
  // second code replaces the first, so an error tells what was still wrong after mending.
  if (MayBeRepaired(code)) code = parse(Repair(json));
  if (code != simdjson::SUCCESS) return SyntaxError(code);
  return JsonDocument(std::move(impl));
}

JsonDocument::JsonDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defined here, where Impl is complete, as std::unique_ptr needs
// it to be for deleting.
JsonDocument::JsonDocument(JsonDocument&& other) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept = default;
JsonDocument::~JsonDocument() = default;

// Must not be called on a document that was moved from, which has no Impl. Nodes point to the tree
// on the heap, so they stay valid when the JsonDocument itself is moved.
JsonNode JsonDocument::root() const { return NodeOf(impl_->document.root()); }

}  // namespace ovra
