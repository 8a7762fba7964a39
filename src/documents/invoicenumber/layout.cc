// The documented invoice header in layout text:
//
//   Faktnr.:    123456
//   Fakt.dato:  01.02.24
//   Forf.dato:  15.02.24
//
// Labels and values of the three rows start in the same columns on consecutive lines of a page.
//
// Each line is read in one pass, and only cells of these three labels are kept, indexed by page,
// line, columns and label: a line of many colons would otherwise make a cell for each, with
// labels and values reaching far across the line, and each candidate search all cells.
#include <algorithm>
#include <map>
#include <tuple>

#include "base/text/strings.h"
#include "base/text/utf8.h"
#include "documents/invoicenumber/invoicenumber.h"

namespace ovra::invoicenumber {
namespace {

constexpr std::string_view kNumberLabel = "Faktnr";
constexpr std::string_view kInvoiceDateLabel = "Fakt.dato";
constexpr std::string_view kDueDateLabel = "Forf.dato";
// The longest label kept, a dot included.
constexpr size_t kLongestLabel = kInvoiceDateLabel.size() + 1;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether `label` is `name`, with or without a following ".".
bool LabelIs(std::string_view label, std::string_view name) {
  return label == name ||
         (label.size() == name.size() + 1 && label.starts_with(name) && label.back() == '.');
}

// The header label that `label` stands for, or empty.
std::string_view HeaderLabel(std::string_view label) {
  for (std::string_view name : {kNumberLabel, kInvoiceDateLabel, kDueDateLabel}) {
    if (LabelIs(label, name)) return name;
  }
  return {};
}

bool IsDigits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The digits' value without leading zeros; `digits` has at most 18 of them.
std::string DecimalOf(std::string_view digits) {
  const size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

int TwoDigits(std::string_view text) { return (text[0] - '0') * 10 + (text[1] - '0'); }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Date cells by where they stand and which label they carry: the first of each kind counts.
using DateKey = std::tuple<int, int, int, int, std::string_view>;

class Header {
 public:
  void Add(const layoutCell& cell) {
    const std::string_view label = HeaderLabel(cell.label);
    if (label == kNumberLabel) {
      numbers_.push_back(cell);
    } else {
      dates_.try_emplace({cell.page, cell.line, cell.labelColumn, cell.valueColumn, label},
                         cell.value);
    }
  }

  std::optional<std::string> AgreedNumber() const {
    std::optional<std::string> agreed;
    for (const layoutCell& cell : numbers_) {
      std::optional<std::string> number = parseLayoutInvoiceNumber(cell.value);
      if (!number || !StandsInDocumentedHeader(cell)) continue;
      if (agreed && *agreed != *number) return std::nullopt;
      agreed = std::move(number);
    }
    return agreed;
  }

 private:
  bool StandsInDocumentedHeader(const layoutCell& cell) const {
    return DateOnLine(cell, cell.line + 1, kInvoiceDateLabel) &&
           DateOnLine(cell, cell.line + 2, kDueDateLabel);
  }

  bool DateOnLine(const layoutCell& cell, int line, std::string_view label) const {
    const auto found =
        dates_.find(DateKey{cell.page, line, cell.labelColumn, cell.valueColumn, label});
    return found != dates_.end() && isInvoiceDate(found->second);
  }

  std::vector<layoutCell> numbers_;
  std::map<DateKey, std::string_view> dates_;
};

}  // namespace

std::vector<layoutCell> layoutCellsInLine(int page, int line, std::string_view text) {
  std::vector<layoutCell> cells;
  size_t label_start = 0;  // Just after the last blank seen.
  int label_column = 0;
  int column = 0;  // Of the character at `i`.
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const size_t size = std::max<size_t>(text::DecodeChar(text.substr(i)).size, 1);
    if (IsBlank(c)) {
      label_start = i + 1;
      label_column = column + 1;
    } else if (c == ':' && i > label_start && i - label_start <= kLongestLabel &&
               !HeaderLabel(text.substr(label_start, i - label_start)).empty()) {
      // The value: from the first character after the blanks to the next blank.
      size_t value_start = i + 1;
      int value_column = column + 1;
      while (value_start < text.size() && IsBlank(text[value_start])) {
        ++value_start;
        ++value_column;
      }
      if (value_start < text.size()) {
        size_t value_end = value_start;
        while (value_end < text.size() && !IsBlank(text[value_end])) ++value_end;
        cells.push_back({.page = page,
                         .line = line,
                         .labelColumn = label_column,
                         .valueColumn = value_column,
                         .label = text.substr(label_start, i - label_start),
                         .value = text.substr(value_start, value_end - value_start)});
      }
    }
    i += size;
    ++column;
  }
  return cells;
}

std::optional<std::string> parseInvoiceNumberFromLayoutText(std::string_view text) {
  Header header;
  int page_index = 0;
  for (std::string_view page : text::SplitViews(text, "\f")) {
    int line_index = 0;
    for (std::string_view line : text::SplitViews(page, "\n")) {
      for (const layoutCell& cell : layoutCellsInLine(page_index, line_index, line)) {
        header.Add(cell);
      }
      ++line_index;
    }
    ++page_index;
  }
  return header.AgreedNumber();
}

std::optional<std::string> parseLayoutInvoiceNumber(std::string_view value) {
  if (value.size() > 12 || !IsDigits(value)) return std::nullopt;
  return DecimalOf(value);
}

bool isInvoiceDate(std::string_view text) {
  if (text.size() != 8 && text.size() != 10) return false;
  if (text[2] != '.' || text[5] != '.') return false;
  const std::string_view day = text.substr(0, 2);
  const std::string_view month = text.substr(3, 2);
  const std::string_view year = text.substr(6);
  if (!IsDigits(day) || !IsDigits(month) || !IsDigits(year)) return false;
  int full_year = 0;
  for (char c : year) full_year = full_year * 10 + (c - '0');
  if (year.size() == 2) full_year += full_year >= 69 ? 1900 : 2000;
  const int m = TwoDigits(month);
  const int d = TwoDigits(day);
  return m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(full_year, m);
}

}  // namespace ovra::invoicenumber
