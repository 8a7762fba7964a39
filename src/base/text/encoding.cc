#include "base/text/encoding.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/text/strings.h"

namespace ovra::text {
namespace {

constexpr uint8_t kNotADigit = 0xFF;

struct Alphabet {
  // The two digits of every 12 bits. Every reply to the host is encoded, some of them megabytes,
  // and this halves the look-ups.
  std::array<std::array<char, 2>, 4096> pairs{};
  std::array<uint8_t, 256> values{};

  constexpr explicit Alphabet(std::string_view digits) {
    for (size_t i = 0; i < pairs.size(); ++i) pairs[i] = {digits[i >> 6], digits[i & 63]};
    values.fill(kNotADigit);
    for (uint8_t i = 0; i < 64; ++i) values[static_cast<uint8_t>(digits[i])] = i;
  }

  uint32_t ValueOf(char digit) const { return values[static_cast<uint8_t>(digit)]; }
};

constexpr Alphabet kStandardAlphabet(
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
constexpr Alphabet kUrlAlphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");

const Alphabet& AlphabetOf(Base64 form) {
  return form == Base64::kUrl || form == Base64::kUrlRaw ? kUrlAlphabet : kStandardAlphabet;
}

bool IsPadded(Base64 form) { return form == Base64::kStandard || form == Base64::kUrl; }

// Three bytes to four digits.
void EncodeGroup(const Alphabet& alphabet, const char* in, char* out) {
  const auto byte = [in](int i) -> uint32_t { return static_cast<uint8_t>(in[i]); };
  const uint32_t bits = byte(0) << 16 | byte(1) << 8 | byte(2);
  std::memcpy(out, &alphabet.pairs[bits >> 12], 2);
  std::memcpy(out + 2, &alphabet.pairs[bits & 0xFFF], 2);
}

Error IllegalData(size_t offset) { return Errorf("illegal base64 data at input byte %d", offset); }

class Base64Decoder {
 public:
  Base64Decoder(std::string_view text, Base64 form)
      : text_(text), alphabet_(AlphabetOf(form)), padded_(IsPadded(form)) {}

  Result<std::string> Decode() {
    std::string bytes(text_.size() / 4 * 3 + 3, '\0');
    char* out = bytes.data();
    while (at_ < text_.size()) {
      out = DecodePlainGroups(out);
      ASSIGN_OR_RETURN(out, DecodeIrregularGroup(out));
    }
    bytes.resize(static_cast<size_t>(out - bytes.data()));
    return bytes;
  }

 private:
  static void WriteGroup(uint32_t bits, char* out) {
    out[0] = static_cast<char>(bits >> 16);
    out[1] = static_cast<char>(bits >> 8);
    out[2] = static_cast<char>(bits);
  }

  // The fast path: groups of four digits, up to the first line break, padding or fault.
  char* DecodePlainGroups(char* out) {
    const Alphabet& alphabet = alphabet_;
    std::string_view rest = text_.substr(at_);
    for (; rest.size() >= 4; rest.remove_prefix(4), out += 3) {
      const uint32_t a = alphabet.ValueOf(rest[0]);
      const uint32_t b = alphabet.ValueOf(rest[1]);
      const uint32_t c = alphabet.ValueOf(rest[2]);
      const uint32_t d = alphabet.ValueOf(rest[3]);
      if ((a | b | c | d) == kNotADigit) break;
      WriteGroup(a << 18 | b << 12 | c << 6 | d, out);
    }
    at_ = text_.size() - rest.size();
    return out;
  }

  // One group that may hold line breaks, or be the short last one.
  Result<char*> DecodeIrregularGroup(char* out) {
    if (!SkipLineBreaks()) return out;
    const size_t start = at_;
    uint32_t bits = 0;
    size_t digits = 0;
    for (; digits < 4 && SkipLineBreaks(); ++digits, ++at_) {
      const uint32_t value = alphabet_.ValueOf(text_[at_]);
      if (value == kNotADigit) break;
      bits |= value << (18 - 6 * digits);
    }
    if (digits < 4) RETURN_IF_ERROR(ReadEnding(start, digits));
    WriteGroup(bits, out);
    return out + digits - 1;
  }

  // After a short group come its padding and the end of the text.
  Status ReadEnding(size_t group_start, size_t digits) {
    if (at_ == text_.size()) {
      if (padded_ || digits < 2) return IllegalData(group_start);
      return {};
    }
    if (!padded_ || digits < 2) return IllegalData(at_);
    for (size_t filled = digits; filled < 4; ++filled, ++at_) {
      if (!SkipLineBreaks() || text_[at_] != '=') return IllegalData(at_);
    }
    if (SkipLineBreaks()) return IllegalData(at_);
    return {};
  }

  // Answers whether any text is left.
  bool SkipLineBreaks() {
    while (at_ < text_.size() && (text_[at_] == '\r' || text_[at_] == '\n')) ++at_;
    return at_ < text_.size();
  }

  const std::string_view text_;
  const Alphabet& alphabet_;
  const bool padded_;
  size_t at_ = 0;
};

}  // namespace

std::string Base64Encode(std::string_view bytes, Base64 form) {
  std::string text;
  const size_t size = Base64EncodedSize(bytes.size(), form);
  text.resize_and_overwrite(size, [&](char* out, size_t /*capacity*/) {
    Base64EncodeTo(bytes, out, form);
    return size;
  });
  return text;
}

size_t Base64EncodedSize(size_t byte_count, Base64 form) {
  return IsPadded(form) ? (byte_count + 2) / 3 * 4 : (byte_count * 4 + 2) / 3;
}

void Base64EncodeTo(std::string_view bytes, char* out, Base64 form) {
  const Alphabet& alphabet = AlphabetOf(form);
  for (; bytes.size() >= 3; bytes.remove_prefix(3), out += 4) {
    EncodeGroup(alphabet, bytes.data(), out);
  }
  if (bytes.empty()) return;

  const char last_bytes[3] = {bytes[0], bytes.size() == 2 ? bytes[1] : '\0', '\0'};
  char last_digits[4];
  EncodeGroup(alphabet, last_bytes, last_digits);
  const size_t digits = bytes.size() + 1;
  std::memcpy(out, last_digits, digits);
  if (IsPadded(form)) std::memset(out + digits, '=', 4 - digits);
}

Result<std::string> Base64Decode(std::string_view text, Base64 form) {
  return Base64Decoder(text, form).Decode();
}

std::string HexEncode(std::string_view bytes) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 15]);
  }
  return text;
}

Result<std::string> HexDecode(std::string_view text) {
  if (text.size() % 2 != 0) return Errorf("hexadecimal text of odd length %d", text.size());
  std::string bytes(text.size() / 2, '\0');
  for (size_t at = 0; at < text.size(); ++at) {
    const int value = HexDigitValue(text[at]);
    if (value < 0) return Errorf("illegal hexadecimal data at input byte %d", at);
    bytes[at / 2] = static_cast<char>(bytes[at / 2] << 4 | value);
  }
  return bytes;
}

int HexDigitValue(char c) {
  if (IsAsciiDigit(c)) return c - '0';
  const char lower = AsciiLower(c);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

}  // namespace ovra::text
