// Tables of the sync server's report sections.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "zedavudav/exports/exports.h"

namespace ovra::exports {
namespace {

// Layouts spell out the reference moment of 2 January 2006, 15:04:05. This one reads texts such as
// "2024-05-01T10:00:00Z" or with an offset like "+02:00".
constexpr std::string_view kTimeLayout = "2006-01-02T15:04:05Z07:00";
constexpr std::string_view kDateLayout = "02.01.2006";
// CreationTime() tries these in order, so "DbCreated" wins when a row has several.
constexpr std::array<std::string_view, 3> kCreatedFields = {"DbCreated", "createddate",
                                                            "createdDate"};
constexpr std::array<std::string_view, 2> kModifiedFields = {"modifieddate", "modifiedDate"};

// Code lists of the incident fields.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kCodedFields = {{
    {"severity", "SeverityCode"},
    {"casetypecode", "CaseTypeCode"},
}};

bool IsOneOf(std::string_view name, std::span<const std::string_view> names) {
  return std::ranges::find(names, name) != names.end();
}

const Value* FindIn(const ValueMap& row, std::string_view name) {
  const auto found = row.find(name);
  return found == row.end() ? nullptr : &found->second;
}

// Points into the report's sections, which must outlive it.
struct rowWithTime {
  const ValueMap* row;
  Time sortTime;  // The zero time when the row has none.
};

std::optional<Time> ParsedTime(const Value& value) {
  const std::string* text = value.IfText();
  if (text == nullptr) return std::nullopt;
  Result<Time> time = oqtime::Parse(kTimeLayout, *text);
  if (!time) return std::nullopt;
  return *time;
}

// A field that is present but does not read as a time is passed over, and the next name gets its
// turn.
Time CreationTime(const ValueMap& row) {
  for (std::string_view name : kCreatedFields) {
    const Value* value = FindIn(row, name);
    if (value == nullptr) continue;
    if (std::optional<Time> time = ParsedTime(*value)) return *time;
  }
  return oqtime::kZeroTime;
}

std::string DateText(Time time) {
  return oqtime::Format(time, kDateLayout, oqtime::DeviceLocation());
}

// A text that does not read as a time is shown as it stands, unlike creation times, which then
// show as nothing.
std::string ModifiedText(const Value* value) {
  const std::string* text = value ? value->IfText() : nullptr;
  if (text == nullptr) return "";
  if (text->empty()) return "";
  if (std::optional<Time> time = ParsedTime(*value)) return DateText(*time);
  return *text;
}

// Null shows as nothing rather than as "<nil>".
std::string PlainText(const Value* value) {
  if (value == nullptr || value->IsNull()) return "";
  return value->String();
}

// A code without a label, or whose list is absent, shows as itself. With a SeverityCode list of
// {"2": "High"}, severity "2" shows "High" and "9" stays "9".
std::string Labelled(std::string text, std::string_view field, const CodeLabels* labels) {
  if (labels == nullptr) return text;
  for (const auto& [name, list] : kCodedFields) {
    if (field != name) continue;
    const auto codes = labels->find(std::string(list));
    if (codes == labels->end()) return text;
    const auto label = codes->second.find(text);
    return label == codes->second.end() ? text : label->second;
  }
  return text;
}

// The number of a numeric value: an integer, a double, or a text that reads as one.
std::optional<double> reportNumericValue(const Value* value) {
  if (value == nullptr) return std::nullopt;
  if (const int64_t* i = value->IfInt()) return static_cast<double>(*i);
  if (const double* d = value->IfDouble()) return *d;
  if (const std::string* text = value->IfText()) {
    // Blanks around the number are allowed: " 12.5 " counts as 12.5. Other texts, the empty one
    // included, have no number.
    Result<double> parsed = text::ParseFiniteDouble(text::TrimSpace(*text));
    if (parsed) return *parsed;
  }
  return std::nullopt;
}

// As the integer it stands for, when it is one within 64 bits.
std::optional<int64_t> WholeNumber(const Value* value, double number) {
  // Taken from the value and not from `number`, because a double cannot hold every integer beyond
  // 2^53: 9007199254740993 would come back as 9007199254740992.
  if (const int64_t* i = value->IfInt()) return *i;
  if (std::trunc(number) != number) return std::nullopt;
  // 2^63 is the first double beyond the range.
  if (number < -9.2233720368547758e18 || number >= 9.2233720368547758e18) return std::nullopt;
  // The tests above have to come first, as converting a double outside the range is undefined. NaN
  // differs from itself and fails the first; the infinities fail the second.
  return static_cast<int64_t>(number);
}

// Without an exponent: the shortest digits that read back as the number, or `decimals` of them.
std::string Fixed(double number, std::optional<int> decimals = std::nullopt) {
  // Room for any double: the largest has 309 digits before the point, which with a sign, the point
  // and 17 decimals makes 328 characters. Callers must not ask for many more decimals, since the
  // conversion's error is not looked at.
  char buffer[400];
  const auto end =
      decimals ? std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed,
                               *decimals)
               : std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
  return std::string(buffer, end.ptr);
}

// Starts as a text cell; in a summable column a number is added and takes over the pretty text.
// With one decimal place, "12.34" keeps its string content, gets the double 12.34 and shows
// "12.3". Without decimal places, "12.0" becomes the integer 12 and "12.5" stays a double.
svc::TableCell buildReportTableCell(int64_t index, const Value* raw, std::string text,
                                    const tables::TableConfigField& field) {
  svc::TableCell cell;
  cell.set_index(index);
  cell.set_stringcontent(text);
  cell.set_pretty(std::move(text));
  if (!field.Summable) return cell;
  const std::optional<double> number = reportNumericValue(raw);
  // A summable column may hold values that are no numbers; such a cell stays text and has no
  // numeric content.
  if (!number) return cell;
  if (field.DecimalPlaces > 0) {
    cell.set_doublecontent(*number);
    // The cap of 17 keeps a large configured value within the buffer of Fixed(). Only the shown
    // text is rounded; the cell's number is not.
    cell.set_pretty(Fixed(*number, static_cast<int>(std::min<int64_t>(field.DecimalPlaces, 17))));
  } else if (const std::optional<int64_t> whole = WholeNumber(raw, *number)) {
    cell.set_intcontent(*whole);
    cell.set_pretty(Sprintf("%d", *whole));
  } else {
    cell.set_doublecontent(*number);
    cell.set_pretty(Fixed(*number));
  }
  return cell;
}

// A creation column shows the row's sort time, whichever of the creation names it goes by. A
// "createddate" column thus shows the day of "DbCreated" when the row has both, and the order of
// rows agrees with what is shown.
std::string CellText(const rowWithTime& row, const tables::TableConfigField& field,
                     const CodeLabels* labels) {
  if (IsOneOf(field.Name, kCreatedFields)) {
    return oqtime::IsZero(row.sortTime) ? "" : DateText(row.sortTime);
  }
  const Value* value = FindIn(*row.row, field.Name);
  if (IsOneOf(field.Name, kModifiedFields)) return ModifiedText(value);
  return Labelled(PlainText(value), field.Name, labels);
}

// The sort field must also be one of the table's columns; otherwise the rows keep the order of the
// sections.
bool SortsByCreation(const tables::TableConfig& config) {
  if (!IsOneOf(config.DefaultSortField, kCreatedFields)) return false;
  return std::ranges::any_of(config.Fields, [&](const tables::TableConfigField& field) {
    return field.Name == config.DefaultSortField;
  });
}

}  // namespace

const tables::TableConfig* getExportReportsTableConfig(std::span<const tables::TableConfig> configs,
                                                       std::string_view app_feature) {
  const auto found = std::ranges::find(configs, app_feature, &tables::TableConfig::AppFeature);
  if (found != configs.end()) return &*found;
  log::Errorf("Missing table config for ExportReports appFeature: %s", app_feature);
  return nullptr;
}

svc::TableResponse buildTableResponseFromSections(
    std::span<const syncreports::FeatureModel* const> sections, const CodeLabels* labels,
    const tables::TableConfig& config) {
  svc::TableResponse response;
  for (size_t i = 0; i < config.Fields.size(); ++i) {
    const tables::TableConfigField& field = config.Fields[i];
    svc::TableHeader& header = *response.add_headers();
    header.set_index(static_cast<int64_t>(i));
    header.set_label(field.Title);
    header.set_summable(field.Summable);
    header.set_hidebydefault(field.HideByDefault);
  }

  std::vector<rowWithTime> rows;
  for (const syncreports::FeatureModel* section : sections) {
    // The rows are pointed to, not copied, so the sections must stay unchanged until the response
    // is built.
    for (const ValueMap& row : section->Rows) rows.push_back({&row, CreationTime(row)});
  }
  // Newest first; rows of one time keep the server's order, and rows without one come last.
  if (SortsByCreation(config)) {
    std::ranges::stable_sort(rows, std::greater<>(), &rowWithTime::sortTime);
  }

  for (const rowWithTime& row : rows) {
    svc::TableRow& out = *response.add_rows();
    for (size_t i = 0; i < config.Fields.size(); ++i) {
      const tables::TableConfigField& field = config.Fields[i];
      // The number of a cell comes from this raw value, because the text beside it may already be
      // a date or a label.
      const Value* raw = FindIn(*row.row, field.Name);
      *out.add_cells() =
          buildReportTableCell(static_cast<int64_t>(i), raw, CellText(row, field, labels), field);
    }
    // A row that lacks these fields gets empty texts as its job id and is still shown.
    out.mutable_jobid()->set_globalid(PlainText(FindIn(*row.row, "GlobalID")));
    out.mutable_jobid()->set_collection(PlainText(FindIn(*row.row, "Collection")));
  }
  return response;
}

std::string sanitizeExportReportFilenamePart(std::string_view text) {
  // Trimming comes first, so outer blanks vanish while inner ones become "_": " 2024/2025 A "
  // gives "2024_2025_A".
  std::string out(text::TrimSpace(text));
  for (char& c : out) {
    if (std::string_view(" /\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  return out;
}

}  // namespace ovra::exports
