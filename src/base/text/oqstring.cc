#include "base/text/oqstring.h"

#include <algorithm>
#include <iterator>
#include <random>

#include "base/format/format.h"
#include "base/log/log.h"
#include "base/text/encoding.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/text/utf8.h"

namespace ovra::text {
namespace {

// Client ids come from here, so the seed is wide enough for two machines never to share one.
std::mt19937_64 SeededGenerator() {
  std::random_device device;
  std::seed_seq seed = {device(), device(), device(), device(), device(), device()};
  return std::mt19937_64(seed);
}

}  // namespace

std::string RandStringWithCharset(size_t length, std::string_view charset) {
  if (charset.empty()) return "";
  thread_local std::mt19937_64 generator = SeededGenerator();
  std::uniform_int_distribution<size_t> pick(0, charset.size() - 1);
  std::string text(length, '\0');
  for (char& c : text) c = charset[pick(generator)];
  return text;
}

std::string NumbersInString(std::string_view text) {
  std::string digits;
  std::ranges::copy_if(text, std::back_inserter(digits), IsAsciiDigit);
  return digits;
}

int64_t NumberFromString(std::string_view text) {
  const Result<int64_t> number = ParseInt(NumbersInString(text));
  // The text may be a name or a phone number typed into a number field: the line gives its size.
  if (!number) log::Warnf("Unable to create number out of %v", TextSizeForLog(text));
  return number.value_or(0);
}

std::string TextSizeForLog(std::string_view text) {
  return Sprintf("<%d characters>", CharCount(text));
}

std::string HeadString(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // A log line that ends inside a character is no valid UTF-8.
  const std::string_view kept = TruncateUtf8(text, limit);
  return Sprintf("%s... (skipped %d characters)", kept, text.size() - kept.size());
}

std::string HeadBytes(std::string_view bytes, std::optional<size_t> limit) {
  constexpr size_t kDefaultCut = 5000;
  return limit ? std::string(bytes.substr(0, *limit)) : HeadString(bytes.substr(0, kDefaultCut));
}

std::string ClientIdForLog(std::string_view client_id) {
  // An e-mail address may hold "_" before its "@".
  const size_t at = client_id.rfind('@');
  const size_t end = client_id.find('_', at == std::string_view::npos ? 0 : at);
  return end == std::string_view::npos ? "*" : Sprintf("*%s", client_id.substr(end));
}

bool TrimmedStringsEqual(std::string_view a, std::string_view b) {
  return TrimSpace(a) == TrimSpace(b);
}

std::string B64Decode(std::string_view text) {
  const Result<std::string> bytes = Base64Decode(text);
  if (bytes) return Sprintf("%q\n", *bytes);
  log::Errorf("Unable to b64 decode %v: %v", text, bytes.error());
  return std::string(text);
}

std::string NameInFilename(std::string_view text) { return Join(Fields(ToUpper(text)), "_"); }

}  // namespace ovra::text
