#include "base/sqlite/values.h"

#include <sqlite3.h>

#include "base/text/strings.h"

namespace ovra::sqlite {

std::string Placeholders(size_t count) {
  return count == 0 ? "" : text::Repeat("?,", count - 1) + "?";
}

int Row::ColumnCount() const { return sqlite3_column_count(statement_); }

bool Row::IsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int64_t Row::Int(int column) const { return sqlite3_column_int64(statement_, column); }

double Row::Double(int column) const { return sqlite3_column_double(statement_, column); }

std::string_view Row::View(int column) const {
  // In this order: fetching the bytes may convert the value and so change its length.
  const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
  if (data == nullptr) return "";
  return {data, static_cast<size_t>(sqlite3_column_bytes(statement_, column))};
}

}  // namespace ovra::sqlite
