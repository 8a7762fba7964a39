/*
 * Passes a log through a fixed list of RE2 patterns, each of which replaces its matches throughout
 * the text that the rules before it have left.
 */
#include "devadav/supportlogs/redaction.h"

#include <re2/re2.h>

#include <array>

namespace ovra::supportlogs {
namespace {

struct Rule {
  // Bytes are matched, not characters: as UTF-8, a secret would end at its first invalid byte.
  Rule(const char* pattern, const char* replacement)
      : pattern(pattern, RE2::Latin1), replacement(replacement) {}

  RE2 pattern;
  const char* replacement;
};

// In the order in which they are applied.
const std::array<Rule, 6>& Rules() {
  // Built at the first call and kept until the process ends, so the patterns are compiled once.
  // The order matters: in "access_token=Bearer abc" the bearer rule must take "abc" first, since
  // the rule for named values takes only the word "Bearer". In that rule \1 and \2 keep label and
  // separator: "password: abc" becomes "password: [REDACTED]".
  static const auto* const rules = new std::array<Rule, 6>{{
      {R"re((?i)\bBearer[ \t]+[A-Za-z0-9._~+/=-]+)re", "Bearer [REDACTED]"},
      {R"re(\b[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\b)re", "[REDACTED JWT]"},
      {R"re((?i)\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}\b)re", "[REDACTED EMAIL]"},
      {R"re((?i)\b(access[_-]?token|refresh[_-]?token|id[_-]?token|auth[_-]?token|api[_-]?key|)re"
       R"re(password)(["']?[ \t]*[:=][ \t]*))re"
       R"re(("(?:\\.|[^"\\\r\n])*"|'(?:\\.|[^'\\\r\n])*'|[^"'\s,;]+))re",
       R"(\1\2[REDACTED])"},
      {R"re(\+[0-9][0-9 ()-]{6,}[0-9])re", "[REDACTED PHONE]"},
      {R"re((?i)\b(phone(?:[_-]?number)?|mobile(?:[_-]?number)?|telefon(?:nummer)?|)re"
       R"re(mobil(?:nummer)?)(["']?[ \t]*[:=][ \t]*["']?|[ \t]+)([0-9][0-9 ()-]{5,}[0-9]))re",
       R"(\1\2[REDACTED PHONE])"},
  }};
  return *rules;
}

}  // namespace

std::string Redact(std::string log) {
  for (const Rule& rule : Rules()) RE2::GlobalReplace(&log, rule.pattern, rule.replacement);
  return log;
}

}  // namespace ovra::supportlogs
