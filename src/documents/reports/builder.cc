/*
 * Fills a report model with sections and hands out small builders that go on editing them. Each
 * section is put together first, then appended to the report behind a shared pointer that its
 * section builder also holds, so later edits show up in the report. Field rows and table cells are
 * stored as finished display text, which is why sorting and summing have to read numbers back out
 * of strings. Calls work on the rows present at that moment, so order matters: sort a table before
 * adding its sum row, and add extra rows before both.
 */
#include "documents/reports/builder.h"

#include <cmath>
#include <utility>

#include "base/log/log.h"
#include "base/text/lists.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "documents/reports/values.h"
#include "model/logic/field_logic.h"

namespace ovra::reports {
namespace {

// Makes an empty table title absent instead of an empty string. Fields sections store their title
// as given.
std::optional<std::string> TitleOrNone(std::string_view title) {
  if (title.empty()) return std::nullopt;
  return std::string(title);
}

// The layer's field sections, titled in the report's language; none when the layer document
// cannot be read.
featurelayer::FieldSections SectionHeadings(const model::Collection& col,
                                            std::string_view language) {
  const Result<model::LayerInfoPtr> info = col.Info();
  if (!info) return {};
  // A copy, so that the translated titles below do not change the layer info itself.
  featurelayer::FieldSections headings = (*info)->Sections;
  for (featurelayer::FieldSection& heading : headings) {
    for (const featurelayer::Translation& translation : (*info)->Translations) {
      if (translation.Language == language && translation.Key == heading.Title) {
        heading.Title = translation.Value;
        // Stopping matters for more than speed: the title has just changed, and a later
        // translation whose key equals the new title would replace it again.
        break;
      }
    }
  }
  return headings;
}

// The result points into `headings` and is valid only as long as that list is. Null when no
// heading has this id.
const featurelayer::FieldSection* HeadingFor(const featurelayer::FieldSections& headings,
                                             int64_t section) {
  for (const featurelayer::FieldSection& heading : headings) {
    if (heading.Id == section) return &heading;
  }
  return nullptr;
}

// Whether the text can begin a decimal number, which spares the parser texts that are none.
bool MayBeNumber(std::string_view text) {
  // Words such as "nan" and "inf" are turned away here by their first letter, and so is text with
  // a leading blank.
  return !text.empty() &&
         (text::IsAsciiDigit(text[0]) || text[0] == '-' || text[0] == '+' || text[0] == '.');
}

// Does not trim: SortNumber() trims before it calls, while WithSumRow() passes the cell as it
// stands.
std::optional<double> ReadNumber(std::string_view text) {
  if (!MayBeNumber(text)) return std::nullopt;
  const Result<double> parsed = text::ParseFiniteDouble(text);
  return parsed ? std::optional(*parsed) : std::nullopt;
}

// A cell that begins with digits is read by those digits alone, so "2024-05-01 10:00:00" sorts
// by its year and "3 daa" by 3.
std::optional<double> SortNumber(std::string_view cell) {
  size_t digits = 0;
  while (digits < cell.size() && text::IsAsciiDigit(cell[digits])) ++digits;
  // "12 daa" is cut to "12" and sorts as 12. "-3.5" has no leading digits, so the whole cell is
  // read and gives -3.5.
  return ReadNumber(text::TrimSpace(digits > 0 ? cell.substr(0, digits) : cell));
}

// What a cell sorts by, read once.
struct SortKey {
  // Empty when the cell does not read as a number; it then compares by its text.
  std::optional<double> number;
  // A view into the row's cell, so the cells must neither move nor change while keys are in use.
  std::string_view text;
  // Stays false when the row is too short to have the column.
  bool present = false;
};

// Negative, zero or positive, as a sorts before, with or after b.
int CompareKeys(const SortKey& a, const SortKey& b) {
  // Numbers count only when both sides have one: "9" sorts before "10", but "10" against "abc" is
  // decided by the bytes of the text.
  if (a.number && b.number) return *a.number < *b.number ? -1 : (*b.number < *a.number ? 1 : 0);
  return a.text.compare(b.text);
}

// A stable merge sort that stays within the list whatever the comparison answers: mixed numbers
// and texts need not be ordered consistently, and std::stable_sort requires that they are.
template <class T, class Less>
void SafeStableSort(std::vector<T>& items, const Less& less) {
  // Each pass merges runs of `width` items from the list into this buffer. Five items take three
  // passes, with widths 1, 2 and 4. An inconsistent comparison can only affect the order, as the
  // loop bounds do not depend on it. Such answers do occur: "3" goes before " 5" as numbers, " 5"
  // before "-" as text, and "-" before "3" as text.
  std::vector<T> buffer(items.size());
  for (size_t width = 1; width < items.size(); width *= 2) {
    for (size_t start = 0; start < items.size(); start += 2 * width) {
      // Both ends are clamped, so a last run may be short or its right half empty; its items are
      // then just copied over.
      const size_t middle = std::min(start + width, items.size());
      const size_t end = std::min(start + 2 * width, items.size());
      size_t left = start;
      size_t right = middle;
      size_t out = start;
      while (left < middle && right < end) {
        // The right item is taken only when it is strictly less. On a tie the left one goes first,
        // which keeps the sort stable.
        buffer[out++] = std::move(less(items[right], items[left]) ? items[right++] : items[left++]);
      }
      while (left < middle) buffer[out++] = std::move(items[left++]);
      while (right < end) buffer[out++] = std::move(items[right++]);
    }
    // Every slot of the buffer was written in this pass, so after the swap the list holds the
    // merged runs and the buffer the moved-from items.
    items.swap(buffer);
  }
}

// What WithSumRow() gathers about one column: `failed` is set by a cell that is no number,
// `counted` once a number was added, and `has_point` by a cell with a decimal point.
struct ColumnSum {
  bool failed = false;
  bool counted = false;
  bool has_point = false;
  double sum = 0;
};

// Blank when a cell could not be read, when nothing was added, or when the sum overflowed. One
// cell with a point gives the sum two decimals: "1.5" and "2" give "3.50", while "1" and "2" give
// "3".
std::string SumCell(const ColumnSum& column) {
  if (column.failed || !column.counted || !std::isfinite(column.sum)) return "";
  return column.has_point ? Sprintf("%.2f", column.sum) : Sprintf("%.0f", column.sum);
}

}  // namespace

// --- Fields sections

ReportFieldsSectionBuilder::ReportFieldsSectionBuilder(std::shared_ptr<ReportSection> outer,
                                                       std::string language)
    : outer_(std::move(outer)), language_(std::move(language)) {}

ReportFieldsSectionBuilder& ReportFieldsSectionBuilder::WithAdditionalHeader(
    std::string_view header) {
  if (header.empty()) {
    log::Error("Trying to add additional header, with no value");
    return *this;
  }
  Section().Rows.push_back({.Header = std::string(header)});
  return *this;
}

ReportFieldsSectionBuilder& ReportFieldsSectionBuilder::WithAdditionalField(
    std::string_view title, std::string_view field_name, std::string_view value) {
  if (value.empty()) {
    log::Error("Trying to add additional field, with no value");
    return *this;
  }
  // The field name makes the row reachable for WithFieldUnit() and
  // WithReplacedAliasForFieldName(), like the rows made from a feature.
  Section().Rows.push_back({.FieldName = std::string(field_name),
                            .Title = std::string(title),
                            .Value = std::string(value)});
  return *this;
}

ReportFieldsSectionBuilder& ReportFieldsSectionBuilder::WithFieldUnit(std::string_view field_name,
                                                                      std::string_view unit) {
  if (unit.empty()) return *this;
  for (ReportTitleValueRow& row : Section().Rows) {
    // The unit becomes part of the value, so a second call adds another: "12" becomes "12 daa",
    // then "12 daa daa". Header rows have no field name or value and are passed over.
    if (row.FieldName == field_name && row.Value) row.Value = Sprintf("%s %s", *row.Value, unit);
  }
  return *this;
}

ReportFieldsSectionBuilder& ReportFieldsSectionBuilder::WithReplacedAliasForFieldName(
    std::string_view field_name, std::string_view alias) {
  for (ReportTitleValueRow& row : Section().Rows) {
    if (row.FieldName == field_name && !row.Header) row.Title = std::string(alias);
  }
  return *this;
}

ReportFieldsSectionBuilder& ReportFieldsSectionBuilder::WithEmptyMessage(std::string_view message) {
  Section().EmptyMessage = std::string(message);
  return *this;
}

// --- Table sections

ReportTableSectionBuilder::ReportTableSectionBuilder(std::shared_ptr<ReportSection> outer,
                                                     std::string language,
                                                     bool allow_flexible_headers)
    : outer_(std::move(outer)),
      language_(std::move(language)),
      allow_flexible_headers_(allow_flexible_headers) {}

ReportTableSectionBuilder& ReportTableSectionBuilder::WithReplacedAliasForFieldName(
    std::string_view field_name, std::string_view alias) {
  for (ReportTableHeader& header : Section().Headers) {
    if (header.FieldName == field_name) {
      header.Title = std::string(alias);
      return *this;
    }
  }
  // With flexible headers a missing column is expected, because the table may have been built
  // without it, so nothing is logged.
  if (!allow_flexible_headers_) {
    log::Errorf("Replacing alias for field '%s' that is missing?", field_name);
  }
  return *this;
}

ReportTableSectionBuilder& ReportTableSectionBuilder::WithAdditionalTableRow(
    std::vector<std::string> cells) {
  if (allow_flexible_headers_) {
    // Only a warning: the row is still added if its cell count fits. With flexible headers the
    // number of columns depends on which fields the features have, so a fixed list of cells may
    // not match.
    log::Error("Really dangerous to add additional table row when flexible headers are allowed");
  }
  if (cells.size() != Section().Headers.size()) {
    log::Error(
        "Trying to add additional table row, with different number og values from number of "
        "headers!");
    return *this;
  }
  Section().MutableRows().push_back({std::move(cells)});
  return *this;
}

// Sorts row indexes by keys read beforehand, then moves the rows into that order. Names without a
// column are ignored; if none has one, the order stays as it is. A sum row that is already there
// is sorted along with the others.
ReportTableSectionBuilder& ReportTableSectionBuilder::WithSortByColumns(const Names& field_names) {
  ReportTableSection& table = Section();
  if (field_names.empty() || !table.Rows) return *this;
  std::vector<size_t> columns;
  for (const std::string& name : field_names) {
    for (size_t i = 0; i < table.Headers.size(); ++i) {
      if (table.Headers[i].FieldName == name) {
        columns.push_back(i);
        // Where two columns share a field name, the first one is used.
        break;
      }
    }
  }
  std::vector<ReportTableRow>& rows = *table.Rows;
  // One row's keys after another, so that comparing two rows reads two short runs.
  const size_t width = columns.size();
  // The key of `row` for the i-th sort column is at row * width + i. With two sort columns, row 3
  // has its keys at 6 and 7.
  std::vector<SortKey> keys(rows.size() * width);
  for (size_t row = 0; row < rows.size(); ++row) {
    for (size_t i = 0; i < width; ++i) {
      if (columns[i] >= rows[row].Cells.size()) continue;
      const std::string& cell = rows[row].Cells[columns[i]];
      keys[row * width + i] = {SortNumber(cell), cell, true};
    }
  }
  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  SafeStableSort(order, [&](size_t a, size_t b) {
    for (size_t i = 0; i < width; ++i) {
      const SortKey& x = keys[a * width + i];
      const SortKey& y = keys[b * width + i];
      // A cell missing on either side decides nothing, and the next sort column is tried.
      if (!x.present || !y.present) continue;
      if (const int sign = CompareKeys(x, y); sign != 0) return sign < 0;
    }
    return false;
  });
  std::vector<ReportTableRow> sorted;
  sorted.reserve(rows.size());
  // The rows move only now, after the last comparison, because the keys hold views into their
  // cells.
  for (const size_t index : order) sorted.push_back(std::move(rows[index]));
  rows = std::move(sorted);
  return *this;
}

// Adds up every row present, including rows added by hand and any earlier sum row. The new row
// gets one cell per header, and its cells are complete before it is appended, so it never counts
// itself.
ReportTableSectionBuilder& ReportTableSectionBuilder::WithSumRow(const Names& field_names,
                                                                 bool skip_empty) {
  ReportTableSection& table = Section();
  const std::vector<ReportTableRow>& rows = table.MutableRows();
  std::vector<std::string> cells;
  cells.reserve(table.Headers.size());
  for (size_t i = 0; i < table.Headers.size(); ++i) {
    const std::optional<std::string>& name = table.Headers[i].FieldName;
    if (!name || !text::ContainsString(field_names, *name)) {
      // "Total" appears only if the first column is not itself summed; otherwise its sum stands
      // there.
      cells.emplace_back(i == 0 ? "Total" : "");
      continue;
    }
    ColumnSum column;
    for (const ReportTableRow& row : rows) {
      if (i >= row.Cells.size()) continue;
      const std::string& cell = row.Cells[i];
      // Without `skip_empty`, an empty cell reads as no number and leaves the whole sum blank.
      if (skip_empty && cell.empty()) continue;
      column.has_point |= cell.contains('.');
      const std::optional<double> number = ReadNumber(cell);
      if (!number) {
        column.failed = true;
        // One unreadable cell blanks the column's sum, so that a partial sum is not shown as the
        // total.
        break;
      }
      column.sum += *number;
      column.counted = true;
    }
    cells.push_back(SumCell(column));
  }
  table.MutableRows().push_back({std::move(cells)});
  return *this;
}

// --- Image sections

ReportImageSectionBuilder::ReportImageSectionBuilder(std::shared_ptr<ReportSection> outer)
    : outer_(std::move(outer)) {}

ReportImageSectionBuilder& ReportImageSectionBuilder::WithLink(std::string_view title,
                                                               std::string_view href) {
  Section().Links.push_back({std::string(title), std::string(href)});
  return *this;
}

// --- The report

ReportBuilder::ReportBuilder(std::string title, std::string language, std::string pdf_generator_url)
    : language_(std::move(language)), pdf_generator_url_(std::move(pdf_generator_url)) {
  report_.Header.Title = std::move(title);
}

ReportBuilder NewReportBuilder(std::string title, std::string language,
                               std::string pdf_generator_url) {
  return ReportBuilder(std::move(title), std::move(language), std::move(pdf_generator_url));
}

// The report and the caller share the returned section. The caller sets the one member that its
// section builder dereferences in Section().
std::shared_ptr<ReportSection> ReportBuilder::Append(ReportSection section) {
  return report_.Sections.emplace_back(std::make_shared<ReportSection>(std::move(section)));
}

ReportBuilder& ReportBuilder::WithHeaderRow(std::string_view title, std::string_view value) {
  report_.Header.Rows.push_back({.Title = std::string(title), .Value = std::string(value)});
  return *this;
}

ReportFieldsSectionBuilder ReportBuilder::WithFieldsSectionFromFeaturePBValuesAndPBFields(
    std::string_view title, pb::PBFields& fields, const model::Collection& col,
    const pb::PBValues& values, bool with_section_headings, const Names& included_system_fields,
    const Names& excluded_fields) {
  auto section = std::make_shared<ReportFieldsSection>();
  section->Title = std::string(title);
  SortInReportOrder(fields);
  const featurelayer::FieldSections headings =
      with_section_headings ? SectionHeadings(col, language_) : featurelayer::FieldSections{};
  const ValueMap value_map = FeatureValueMap(FieldsById(fields), values, language_);

  std::optional<int64_t> previous_section;
  for (const pb::PBField& field : fields.fields()) {
    // Exclusion is tested first, so a system field named in both lists is left out.
    if (text::ContainsString(excluded_fields, field.name())) continue;
    if (field.has_logic() && field.logic().has_visibleif() &&
        !model::IsVisible(col, field, values, field.logic().visibleif())) {
      continue;
    }
    if (field.name().starts_with('_') &&
        !text::ContainsString(included_system_fields, field.name())) {
      continue;
    }
    std::string shown = DisplayText(value_map, field.name(), language_);
    // Skipped before any heading is written, so a section whose fields are all blank or hidden
    // gets no heading.
    if (text::IsBlank(shown)) continue;

    // Compares with the section of the last shown row. Shown fields in sections 1, 1, 2 get
    // headings before the first and the third. The first shown field always differs, as there is
    // no previous section yet.
    if (!headings.empty() && previous_section != field.section()) {
      const featurelayer::FieldSection* heading = HeadingFor(headings, field.section());
      if (heading != nullptr && !heading->Title.empty()) {
        section->Rows.push_back({.Header = heading->Title});
      }
    }
    previous_section = field.section();
    section->Rows.push_back({.FieldName = field.name(),
                             .Section = field.section(),
                             .Title = TranslatedAlias(field, language_),
                             .Value = std::move(shown)});
  }
  return {Append({.Fields = std::move(section)}), language_};
}

ReportFieldsSectionBuilder ReportBuilder::WithEmptyFieldsSection(std::string_view title) {
  auto section = std::make_shared<ReportFieldsSection>();
  section->Title = std::string(title);
  return {Append({.Fields = std::move(section)}), language_};
}

ReportBuilder& ReportBuilder::WithStaticHtmlSection(std::string_view url) {
  auto section = std::make_shared<ReportStaticHtmlSection>();
  // Numbered before the section is appended, so the key carries the section's own index: the third
  // section gets "[[STATIC_HTML_SECTION_2]]". Keys stay distinct as long as sections are only
  // appended.
  section->PlaceholderKey = Sprintf("[[STATIC_HTML_SECTION_%v]]", report_.Sections.size());
  section->Url = std::string(url);
  Append({.StaticHtml = std::move(section)});
  return *this;
}

ReportImageSectionBuilder ReportBuilder::WithImageSection(std::string_view b64,
                                                          std::string_view format,
                                                          std::optional<std::string> comment) {
  auto section = std::make_shared<ReportImageSection>();
  section->B64 = std::string(b64);
  section->Format = std::string(format);
  section->Comment = std::move(comment);
  return ReportImageSectionBuilder(Append({.Image = std::move(section)}));
}

ReportTableSectionBuilder ReportBuilder::WithEmptyTableSection(std::string_view title,
                                                               const Names& header_titles,
                                                               const Names& field_names) {
  auto section = std::make_shared<ReportTableSection>();
  section->Title = TitleOrNone(title);
  for (size_t i = 0; i < header_titles.size(); ++i) {
    // The titles decide the number of columns and surplus names are ignored. Titles "Plot" and
    // "Count" with the single name "plot" give the second column the name "header-field-1".
    section->Headers.push_back({header_titles[i], i < field_names.size()
                                                      ? field_names[i]
                                                      : Sprintf("header-field-%v", i)});
  }
  section->Columns = static_cast<int64_t>(header_titles.size());
  return {Append({.Table = std::move(section)}), language_, false};
}

ReportTableSectionBuilder ReportBuilder::WithTableSectionFromPBFeatures(
    std::string_view title, const Names& field_names, const pb::PBFeatures& features,
    bool allow_flexible_headers) {
  auto section = std::make_shared<ReportTableSection>();
  section->Title = TitleOrNone(title);
  // Columns follow the order of `field_names`, not that of the features' fields. A name given
  // twice makes two columns: sorting and retitling use the first, summing fills both.
  for (const std::string& name : field_names) {
    const pb::PBField* field = nullptr;
    for (const pb::PBField& candidate : features.fields().fields()) {
      if (candidate.name() == name) {
        field = &candidate;
        break;
      }
    }
    if (field == nullptr) {
      if (!allow_flexible_headers) log::Errorf("Missing field '%s' in feature for report", name);
      continue;
    }
    section->Headers.push_back({TranslatedAlias(*field, language_), name});
    ++section->Columns;
  }

  const FieldsById by_id(features.fields());
  std::vector<ReportTableRow>& rows = section->MutableRows();
  rows.reserve(features.features_size());
  for (const pb::PBSlimFeature& feature : features.features()) {
    const ValueMap value_map = FeatureValueMap(by_id, feature.values(), language_);
    ReportTableRow& row = rows.emplace_back();
    row.Cells.reserve(section->Headers.size());
    for (const ReportTableHeader& header : section->Headers) {
      // Each header made above has a field name, so the dereference holds. A cell is added even
      // when its text is empty, which keeps every row as long as the header list.
      row.Cells.push_back(DisplayText(value_map, *header.FieldName, language_));
    }
  }
  return {Append({.Table = std::move(section)}), language_, allow_flexible_headers};
}

std::string StaticHTMLTemplateKey(std::string_view name, std::string_view language) {
  std::string key = "arbeidsinstruks-" + text::ToLower(name);
  // "Planting" gives "arbeidsinstruks-planting" for "no" and "arbeidsinstruks-planting-en" for
  // "en".
  if (!language.starts_with("no")) key += Sprintf("-%s", language);
  return key;
}

}  // namespace ovra::reports
