// The debug dump of a report, line by line.
#include "base/log/log.h"
#include "base/text/strings.h"
#include "documents/reports/builder.h"

namespace ovra::reports {
namespace {

constexpr std::string_view kRule = "-----------------------------";
constexpr std::string_view kDoubleRule = "=============================";

std::string OrEmpty(const std::optional<std::string>& text) { return text.value_or(""); }

// Values, cells, footers and comments come from the order and its people (names, addresses,
// signatures), so the dump shows only whether they are there.
std::string Blanked(const std::string& value) { return value.empty() ? "" : "<redacted>"; }
// An absent value and an empty one look the same in the dump.
std::string Blanked(const std::optional<std::string>& value) { return Blanked(OrEmpty(value)); }

// Blanks cell by cell before joining, so the number of columns and the empty cells can still be
// seen: a filled cell followed by an empty one gives "<redacted>|".
std::string BlankedCells(const std::vector<std::string>& cells) {
  std::vector<std::string> blanked;
  blanked.reserve(cells.size());
  for (const std::string& cell : cells) blanked.push_back(Blanked(cell));
  return text::Join(blanked, "|");
}

// The caller works out has_rows, because a fields section holds a plain list while a table's rows
// may also be unset. The empty message is logged only when it stands in for rows.
void DumpEmptyMessageAndFooters(bool has_rows, const std::string& empty_message,
                                const std::vector<std::string>& footers) {
  if (!has_rows && !empty_message.empty()) log::Debugf("   EmptyMessage: '%v'", empty_message);
  if (footers.empty()) return;
  log::Debug(":Section:Footers:");
  for (const std::string& footer : footers) log::Debugf("   '%v'", Blanked(footer));
}

void DumpFields(const ReportFieldsSection& fields) {
  log::Debug(":Section:Fields:");
  log::Debugf("   Title: '%v'", fields.Title);
  for (const ReportTitleValueRow& row : fields.Rows) {
    // A heading row is logged by its text alone; its other members are not looked at.
    if (row.Header) {
      log::Debugf("   Header: '%v'", *row.Header);
    } else {
      // The part in brackets is the field's name and section number. A row added by hand has no
      // section, which gives "(phone/)".
      log::Debugf("   Field: '%v'(%v/%v) -> '%v'", OrEmpty(row.Title), OrEmpty(row.FieldName),
                  row.Section ? std::to_string(*row.Section) : "", Blanked(row.Value));
    }
  }
  DumpEmptyMessageAndFooters(!fields.Rows.empty(), fields.EmptyMessage, fields.Footers);
}

void DumpTable(const ReportTableSection& table) {
  log::Debug(":Section:Table:");
  // Keeps a table without a title apart from one whose title is an empty text.
  if (table.Title) {
    log::Debugf("   Title: '%v'", *table.Title);
  } else {
    log::Debug("   Title: <none>");
  }
  log::Debugf("   Columns: '%v'", table.Columns);
  // Both lists get one entry per header, even when the field name is absent, so the same position
  // in the two lines means the same column.
  std::vector<std::string> names;
  std::vector<std::string> titles;
  for (const ReportTableHeader& header : table.Headers) {
    names.push_back(OrEmpty(header.FieldName));
    titles.push_back(header.Title);
  }
  log::Debugf("   FieldNames: '%v'", text::Join(names, "|"));
  log::Debugf("   Headers: '%v'", text::Join(titles, "|"));
  // Unset rows and an empty list both count as no rows, and either lets the empty message through.
  const bool has_rows = table.Rows && !table.Rows->empty();
  if (table.Rows) {
    for (const ReportTableRow& row : *table.Rows) {
      log::Debugf("   Row: '%v'", BlankedCells(row.Cells));
    }
  }
  DumpEmptyMessageAndFooters(has_rows, table.EmptyMessage, table.Footers);
}

void DumpImage(const ReportImageSection& image) {
  log::Debug(":Section:Image:");
  // Logs the length of the encoded text, not of the image, and keeps the data itself out of the
  // log.
  log::Debugf("   B64.len: '%v'", image.B64.size());
  log::Debugf("   Format: '%v'", image.Format);
  // A comment that is present but empty still gets its line, with nothing between the quotes.
  if (image.Comment) log::Debugf("   Comment: '%v'", Blanked(image.Comment));
  for (const ReportLink& link : image.Links)
    log::Debugf("   Link: '%v' -> '%v'", link.Title, link.HRef);
}

void DumpStaticHtml(const ReportStaticHtmlSection& html) {
  log::Debug(":Section:StaticHtml:");
  // This is the text PasteStaticSections searches for in the page. A section that fails to load
  // leaves it there, and the dump then tells which URL it belongs to.
  log::Debugf("   PlaceholderKey: '%v'", html.PlaceholderKey);
  log::Debugf("   Url: '%v'", html.Url);
}

}  // namespace

// Walks the report in its own order without changing it. Titles and field names are logged as they
// are, while row values pass through Blanked; a new kind of content that may hold personal data
// needs the same treatment.
void ReportBuilder::Log() const {
  log::Debug(kDoubleRule);
  log::Debug(":Log Report:");
  log::Debug(kRule);
  log::Debug(":Language:");
  log::Debugf("   '%v'", language_);
  log::Debug(":Header:");
  log::Debugf("   Title: '%v'", report_.Header.Title);
  for (const ReportTitleValueRow& row : report_.Header.Rows) {
    log::Debugf("   Row: '%v' -> '%v'", OrEmpty(row.Title), Blanked(row.Value));
  }
  for (const std::shared_ptr<ReportSection>& section : report_.Sections) {
    log::Debug(kRule);
    // An empty slot still gets its rule, so counting the rules gives a section's index, the number
    // used in static keys.
    if (section == nullptr) continue;
    // Separate checks, not a chain: a section that held several parts would have each of them
    // logged.
    if (section->Fields) DumpFields(*section->Fields);
    if (section->Table) DumpTable(*section->Table);
    if (section->Image) DumpImage(*section->Image);
    if (section->StaticHtml) DumpStaticHtml(*section->StaticHtml);
  }
  log::Debug(kDoubleRule);
}

}  // namespace ovra::reports
