/*
 * Turns attributes into table cells, and puts headers and row order on a finished response. A row
 * is built by taking cells from AddCell() and filling them by field type and name;
 * AddHeadersAndSort() then adds the headers and moves the rows. Cells, headers and the sort column
 * are tied together only by index, so a row's cells have to follow the order of the configured
 * fields. Raw content and shown text are set separately, and sorting reads only the raw doubles.
 */
#include "zedavudav/tables/cells.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "base/oqtime/device_location.h"
#include "base/text/strings.h"
#include "model/collection/read_values.h"
#include "model/messages/values.h"

namespace ovra::tables {
namespace {

// An author is stored as parts joined by "_", of which the last two are not for display.
std::string AuthorText(const std::string& author) {
  const std::vector<std::string_view> parts = text::SplitViews(author, "_");
  // With two parts or fewer nothing would be left to show, so "Kari_stg" stays whole, while
  // "Kari_N_abcde_stg" becomes "KariN".
  if (parts.size() <= 2) return author;
  return text::Join(std::span(parts).first(parts.size() - 2), "");
}

// Reorders the row pointers, so no row message is copied. The pointers are first saved in a
// vector, because writing the new order overwrites the places they are read from. Keys 5, -1, 0,
// 9, 5 give the order 3, 0, 4, 2, 1. SortOrder() names each position once, so no row is lost or
// doubled.
void SortRows(int64_t column, svc::TableResponse& response) {
  std::vector<double> keys;
  keys.reserve(static_cast<size_t>(response.rows_size()));
  for (const svc::TableRow& row : response.rows()) keys.push_back(SortKey(row, column));
  const auto first = response.mutable_rows()->pointer_begin();
  const std::vector<svc::TableRow*> rows(first, first + response.rows_size());
  auto place = first;
  for (const size_t row : SortOrder(keys)) *place++ = rows[row];
}

}  // namespace

svc::TableCell& AddCell(svc::TableRow& row) {
  svc::TableCell& cell = *row.add_cells();
  // The new cell is already counted, so the first one gets index 0.
  cell.set_index(row.cells_size() - 1);
  return cell;
}

void SetText(svc::TableCell& cell, std::string text) {
  // The shown text is copied before the move below empties the argument. An empty text leaves it
  // unset, though the content is still set.
  if (!text.empty()) cell.set_pretty(text);
  cell.set_stringcontent(std::move(text));
}

void SetInteger(svc::TableCell& cell, int64_t number) {
  cell.set_intcontent(number);
  cell.set_pretty(std::to_string(number));
}

void createTableCell(const pb::PBField& field, const pb::PBValues& values, svc::TableCell& cell) {
  createTableCell(field, model::ValueForField(values, field), cell);
}

void createTableCell(const pb::PBField& field, const pb::PBValue* value, svc::TableCell& cell) {
  if (value == nullptr) return;
  const std::string& name = field.name();
  switch (field.type()) {
    case pb::PBField::STRING:
      SetText(cell, value->stringval());
      // Replaces only the shown text; the content keeps the full author.
      if (name.ends_with("By")) cell.set_pretty(AuthorText(value->stringval()));
      break;
    case pb::PBField::INT:
      if (name.ends_with("_Boolean")) {
        cell.set_boolcontent(value->intval() == 1);
        cell.set_pretty(value->intval() != 0 ? "Ja" : "Nei");
      } else {
        SetInteger(cell, value->intval());
      }
      break;
    case pb::PBField::FLOAT:
      // A date that was never set has no day: read as 0, it would show as 1970-01-01.
      if (name.ends_with("_Date") && !model::HoldsValue(value)) break;
      // The content stays a plain number, which lets date columns sort by time. Only the shown
      // text is rounded or made a date: 2.36 shows as "2.4".
      cell.set_doublecontent(value->doubleval());
      cell.set_pretty(name.ends_with("_Date")
                          ? oqtime::DeviceLocationSortableDateFromEpoch(value->doubleval())
                          : Sprintf("%.1f", value->doubleval()));
      break;
    case pb::PBField::BLOB:
      // The bytes themselves never enter the cell, and no shown text is set.
      cell.set_stringcontent("N/A");
      break;
    case pb::PBField::STRING_LIST: {
      const auto& entries = value->stringlistval().values();
      SetText(cell, text::Join(std::vector<std::string>(entries.begin(), entries.end()), ", "));
      break;
    }
    default:
      break;
  }
}

void AddHeadersAndSort(const TableConfig& config, svc::TableResponse& response) {
  AddHeaders(config, response);
  // When no configured field has the default sort name, the rows keep the order they came in.
  if (const std::optional<int64_t> column = SortColumn(config)) SortRows(*column, response);
}

void AddHeaders(const TableConfig& config, svc::TableResponse& response) {
  for (const TableConfigField& field : config.Fields) {
    svc::TableHeader& header = *response.add_headers();
    // Numbering goes on from the headers already there, so they match the columns only if the
    // response had none before.
    header.set_index(response.headers_size() - 1);
    header.set_label(field.Title);
    header.set_summable(field.Summable);
    header.set_hidebydefault(field.HideByDefault);
  }
}

// The last field of that name, as the headers count them.
std::optional<int64_t> SortColumn(const TableConfig& config) {
  std::optional<int64_t> column;
  for (size_t i = 0; i < config.Fields.size(); ++i) {
    // There is no break, so a later field of the same name wins.
    if (config.Fields[i].Name == config.DefaultSortField) column = static_cast<int64_t>(i);
  }
  return column;
}

double SortKey(const svc::TableRow& row, int64_t column) {
  const double value = SortValue(row, column);
  // A NaN compares false with everything, which would break the ordering that the sort requires.
  return std::isnan(value) ? 0 : value;
}

std::vector<size_t> SortOrder(std::span<const double> keys) {
  std::vector<size_t> order(keys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // What is sorted are positions; the projection looks up the key of each. Stability keeps rows
  // with equal keys in their earlier order.
  std::ranges::stable_sort(order, std::greater(), [&](size_t i) { return keys[i]; });
  return order;
}

int64_t IndexForField(const svc::TableResponse& response, std::string_view label) {
  for (const svc::TableHeader& header : response.headers()) {
    if (header.label() == label) return header.index();
  }
  return -1;
}

std::string StringValueForCellAtIndex(const svc::TableRow& row, int64_t index) {
  for (const svc::TableCell& cell : row.cells()) {
    if (cell.index() == index && cell.has_stringcontent()) return cell.stringcontent();
  }
  return "";
}

double SortValue(const svc::TableRow& row, int64_t index) {
  for (const svc::TableCell& cell : row.cells()) {
    // An integer or text cell yields the double's default of 0, so such a column does not sort by
    // its own content. Rows without the column get -1 and come after those, but before any double
    // below -1.
    if (cell.index() == index) return cell.doublecontent();
  }
  return -1;
}

}  // namespace ovra::tables
