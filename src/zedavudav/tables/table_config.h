// The columns of a table. Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/value/record.h"

namespace ovra::tables {

struct TableConfigField {
  std::string Name;  // An attribute, or a computed column.
  std::string Title;
  bool HideByDefault = false;
  bool Summable = false;
  int64_t DecimalPlaces = 0;
  bool Child = false;   // The value is that of the measure's first feature, not the job's.
  bool Custom = false;  // The value is computed.
};
RECORD(TableConfigField) = {
    FIELD(Name, "name"),
    FIELD(Title, "title"),
    FIELD(HideByDefault, "hideByDefault"),
    FIELD(Summable, "summable", kOmitEmpty),
    FIELD(DecimalPlaces, "decimalPlaces", kOmitEmpty),
    FIELD(Child, "child", kOmitEmpty),
    FIELD(Custom, "custom", kOmitEmpty),
};

struct TableConfig {
  std::string AppFeature;  // That of the page's collection, or the name of an export.
  std::string DefaultSortField;
  std::vector<TableConfigField> Fields;
};
RECORD(TableConfig) = {
    FIELD(AppFeature, "appFeature"),
    FIELD(DefaultSortField, "defaultSortField"),
    FIELD(Fields, "fields"),
};

}  // namespace ovra::tables
