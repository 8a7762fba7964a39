/*
 * Turns values into text for printf-style formats and for JSON, durations and quoted strings.
 * Format walks the format string, parses each directive and hands it with the next argument to
 * AppendFormatted, which gets the bare text from IntegerText, RealText or PlainText and then adds
 * sign and padding. AppendDefault is the way in without a directive, and sends numbers back
 * through AppendFormatted with an empty one. Number digits come from std::to_chars, which ignores
 * the locale, and are written to a fixed buffer on the stack.
 */
#include "base/format/format.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ovra {
namespace {

// Caps widths and precisions alike. A sign, 309 digits, a point and 1000 decimals make 1311
// characters, which NumberBuffer can hold.
constexpr int kMaxWidth = 1000;

// Room for the 309 digits of the largest double and kMaxWidth decimals.
using NumberBuffer = std::array<char, 1400>;

// The view points into `buffer` and must not outlive it. Only the end pointer is used, so callers
// have to ask for no more than fits.
template <class... How>
std::string_view ToChars(NumberBuffer& buffer, How... how) {
  return {buffer.data(), std::to_chars(buffer.data(), buffer.data() + buffer.size(), how...).ptr};
}

std::string_view NonFiniteName(double value) {
  return std::isnan(value) ? "NaN" : value < 0 ? "-Inf" : "+Inf";
}

// A template because the shortest digits depend on the type: 0.1f gives "0.1" as a float, but
// "0.10000000149011612" once widened to double.
template <std::floating_point T>
std::string Shortest(T value) {
  if (!std::isfinite(value)) return std::string(NonFiniteName(value));
  const T size = std::abs(value);
  const bool plain = size == 0 || (size >= T(1e-4) && size < T(1e6));
  NumberBuffer buffer;
  return std::string(
      ToChars(buffer, value, plain ? std::chars_format::fixed : std::chars_format::scientific));
}

// Fixed notation from the shortest digits. The library's own prints every digit of a large number.
void AppendDecimal(std::string& out, double value) {
  NumberBuffer buffer;
  if (std::abs(value) < 1e15) {
    out += ToChars(buffer, value, std::chars_format::fixed);
    return;
  }
  const std::string_view text = ToChars(buffer, value, std::chars_format::scientific);
  const size_t mark = text.find('e');
  size_t exponent = 0;
  // Values here are at least 1e15 in size, so the exponent is positive and its digits start after
  // "e+".
  std::from_chars(text.data() + mark + 2, text.data() + text.size(), exponent);
  std::string digits(text.substr(0, mark));
  std::erase(digits, '.');
  // The number of characters before the point, counting a minus sign. "1.2345678901234565e+15" has
  // 17 digits and 16 before the point, giving "1234567890123456.5"; "1e+22" has one digit and is
  // filled with zeros to 23.
  const size_t whole = exponent + (value < 0 ? 2 : 1);
  digits.size() > whole ? void(digits.insert(whole, 1, '.')) : digits.resize(whole, '0');
  out += digits;
}

// `amount` divided by `unit`, a power of ten, without trailing zeros.
std::string Quotient(uint64_t amount, uint64_t unit) {
  // Adding `unit` keeps the leading zeros of the remainder: 1050 by 1000 gives 1000 + 50 = "1050",
  // then "050", then "05", so the result is "1.05". A remainder of zero leaves nothing, and then
  // there is no point either.
  std::string fraction = std::to_string(unit + amount % unit).substr(1);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  return std::to_string(amount / unit) + (fraction.empty() ? "" : ".") + fraction;
}

bool IsPrintable(UChar32 code) {
  // Separators are not in the mask, so of all spaces only the plain one is printable and U+00A0
  // gets escaped.
  constexpr uint32_t kVisible = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
  return code == ' ' || (U_GET_GC_MASK(code) & kVisible) != 0;
}

bool StartsCharacter(char byte) { return !U8_IS_TRAIL(byte); }

}  // namespace

std::string FormatDouble(double value) { return Shortest(value); }

std::string FormatDecimal(double value) {
  if (!std::isfinite(value)) return std::string(NonFiniteName(value));
  std::string out;
  AppendDecimal(out, value);
  return out;
}

void AppendJsonDouble(std::string& out, double value) {
  const double size = std::abs(value);
  if (size == 0 || (size >= 1e-6 && size < 1e21)) return AppendDecimal(out, value);
  NumberBuffer buffer;
  const std::string_view text = ToChars(buffer, value, std::chars_format::scientific);
  out += text;
  // to_chars writes at least two exponent digits, and JSON's form wants "1.5e-7" for "1.5e-07".
  // Positive exponents start at 21 here and have no zero to drop.
  if (text.contains("e-0")) out.erase(out.size() - 2, 1);
}

std::string FormatJsonDouble(double value) {
  std::string out;
  AppendJsonDouble(out, value);
  return out;
}

std::string FormatDuration(std::chrono::nanoseconds duration) {
  constexpr uint64_t kMicro = 1000, kMilli = 1000 * kMicro, kSecond = 1000 * kMilli;
  constexpr uint64_t kMinute = 60 * kSecond, kHour = 60 * kMinute;
  const auto count = static_cast<uint64_t>(duration.count());
  // Negated as unsigned, because the smallest duration has no positive counterpart in int64.
  const uint64_t size = duration.count() < 0 ? -count : count;
  std::string out = duration.count() < 0 ? "-" : "";
  if (size == 0) return "0s";
  if (size < kMicro) return out + Quotient(size, 1) + "ns";
  if (size < kMilli) return out + Quotient(size, kMicro) + "µs";
  if (size < kSecond) return out + Quotient(size, kMilli) + "ms";
  // The units test the whole size, not what is left, so an hour also prints its zeros: "1h0m0s".
  if (size >= kHour) out += std::to_string(size / kHour) + "h";
  if (size >= kMinute) out += std::to_string(size % kHour / kMinute) + "m";
  return out + Quotient(size % kMinute, kSecond) + "s";
}

std::string Quote(std::string_view text) {
  // The two strings run in parallel: the character at one position in kEscaped is written as a
  // backslash and the letter at that position in kEscapes.
  constexpr std::string_view kEscaped = "\a\b\f\n\r\t\v\\\"";
  constexpr std::string_view kEscapes = "abfnrtv\\\"";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::string out = "\"";
  for (size_t next = 0; next < text.size();) {
    const size_t at = next;
    UChar32 code;
    // Moves `next` past the character, and sets `code` negative where the bytes are not valid
    // UTF-8. Such bytes fall through to the "\x" branch together with ASCII control characters.
    U8_NEXT(bytes, next, text.size(), code);
    if (const size_t escape = kEscaped.find(text[at]); escape != kEscaped.npos) {
      out += {'\\', kEscapes[escape]};
    } else if (code >= 0 && IsPrintable(code)) {
      out += text.substr(at, next - at);
    } else if (code < 0x80) {
      for (size_t i = at; i < next; ++i) out += Sprintf("\\x%02x", bytes[i]);
    } else {
      out += code <= 0xffff ? Sprintf("\\u%04x", code) : Sprintf("\\U%08x", code);
    }
  }
  return out + '"';
}

namespace format_internal {
namespace {

// A precision of -1 means that none was given, which differs from 0: "%f" has six decimals and
// "%.0f" none. The defaults amount to a plain "%v".
struct Directive {
  std::string_view flags;
  int width = 0;
  int precision = -1;
  char verb = 'v';

  bool Hexadecimal() const { return verb == 'x' || verb == 'X'; }
};

int TakeNumber(std::string_view& text) {
  int number = 0;
  // Without digits the number stays 0 and nothing is removed, so "%.f" means a precision of 0.
  text.remove_prefix(std::from_chars(text.data(), text.data() + text.size(), number).ptr -
                     text.data());
  return std::clamp(number, 0, kMaxWidth);
}

// `text` is what follows a '%', up to and including the verb.
Directive ParseDirective(std::string_view text) {
  Directive directive{.flags = text.substr(0, text.find_first_not_of("-+# 0")),
                      .verb = text.back()};
  text.remove_prefix(directive.flags.size());
  directive.width = TakeNumber(text);
  if (text.starts_with('.')) {
    text.remove_prefix(1);
    directive.precision = TakeNumber(text);
  }
  return directive;
}

std::string TypeName(const Arg& arg) {
  // In the order of Kind, whose value is the index. The last two kinds, kError and kOther, have a
  // `type_name` instead.
  constexpr std::string_view kNames[] = {"bool", "int64", "uint64", "float32", "float64", "string"};
  return arg.type_name ? arg.type_name(arg.object)
                       : std::string(kNames[static_cast<size_t>(arg.kind)]);
}

std::string IntegerText(const Arg& arg, const Directive& directive) {
  const bool negative = arg.kind == Kind::kInt && arg.integer < 0;
  const uint64_t bits = arg.kind == Kind::kInt ? static_cast<uint64_t>(arg.integer) : arg.natural;
  NumberBuffer buffer;
  // The magnitude is negated as unsigned, so the smallest int64 works. The sign is added last, in
  // front of the precision's zeros: -7 with "%.3d" gives "-007".
  std::string text(ToChars(buffer, negative ? -bits : bits, directive.Hexadecimal() ? 16 : 10));
  if (std::ssize(text) < directive.precision)
    text.insert(0, directive.precision - text.size(), '0');
  if (directive.Hexadecimal() && directive.flags.contains('#')) text.insert(0, "0x");
  return negative ? '-' + text : text;
}

std::string RealText(const Arg& arg, const Directive& directive) {
  if (!std::isfinite(arg.real)) return std::string(NonFiniteName(arg.real));
  NumberBuffer buffer;
  if (directive.verb == 'f' || directive.verb == 'e') {
    const auto form =
        directive.verb == 'f' ? std::chars_format::fixed : std::chars_format::scientific;
    const int decimals = directive.precision < 0 ? 6 : directive.precision;
    return std::string(ToChars(buffer, arg.real, form, decimals));
  }
  if (directive.precision >= 0) {
    return std::string(ToChars(buffer, arg.real, std::chars_format::general, directive.precision));
  }
  // Cast back to float, since Arg holds both types as double.
  return arg.kind == Kind::kFloat ? Shortest(static_cast<float>(arg.real)) : Shortest(arg.real);
}

std::string PlainText(const Arg& arg, const Directive& directive) {
  std::string text;
  AppendDefault(text, arg);
  if (directive.precision >= 0) {
    int characters = 0;
    // Cuts before the first byte of the character that follows the allowed ones, so no UTF-8
    // sequence is split. With "%.2s", "æøå" counts 0 at æ, 1 at ø and 2 at å, where it ends.
    text.erase(
        std::ranges::find_if(
            text,
            [&](char c) { return StartsCharacter(c) && characters++ == directive.precision; }),
        text.end());
  }
  if (directive.verb == 'q') return Quote(text);
  if (!directive.Hexadecimal()) return text;
  std::string hex;
  for (const unsigned char byte : text) hex += Sprintf("%02x", byte);
  return hex;
}

void AppendFormatted(std::string& out, const Arg& arg, const Directive& directive) {
  const bool integer = arg.kind == Kind::kInt || arg.kind == Kind::kUint;
  const bool real = arg.kind == Kind::kFloat || arg.kind == Kind::kDouble;
  const bool number = (integer || real) && directive.verb != 'T';
  std::string text = directive.verb == 'T' ? TypeName(arg)
                     : integer             ? IntegerText(arg, directive)
                     : real                ? RealText(arg, directive)
                                           : PlainText(arg, directive);
  if (directive.verb == 'X') {
    for (char& c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (number && text[0] != '-' && text[0] != '+') {
    if (directive.flags.contains('+') && directive.verb != 'v') {
      text.insert(0, 1, '+');
    } else if (directive.flags.contains(' ')) {
      text.insert(0, 1, ' ');
    }
  }
  // Counts characters and not bytes, so that "æø" in a width of 4 gets two spaces.
  const auto missing =
      directive.width == 0 ? 0 : directive.width - std::ranges::count_if(text, StartsCharacter);
  if (missing > 0) {
    if (directive.flags.contains('-')) {
      text.append(missing, ' ');
    } else if (directive.flags.contains('0') && (!real || std::isfinite(arg.real))) {
      // Zeros go after the sign of a number: "-42" in "%05d" lacks two and becomes "-0042".
      // Infinities and NaN are padded with spaces.
      text.insert(number ? text.find_first_not_of("+- ") : 0, missing, '0');
    } else {
      text.insert(0, missing, ' ');
    }
  }
  out += text;
}

}  // namespace

void AppendDefault(std::string& out, const Arg& arg) {
  switch (arg.kind) {
    case Kind::kBool:
      out += arg.boolean ? "true" : "false";
      break;
    case Kind::kText:
      out += arg.text;
      break;
    case Kind::kError:
    case Kind::kOther:
      arg.append(out, arg.object);
      break;
    default:
      // Only the number kinds get here. AppendFormatted does not call back for them, so the two
      // cannot recurse without end.
      AppendFormatted(out, arg, {});
  }
}

std::string Format(std::string_view format, std::span<const Arg> args) {
  std::string out;
  for (size_t percent; (percent = format.find('%')) != format.npos;) {
    const size_t verb = VerbPosition(format, percent);
    // A '%' with no verb after it ends the loop, and the rest is copied as it stands: "5%" stays
    // "5%".
    if (verb == format.npos) break;
    out += format.substr(0, percent);
    if (format[verb] == '%') {
      out += '%';
    } else if (args.empty()) {
      out += format.substr(percent, verb + 1 - percent);
    } else {
      AppendFormatted(out, args[0], ParseDirective(format.substr(percent + 1, verb - percent)));
      args = args.subspan(1);
    }
    format.remove_prefix(verb + 1);
  }
  out += format;
  return out;
}

std::string Concatenate(std::span<const Arg> args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0 && args[i - 1].kind != Kind::kText && args[i].kind != Kind::kText) out += ' ';
    AppendDefault(out, args[i]);
  }
  return out;
}

std::string TypeInSignature(std::string_view signature) {
  // The compiler's signature holds "T = std::vector<int>", ended by a ';' where more follows or
  // else by the closing bracket. The smaller position wins, and a missing ';' is npos, the largest
  // of all.
  signature.remove_prefix(signature.find("T = ") + 4);
  return std::string(signature.substr(0, std::min(signature.find(';'), signature.rfind(']'))));
}

}  // namespace format_internal
}  // namespace ovra
