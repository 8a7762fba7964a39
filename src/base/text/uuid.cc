/*
 * Reads a UUID by stripping its wrapping, checking the 32 digits and rebuilding the standard form
 * from them.
 */
#include "base/text/uuid.h"

#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace ovra::text {

Result<std::string> ParseUuid(std::string_view text) {
  const std::string lower = ToLowerAscii(text);
  std::string_view rest = TrimPrefix(lower, "urn:uuid:");
  if (rest.starts_with('{') && rest.ends_with('}')) rest = rest.substr(1, rest.size() - 2);

  const std::string digits = ReplaceAll(rest, "-", "");
  if (digits.size() != 32 || !HexDecode(digits)) return Errorf("invalid UUID");
  std::string standard = digits;
  // Ascending order matters: each position already counts the hyphens inserted before it.
  for (const size_t hyphen : {8U, 13U, 18U, 23U}) standard.insert(hyphen, 1, '-');
  // ReplaceAll dropped hyphens from anywhere, so this comparison rejects misplaced ones.
  if (rest != standard && rest != digits) return Errorf("invalid UUID");
  return standard;
}

}  // namespace ovra::text
