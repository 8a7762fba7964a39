// A table of texts for a report template.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/error/error.h"
#include "base/format/format.h"
#include "base/value/record.h"

namespace ovra::model {

struct TableStructRow {
  std::vector<std::string> Cells;
};
RECORD(TableStructRow) = {FIELD(Cells, "cells")};

struct TableStruct {
  std::vector<std::string> Headers;
  std::vector<TableStructRow> Rows;

  // Replaces the headers.
  void AddHeader(std::vector<std::string> headers) { Headers = std::move(headers); }

  // Appends a row of the values in their default text forms.
  template <class... Cells>
  void AddRow(const Cells&... cells) {
    Rows.push_back({{Sprint(cells)...}});
  }

  // The table as a template's context, by its JSON keys.
  Result<ValueMap> ToJSON() const;
};
RECORD(TableStruct) = {FIELD(Headers, "headers"), FIELD(Rows, "rows")};

}  // namespace ovra::model
