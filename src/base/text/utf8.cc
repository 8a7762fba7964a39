/*
 * Decodes, encodes, checks and cuts UTF-8, taking malformed input in its stride. DecodeChar holds
 * the rules of validity, and the functions that read UTF-8 advance by the size it reports. That
 * size is at least 1 for a text that is not empty, so their loops end. CharStart serves those that
 * must step back from a byte to a possible lead.
 */
#include "base/text/utf8.h"

#include <cstdint>
#include <cstring>

namespace ovra::text {
namespace {

constexpr size_t kMaxCharSize = 4;
constexpr DecodedChar kInvalidByte = {.code = kReplacementChar, .size = 1, .valid = false};

bool IsContinuation(char byte) { return (byte & 0xC0) == 0x80; }

bool IsEncodable(char32_t code) { return code < 0xD800 || (code > 0xDFFF && code <= 0x10FFFF); }

size_t EncodedSize(char32_t code) {
  if (code < 0x80) return 1;
  if (code < 0x800) return 2;
  return code < 0x10000 ? 3 : 4;
}

// Where the character that holds the byte at `position` would begin, were it valid.
size_t CharStart(std::string_view text, size_t position) {
  // Goes back three bytes at most, as no more can follow a lead. The byte reached may still be a
  // continuation byte, so callers decode from here to find out.
  size_t start = position;
  while (start > 0 && position - start < kMaxCharSize - 1 && IsContinuation(text[start])) --start;
  return start;
}

size_t ValidPrefixSize(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    // Most text is ASCII, which is skipped a word at a time.
    if (uint64_t word = 0; text.size() - at >= sizeof word) {
      std::memcpy(&word, text.data() + at, sizeof word);
      // The mask picks the top bit of each of the eight bytes, so the byte order of the machine
      // does not matter.
      if ((word & 0x8080808080808080) == 0) {
        at += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const DecodedChar c = DecodeChar(text.substr(at));
    if (!c.valid) break;
    at += c.size;
  }
  return at;
}

}  // namespace

DecodedChar DecodeChar(std::string_view text) {
  if (text.empty()) return {};
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {.code = lead, .size = 1, .valid = true};
  // 0x80 to 0xBF are continuation bytes, and leads from 0xF8 on would announce more than four
  // bytes.
  if (lead < 0xC0 || lead >= 0xF8) return kInvalidByte;

  const size_t size = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (text.size() < size) return kInvalidByte;
  // The lead keeps its low 7 - size bits. For "å", C3 A5, that is 3, and the loop makes it 3 << 6
  // | 0x25 = 0xE5.
  char32_t code = lead & (0x7FU >> size);
  for (size_t i = 1; i < size; ++i) {
    if (!IsContinuation(text[i])) return kInvalidByte;
    code = code << 6 | static_cast<char32_t>(text[i] & 0x3F);
  }
  // The size check rejects overlong forms: C0 AF gives 0x2F, which needs one byte and not two.
  if (!IsEncodable(code) || EncodedSize(code) != size) return kInvalidByte;
  return {.code = code, .size = size, .valid = true};
}

DecodedChar DecodeLastChar(std::string_view text) {
  if (text.empty()) return {};
  const std::string_view tail = text.substr(CharStart(text, text.size() - 1));
  const DecodedChar c = DecodeChar(tail);
  // A character that ends before the tail does leaves the last byte outside it, as with a stray
  // 0x80 after "å".
  return c.size == tail.size() ? c : kInvalidByte;
}

void AppendChar(std::string& out, char32_t code) {
  constexpr char32_t kLeadMarks[] = {0x00, 0xC0, 0xE0, 0xF0};
  if (!IsEncodable(code)) code = kReplacementChar;
  size_t following = EncodedSize(code) - 1;
  // The marks are indexed by the number of following bytes. For U+20AC two follow: 0xE0 | 2 gives
  // E2, then come 82 and AC.
  out.push_back(static_cast<char>(kLeadMarks[following] | code >> (6 * following)));
  while (following-- > 0) out.push_back(static_cast<char>(0x80 | (code >> (6 * following) & 0x3F)));
}

bool IsValidUtf8(std::string_view text) { return ValidPrefixSize(text) == text.size(); }

std::string ToValidUtf8(std::string_view text, std::string_view replacement) {
  std::string repaired;
  repaired.reserve(text.size());
  while (true) {
    const size_t valid = ValidPrefixSize(text);
    repaired.append(text.substr(0, valid));
    text.remove_prefix(valid);
    if (text.empty()) return repaired;
    // The front byte is invalid here. The loop below drops it with the invalid bytes right after
    // it, so that the run gets one replacement.
    repaired.append(replacement);
    while (!text.empty() && !DecodeChar(text).valid) text.remove_prefix(1);
  }
}

size_t CharCount(std::string_view text) {
  size_t count = 0;
  for (; !text.empty(); ++count) text.remove_prefix(DecodeChar(text).size);
  return count;
}

std::string_view FirstChars(std::string_view text, size_t count) {
  size_t end = 0;
  for (; count > 0 && end < text.size(); --count) end += DecodeChar(text.substr(end)).size;
  return text.substr(0, end);
}

std::string_view TruncateUtf8(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // The byte at `max_bytes` is the first to go. For "a€b" and a limit of 3 its character starts at
  // 1 and ends at 4, beyond the limit, so the cut moves back to 1.
  const size_t start = CharStart(text, max_bytes);
  const bool inside_char = start + DecodeChar(text.substr(start)).size > max_bytes;
  return text.substr(0, inside_char ? start : max_bytes);
}

std::u32string ToChars(std::string_view text) {
  std::u32string chars;
  chars.reserve(text.size());
  while (!text.empty()) {
    const DecodedChar c = DecodeChar(text);
    chars.push_back(c.code);
    text.remove_prefix(c.size);
  }
  return chars;
}

std::string FromChars(std::u32string_view chars) {
  std::string text;
  text.reserve(chars.size());
  for (char32_t code : chars) AppendChar(text, code);
  return text;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  // Latin-1 bytes equal their code points. Without the cast a negative char would become a huge
  // code and end as U+FFFD.
  for (char byte : bytes) AppendChar(text, static_cast<unsigned char>(byte));
  return text;
}

}  // namespace ovra::text
