/*
 * Recovers an invoice number from the raw bytes of a PDF. parseInvoiceNumberFromPDFBytes has
 * pdfTextObjectGroups cut the file into stream bodies and collect the strings shown with "Tj", one
 * group per body; each group then goes through the label rule as if its strings were lines. The
 * six-digit rule runs only when no group held a label line, and differing numbers give none.
 * String scanning draws on one Budgets value, whose body part is refilled for each body while the
 * file part only shrinks.
 */
#include "documents/invoicenumber/raw_pdf.h"

#include <algorithm>
#include <cstdint>

#include "base/log/log.h"
#include "documents/invoicenumber/invoicenumber.h"

namespace ovra::invoicenumber {
namespace {

// A literal string is given up when its closing parenthesis is further than this.
constexpr size_t kMaxStringReach = 1024;
// 16 × the length reaches this floor at 65,536 bytes: a body of 1,000 bytes may have 1,048,576
// bytes scanned rather than 16,000.
constexpr int64_t kMinScanBudget = 1 << 20;
constexpr int64_t kScanBudgetFactor = 16;

// ISO 32000-1, 7.2.2.
bool IsWhiteSpace(unsigned char c) {
  return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

bool IsDelimiter(unsigned char c) {
  switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
      return true;
    default:
      return false;
  }
}

bool IsBoundaryByte(unsigned char c) { return IsWhiteSpace(c) || IsDelimiter(c); }

int64_t ScanBudget(size_t length) {
  return std::max(kScanBudgetFactor * static_cast<int64_t>(length), kMinScanBudget);
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// The next keyword-bounded occurrence of `keyword` at or after `from`, or npos.
size_t FindKeyword(std::string_view bytes, std::string_view keyword, size_t from) {
  for (size_t at = bytes.find(keyword, from); at != std::string_view::npos;
       at = bytes.find(keyword, at + 1)) {
    if (pdfKeywordBoundary(bytes, at, at + keyword.size())) return at;
  }
  return std::string_view::npos;
}

// How many bytes of literal-string scanning are left: for one body and for the whole file.
struct Budgets {
  int64_t body = 0;
  int64_t file = 0;
  int64_t body_noise = 0;  // What the warning names: 16 × the body's length.
  int64_t file_noise = 0;
};

// The text objects of one body, until the body's budget runs out; false when the file's ran out,
// which ends the scanning of all bodies.
bool TextObjects(std::string_view body, Budgets& budgets, std::vector<std::string>& objects) {
  for (size_t i = 0; i < body.size();) {
    if (body[i] != '(') {
      ++i;
      continue;
    }
    // Failed scans are charged too. They are the costly ones: after one the loop moves a single
    // byte, so in a run of unclosed "(" about 1,024 bytes are read again from each.
    LiteralString string = scanPDFLiteralString(body, i);
    const auto scanned = static_cast<int64_t>(string.scanned);
    budgets.body -= scanned;
    budgets.file -= scanned;
    const bool file_spent = budgets.file <= 0;
    // Checked before the string is used, so the string that spends the last of a budget is dropped
    // even when complete. Strings collected earlier stay in `objects`.
    if (file_spent || budgets.body <= 0) {
      log::Warnf(
          "giving up on raw PDF text extraction after scanning %d bytes of parenthesis noise",
          file_spent ? budgets.file_noise : budgets.body_noise);
      // A noisy body ends only its own scanning; the bodies after it have budgets of their own.
      return !file_spent;
    }
    if (!string.complete) {
      // Only the parenthesis is passed, as a complete string may open inside the stretch just
      // given up.
      ++i;
      continue;
    }
    if (pdfOperatorFollows(body, string.end, "Tj")) objects.push_back(std::move(string.text));
    i = string.end;
  }
  return true;
}

}  // namespace

// The start and end of the data count as boundaries. In "endstream" the "stream" has a "d" before
// it and so is no keyword of its own.
bool pdfKeywordBoundary(std::string_view bytes, size_t start, size_t end) {
  const bool before = start == 0 || IsBoundaryByte(static_cast<unsigned char>(bytes[start - 1]));
  const bool after = end >= bytes.size() || IsBoundaryByte(static_cast<unsigned char>(bytes[end]));
  return before && after;
}

// For "(12) Tj" with `position` just after the ")", the space is skipped and "Tj" matches; "Tjx"
// would not, since a boundary must come after the operator.
bool pdfOperatorFollows(std::string_view bytes, size_t position, std::string_view op) {
  while (position < bytes.size() && IsWhiteSpace(static_cast<unsigned char>(bytes[position]))) {
    ++position;
  }
  if (bytes.substr(std::min(position, bytes.size())).substr(0, op.size()) != op) return false;
  const size_t after = position + op.size();
  return after >= bytes.size() || IsBoundaryByte(static_cast<unsigned char>(bytes[after]));
}

// Unescaped parentheses nest and are kept in the text: "(a(b)c)" reads "a(b)c". Test `complete`
// before using the rest: on giving up, `text` holds a partial string and `end` stays 0, while
// `scanned` is set on every way out, for the budgets.
LiteralString scanPDFLiteralString(std::string_view bytes, size_t open) {
  LiteralString result;
  int depth = 1;
  size_t i = open + 1;
  while (i < bytes.size()) {
    if (i - open > kMaxStringReach) {
      result.scanned = i - open;
      return result;
    }
    const char c = bytes[i++];
    if (c == '(') {
      result.text += c;
      ++depth;
    } else if (c == ')') {
      if (depth == 1) {
        result.end = i;
        result.scanned = i - open;
        result.complete = true;
        return result;
      }
      result.text += c;
      --depth;
    } else if (c == '\\') {
      if (i >= bytes.size()) {
        result.scanned = i - open;
        return result;
      }
      const char e = bytes[i++];
      switch (e) {
        case 'n':
          result.text += '\n';
          break;
        case 'r':
          result.text += '\r';
          break;
        case 't':
          result.text += '\t';
          break;
        case 'b':
          result.text += '\b';
          break;
        case 'f':
          result.text += '\f';
          break;
        // A backslash at the end of a line continues the string, so neither it nor the line end is
        // kept; the next case takes CR LF as one line end.
        case '\n':
          break;
        case '\r':
          if (i < bytes.size() && bytes[i] == '\n') ++i;
          break;
        default:
          if (IsOctal(e)) {
            int value = e - '0';
            // At most three octal digits: "\1012" gives "A" (octal 101 is 65) and then a plain
            // "2". The mask below cuts "\777", 511, to 255.
            for (int more = 0; more < 2 && i < bytes.size() && IsOctal(bytes[i]); ++more) {
              value = value * 8 + (bytes[i++] - '0');
            }
            result.text += static_cast<char>(value & 0xFF);
          } else {
            // "(", ")", "\" and any other byte stand for themselves.
            result.text += e;
          }
      }
    } else {
      result.text += c;
    }
  }
  result.scanned = bytes.size() - open;
  return result;
}

std::vector<std::string_view> pdfStreamBodies(std::string_view pdf) {
  constexpr std::string_view kStream = "stream";
  constexpr std::string_view kEndStream = "endstream";
  std::vector<std::string_view> bodies;
  size_t position = 0;
  while (true) {
    const size_t at = pdf.find(kStream, position);
    if (at == std::string_view::npos) break;
    const size_t after = at + kStream.size();
    if (!pdfKeywordBoundary(pdf, at, after) || after >= pdf.size()) {
      position = at + 1;
      continue;
    }
    size_t data = 0;
    if (pdf[after] == '\n') {
      data = after + 1;
    } else if (pdf[after] == '\r') {
      data = after + 1 < pdf.size() && pdf[after + 1] == '\n' ? after + 2 : after + 1;
    } else {
      position = at + 1;
      continue;
    }
    const size_t end = FindKeyword(pdf, kEndStream, data);
    // No closing keyword from here on means none for a later stream either, so stopping loses no
    // body and avoids repeated searches to the end.
    if (end == std::string_view::npos) break;
    bodies.push_back(pdf.substr(data, end - data));
    // Going on after the closing keyword means that "stream" inside a body's data starts no body.
    position = end + kEndStream.size();
  }
  return bodies;
}

std::vector<std::vector<std::string>> pdfTextObjectGroups(std::string_view pdf) {
  std::vector<std::string_view> bodies = pdfStreamBodies(pdf);
  if (bodies.empty()) bodies.push_back(pdf);
  // Many small bodies would each get the least budget: the file as a whole has one too. It is
  // larger than any one body's, so that a noisy body cannot spend it all and hide the rest.
  Budgets budgets{.file = kScanBudgetFactor * static_cast<int64_t>(pdf.size()) + kMinScanBudget,
                  .file_noise = kScanBudgetFactor * static_cast<int64_t>(pdf.size())};
  std::vector<std::vector<std::string>> groups;
  for (std::string_view body : bodies) {
    budgets.body = ScanBudget(body.size());
    budgets.body_noise = kScanBudgetFactor * static_cast<int64_t>(body.size());
    std::vector<std::string> objects;
    const bool go_on = TextObjects(body, budgets, objects);
    if (!objects.empty()) groups.push_back(std::move(objects));
    if (!go_on) break;
  }
  return groups;
}

std::optional<std::string> parseInvoiceNumberFromPDFBytes(std::string_view pdf) {
  constexpr std::string_view kEof = "%%EOF";
  const size_t first_eof = pdf.find(kEof);
  // Incremental updates may hold earlier, replaced text.
  if (first_eof != std::string_view::npos &&
      pdf.find(kEof, first_eof + 1) != std::string_view::npos) {
    return std::nullopt;
  }

  const std::vector<std::vector<std::string>> groups = pdfTextObjectGroups(pdf);
  std::vector<std::vector<std::string_view>> lines;
  // These views point into the strings of `groups`, which must outlive `lines`.
  for (const auto& group : groups) lines.emplace_back(group.begin(), group.end());

  std::vector<std::string> found;
  bool label_seen = false;
  for (const auto& group : lines) {
    LabelReading reading = parseInvoiceNumberByLabel(group, true);
    // A label in one body rules out the six-digit rule for all of them, so a stray six-digit line
    // cannot stand in for a label whose number was not found.
    label_seen = label_seen || reading.labelSeen;
    if (reading.number) found.push_back(*std::move(reading.number));
  }
  if (!label_seen) {
    for (const auto& group : lines) {
      if (auto number = parseStandaloneSixDigitInvoiceNumber(group)) found.push_back(*number);
    }
  }
  if (found.empty()) return std::nullopt;
  if (std::ranges::any_of(found, [&](const std::string& n) { return n != found.front(); })) {
    return std::nullopt;
  }
  return found.front();
}

}  // namespace ovra::invoicenumber
