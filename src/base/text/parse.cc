#include "base/text/parse.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/text/lists.h"

namespace ovra::text {
namespace {

Error InvalidSyntax(std::string_view text) { return Errorf("parsing %q: invalid syntax", text); }
Error OutOfRange(std::string_view text) { return Errorf("parsing %q: value out of range", text); }

// std::from_chars knows "-" but not "+". A second sign keeps the "+" in place, to be refused.
std::string_view WithoutPlus(std::string_view text) {
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  return text;
}

template <typename Integer>
Result<Integer> ParseInteger(std::string_view text, int base) {
  const std::string_view digits = std::is_signed_v<Integer> ? WithoutPlus(text) : text;
  const char* end = digits.data() + digits.size();
  Integer value = 0;
  const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
  if (error == std::errc::invalid_argument || stop != end) return InvalidSyntax(text);
  if (error != std::errc()) return OutOfRange(text);
  return value;
}

// std::from_chars reports overflow and underflow alike; this gives infinity or zero.
double ReadExtreme(std::string_view number) {
  static const locale_t kPlainLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(std::string(number).c_str(), nullptr, kPlainLocale);
}

}  // namespace

Result<int64_t> ParseInt(std::string_view text, int base) {
  return ParseInteger<int64_t>(text, base);
}

Result<int32_t> ParseInt32(std::string_view text, int base) {
  return ParseInteger<int32_t>(text, base);
}

Result<uint64_t> ParseUint(std::string_view text, int base) {
  return ParseInteger<uint64_t>(text, base);
}

Result<double> ParseDouble(std::string_view text) {
  const std::string_view number = WithoutPlus(text);
  const char* end = number.data() + number.size();
  double value = 0;
  const auto [stop, error] = std::from_chars(number.data(), end, value);
  // The parenthesis belongs to "nan(payload)", which std::from_chars would accept.
  if (error == std::errc::invalid_argument || stop != end || number.ends_with(')')) {
    return InvalidSyntax(text);
  }
  if (error == std::errc()) return value;
  value = ReadExtreme(number);
  if (std::isinf(value)) return OutOfRange(text);
  return value;
}

Result<double> ParseFiniteDouble(std::string_view text) {
  ASSIGN_OR_RETURN(const double value, ParseDouble(text));
  if (!std::isfinite(value)) return InvalidSyntax(text);
  return value;
}

Result<bool> ParseBool(std::string_view text) {
  if (ContainsString({"1", "t", "T", "true", "True", "TRUE"}, text)) return true;
  if (ContainsString({"0", "f", "F", "false", "False", "FALSE"}, text)) return false;
  return InvalidSyntax(text);
}

}  // namespace ovra::text
