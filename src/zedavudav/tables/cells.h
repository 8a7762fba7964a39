// The cells, headers and order of rows that all tables have in common. All of these are pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zedavudav/tables/all_features.h"

namespace ovra::tables {

// Adds a cell for the row's next column.
svc::TableCell& AddCell(svc::TableRow& row);

// Both set the content and the text that is shown.
void SetText(svc::TableCell& cell, std::string text);
void SetInteger(svc::TableCell& cell, int64_t number);

// Fills the cell with the attribute, as its type and name ask. It stays empty without an entry,
// and so does a date whose entry holds no value.
void createTableCell(const pb::PBField& field, const pb::PBValues& values, svc::TableCell& cell);
// The same from the attribute's entry, which may be null.
void createTableCell(const pb::PBField& field, const pb::PBValue* value, svc::TableCell& cell);

// Adds the configured headers, and sorts the rows by the default column: stably, largest first.
void AddHeadersAndSort(const TableConfig& config, svc::TableResponse& response);
// The two halves of that: the headers, and the column of the sort, if the table has one.
void AddHeaders(const TableConfig& config, svc::TableResponse& response);
std::optional<int64_t> SortColumn(const TableConfig& config);
// What the sort compares: the column's SortValue(), and 0 for one that is not a number.
double SortKey(const svc::TableRow& row, int64_t column);
// The positions of the keys in the order of the sort: largest first, equal ones as they stand.
std::vector<size_t> SortOrder(std::span<const double> keys);

// The column with that heading, or -1.
int64_t IndexForField(const svc::TableResponse& response, std::string_view label);
// The column's text content, or the empty text.
std::string StringValueForCellAtIndex(const svc::TableRow& row, int64_t index);
// The column's double content; 0 for another kind, and -1 when the row lacks the column.
double SortValue(const svc::TableRow& row, int64_t index);

inline void DisableEditing(svc::EditModelField& field) { field.set_editable(false); }

}  // namespace ovra::tables
