// The label and six-digit rules over lines of text: the reading-order text of the PDF-to-text
// service, or the text objects of one content stream (raw_pdf.cc).
#include <algorithm>

#include "base/format/format.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "documents/invoicenumber/invoicenumber.h"

namespace ovra::invoicenumber {
namespace {

constexpr std::string_view kLabel = "Faktnr";
// How far from a label line its number may stand.
constexpr int kReach = 5;

// An integer with an optional sign that fits 64 bits, printed in decimal.
std::optional<std::string> SignedNumber(std::string_view text) {
  const Result<int64_t> value = text::ParseInt(text);
  if (!value) return std::nullopt;
  return Sprintf("%d", *value);
}

// 1 to 6 digits, no sign.
std::optional<std::string> parseInvoiceNumberCandidate(std::string_view text) {
  text = text::TrimSpace(text);
  if (text.empty() || text.size() > 6) return std::nullopt;
  if (!std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  return SignedNumber(text);
}

bool HasColon(std::string_view line) { return line.find(':') != std::string_view::npos; }

// Whether the nearest line above `j` that is not blank holds a ":".
bool precededByLabel(const std::vector<std::string_view>& lines, size_t j) {
  while (j > 0) {
    --j;
    if (!text::IsBlank(lines[j])) return HasColon(lines[j]);
  }
  return false;
}

std::optional<std::string> invoiceNumberBeforeLabel(const std::vector<std::string_view>& lines,
                                                    size_t i) {
  const size_t first = i >= kReach ? i - kReach : 0;
  for (size_t j = i; j-- > first;) {
    const std::string_view line = lines[j];
    if (text::IsBlank(line)) continue;
    if (HasColon(line)) return std::nullopt;
    std::optional<std::string> number = parseInvoiceNumberCandidate(line);
    if (!number) continue;
    // A number below another label belongs to that label.
    if (precededByLabel(lines, j)) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

std::optional<std::string> invoiceNumberForLabel(const std::vector<std::string_view>& lines,
                                                 size_t i, bool stopAtColonLine) {
  // On the label line itself, after its last colon.
  const std::string_view label_line = text::TrimSpace(lines[i]);
  const size_t colon = label_line.rfind(':');
  if (colon != std::string_view::npos) {
    if (auto number = SignedNumber(text::TrimSpace(label_line.substr(colon + 1)))) return number;
  }
  // Below it.
  const size_t last = std::min(lines.size() - 1, i + kReach);
  for (size_t j = i + 1; j <= last; ++j) {
    const std::string_view line = text::TrimSpace(lines[j]);
    if (line.empty()) continue;
    if (HasColon(line)) {
      if (stopAtColonLine) break;
      continue;
    }
    if (auto number = SignedNumber(line)) return number;
  }
  return invoiceNumberBeforeLabel(lines, i);
}

// The one number that all candidates agree on.
class Agreement {
 public:
  void Add(std::optional<std::string> number) {
    if (!number) return;
    if (agreed_ && *agreed_ != *number) disagree_ = true;
    if (!agreed_) agreed_ = std::move(number);
  }
  std::optional<std::string> Result() const { return disagree_ ? std::nullopt : agreed_; }

 private:
  std::optional<std::string> agreed_;
  bool disagree_ = false;
};

}  // namespace

LabelReading parseInvoiceNumberByLabel(const std::vector<std::string_view>& lines,
                                       bool stopAtColonLine) {
  LabelReading reading;
  Agreement numbers;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!text::TrimSpace(lines[i]).starts_with(kLabel)) continue;
    reading.labelSeen = true;
    numbers.Add(invoiceNumberForLabel(lines, i, stopAtColonLine));
  }
  reading.number = numbers.Result();
  return reading;
}

std::optional<std::string> parseStandaloneSixDigitInvoiceNumber(
    const std::vector<std::string_view>& lines) {
  Agreement numbers;
  for (std::string_view line : lines) {
    line = text::TrimSpace(line);
    if (line.size() == 6) numbers.Add(SignedNumber(line));
  }
  return numbers.Result();
}

std::optional<std::string> parseInvoiceNumberFromLines(const std::vector<std::string_view>& lines) {
  LabelReading reading = parseInvoiceNumberByLabel(lines, false);
  if (reading.number) return reading.number;
  if (reading.labelSeen) return std::nullopt;
  return parseStandaloneSixDigitInvoiceNumber(lines);
}

Result<std::string> extractInvoiceNumberFromText(std::string_view text) {
  std::optional<std::string> number = parseInvoiceNumberFromLines(text::SplitViews(text, "\n"));
  if (!number) return Errorf("klarte ikke å finne fakturanummeret");
  return *std::move(number);
}

}  // namespace ovra::invoicenumber
