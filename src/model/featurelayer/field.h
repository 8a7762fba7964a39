// A field of the layer document, and the form sections that fields are grouped in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "model/featurelayer/field_logic.h"
#include "model/featurelayer/translation.h"

namespace ovra::featurelayer {

// One choice of a field.
struct FieldCodedValue {
  std::string Name;   // Shown.
  std::string Value;  // Stored.
  bool Preferred = false;
  bool Solo = false;
};
RECORD(FieldCodedValue) = {
    FIELD(Name, "name"),
    FIELD(Value, "value"),
    FIELD(Preferred, "preferred", kOmitEmpty),
    FIELD(Solo, "solo", kOmitEmpty),
};

struct FieldDomain {
  std::string Type;
  std::string Name;
  std::vector<FieldCodedValue> CodedValues;
  std::vector<FieldCodedValue> SuggestedValues;
  std::string MultipleChoiceSeparator;  // Joins several choices into one text.
};
RECORD(FieldDomain) = {
    FIELD(Type, "type"),
    FIELD(Name, "name"),
    FIELD(CodedValues, "codedValues", kOmitEmpty),
    FIELD(SuggestedValues, "suggestedValues", kOmitEmpty),
    FIELD(MultipleChoiceSeparator, "multipleChoiceSeparator", kOmitEmpty),
};

struct TableColumn {
  std::string Name;
  std::string Alias;
  std::string Type;
};
RECORD(TableColumn) = {
    FIELD(Name, "name"),
    FIELD(Alias, "alias", kOmitEmpty),
    FIELD(Type, "type"),
};

struct Field {
  std::string Name;
  std::string Type;  // "esriFieldTypeString" and so on.
  std::string Alias;
  std::string Notes;
  bool Nullable = false;
  int32_t FieldId = 0;  // The key of this attribute's values in messages.
  bool Editable = false;
  std::string DisplayMode;  // "info", "locked" or "editable".
  std::optional<FieldDomain> Domain;
  std::optional<int64_t> Section;
  std::optional<int64_t> SortIx;
  std::optional<FieldLogic> Logic;
  std::optional<int64_t> Length;
  std::vector<TableColumn> Columns;
  int32_t TableGroup = 0;
  std::string EmptyTableBehavior;         // "hidden" hides a table without rows.
  std::vector<Translation> Translations;  // Of the alias and of the names of choices.
};
RECORD(Field) = {
    FIELD(Name, "name"),
    FIELD(Type, "type"),
    FIELD(Alias, "alias"),
    FIELD(Notes, "notes"),
    FIELD(Nullable, "nullable"),
    FIELD(FieldId, "fieldid"),
    FIELD(Editable, "editable"),
    FIELD(DisplayMode, "displayMode", kOmitEmpty),
    FIELD(Domain, "domain", kOmitEmpty),
    FIELD(Section, "section", kOmitEmpty),
    FIELD(SortIx, "sortix", kOmitEmpty),
    FIELD(Logic, "logic", kOmitEmpty),
    FIELD(Length, "length", kOmitEmpty),
    FIELD(Columns, "columns", kOmitEmpty),
    FIELD(TableGroup, "tableGroup", kOmitEmpty),
    FIELD(EmptyTableBehavior, "emptyTableBehavior", kOmitEmpty),
    FIELD(Translations, "translations", kOmitEmpty),
};

struct FieldSection {
  int64_t Id = 0;
  std::string Title;
  std::string SubTitle;
  std::string Notes;
};
RECORD(FieldSection) = {
    FIELD(Id, "id"),
    FIELD(Title, "title"),
    FIELD(SubTitle, "subtitle"),
    FIELD(Notes, "notes", kOmitEmpty),
};
using FieldSections = std::vector<FieldSection>;

}  // namespace ovra::featurelayer
