// What goes into a statement and what comes out of it.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3_stmt;

namespace ovra::sqlite {

// Bytes to store as a BLOB. A plain string is stored as TEXT, and the two never compare equal.
struct Blob {
  std::string_view bytes;
};

// The value of one "?". It keeps a temporary std::string, and only refers to any other text or
// bytes. Null, and an empty optional, are NULL.
class Param {
 public:
  using Content =
      std::variant<std::nullptr_t, int64_t, double, std::string_view, std::string, Blob>;

  // NOLINTBEGIN(google-explicit-constructor): parameters are written as {id, name, Blob{bytes}}.
  Param(std::nullptr_t) {}
  template <std::integral T>
  Param(T number) : content_(static_cast<int64_t>(number)) {}
  Param(double number) : content_(number) {}
  Param(const char* text) : content_(std::string_view(text)) {}
  Param(std::string_view text) : content_(text) {}
  Param(const std::string& text) : content_(std::string_view(text)) {}
  Param(std::string&& text) : content_(std::move(text)) {}
  Param(Blob blob) : content_(blob) {}
  template <class T>
  Param(const std::optional<T>& value) : Param(value ? Param(*value) : Param(nullptr)) {}
  // NOLINTEND(google-explicit-constructor)

  const Content& content() const { return content_; }

 private:
  Content content_;
};

using Params = std::vector<Param>;

// The ids of an IN list, of any length: any range of integers or of texts, which must outlive this.
// They are held in ascending order without repeats, so that no row is found in two chunks.
class IdList {
 public:
  template <class Range>
  IdList(const Range& ids) {  // NOLINT(google-explicit-constructor)
    using Id =
        std::conditional_t<std::integral<typename Range::value_type>, int64_t, std::string_view>;
    std::vector<Id> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    ids_.assign(sorted.begin(), std::unique(sorted.begin(), sorted.end()));
  }

  const Params& ids() const { return ids_; }

 private:
  Params ids_;
};

// "?,?,?" for a count of 3.
std::string Placeholders(size_t count);

// The current row of a query; valid only during the call that is handed it. Columns count from 0.
// Values are converted as SQLite converts them, and NULL reads as 0 or as the empty text.
class Row {
 public:
  explicit Row(sqlite3_stmt* statement) : statement_(statement) {}

  int ColumnCount() const;
  bool IsNull(int column) const;
  int64_t Int(int column) const;
  double Double(int column) const;
  // The bytes of a TEXT or a BLOB: as a copy, or in place.
  std::string Text(int column) const { return std::string(View(column)); }
  std::string_view View(int column) const;

 private:
  sqlite3_stmt* statement_;
};

}  // namespace ovra::sqlite
