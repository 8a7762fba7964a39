// Texts for logs, file names and ids, and numbers picked out of free text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovra::text {

inline constexpr std::string_view kAlphanumeric =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// `length` bytes drawn uniformly from `charset` (none from an empty set). Not for secrets: those
// come from base/crypto.
std::string RandStringWithCharset(size_t length, std::string_view charset = kAlphanumeric);

// The ASCII digits of the text, in order: "1 234 kr" gives "1234".
std::string NumbersInString(std::string_view text);
inline std::string NumericsFromString(std::string_view text) { return NumbersInString(text); }
// NumbersInString as an integer. Without digits, or with too many, it warns and answers 0.
int64_t NumberFromString(std::string_view text);

// The first `limit` bytes, followed by "... (skipped N characters)" when something was left out.
std::string HeadString(std::string_view text, size_t limit = 1000);
// "<N characters>": how a log line shows a text that may hold what a user typed, a name or a
// phone number, by its length alone.
std::string TextSizeForLog(std::string_view text);
// Without a limit, HeadString of the first 5000 bytes; with one, that many bytes and no marker.
std::string HeadBytes(std::string_view bytes, std::optional<size_t> limit = std::nullopt);

// A sync client id for a log line: "IDENTIFIER_RANDOM_ENV" with the user's phone number or e-mail
// address blanked, "*_RANDOM_ENV". A text without "_" is blanked whole.
std::string ClientIdForLog(std::string_view client_id);

// True when the texts are equal apart from leading and trailing white space.
bool TrimmedStringsEqual(std::string_view a, std::string_view b);

// For logs: the decoded bytes, quoted and escaped, and a line feed. A text that is not base64 is
// logged as an error and answered as it is.
std::string B64Decode(std::string_view text);

// The words upper-cased and joined by "_": " skog  plan" becomes "SKOG_PLAN". Other characters are
// kept, so the result is not yet safe as a path; see file::SafeFileName.
std::string NameInFilename(std::string_view text);

}  // namespace ovra::text
