/*
 * Converts attribute values between loosely typed maps by name and typed entries by field id. On
 * the way in, PBFieldsFromMap walks the field list, and Store picks the conversion by the field's
 * type; an entry that ends up without a value is dropped. On the way out, ToMap finds each entry's
 * name and type in AttributeIdMaps and lets MapValue read it. SetValue stands apart: it overwrites
 * an entry in place and follows the kind of the value, not the field's type. Values reach logs and
 * errors through ValueForLog or as a size where they may hold what a user typed.
 */
#include "model/collection/attribute_map.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_set>
#include <utility>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/encoding.h"
#include "base/text/oqstring.h"
#include "base/text/parse.h"
#include "base/text/utf8.h"
#include "base/value/json.h"
#include "base/value/number.h"
#include "model/collection/fields.h"
#include "model/collection/read_values.h"

namespace ovra::model {
namespace {

// The Store functions put a map's value into the field's entry, or leave that without a value.

Status StoreInt(const Value& value, const std::string& name, pb::PBValue& entry) {
  // The kinds are tried from exact to loose: an integer as it is, a decimal cut towards zero (-2.9
  // gives -2, and 1e300 the largest int64), then text. Other kinds, yes/no among them, fail.
  if (const int64_t* number = value.IfInt()) {
    entry.set_intval(*number);
  } else if (const double* real = value.IfDouble()) {
    entry.set_intval(TruncateToInt64(*real));
  } else if (!value.IfText()) {
    return Errorf("unable to make %v into an int64 for field %v", ValueForLog(value), name);
  } else if (const Result<int64_t> parsed = text::ParseInt(value.AsText())) {
    // Text that is an integer as a whole, such as "-5", is stored without a warning.
    entry.set_intval(*parsed);
  } else {
    // What was typed may be a name or a phone number: the lines give only its size.
    const std::string typed = text::TextSizeForLog(value.AsText());
    log::Warnf("unable to cast value of %v (%T) to int64 for field %v", typed, value, name);
    // Looser reading for the rest: "1 234 stk" gives 1234. The field gets an entry even when the
    // text has no digits.
    entry.set_intval(text::NumberFromString(value.AsText()));
  }
  return {};
}

// Takes decimals only. An integer value or a text such as "2.5" fails the conversion; just the
// texts "" and "NaN" are passed over.
Status StoreDouble(const Value& value, const std::string& name, pb::PBValue& entry) {
  const double* number = value.IfDouble();
  // An infinity is skipped as NaN is: no JSON holds it, so every answer with it would fail.
  if (number != nullptr ? !std::isfinite(*number) : value == "" || value == "NaN") {
    log::Debugf("Skipping value '%v' for field %v", value, name);
    // Success without a value set: PBFieldsFromMap sees the empty entry and adds nothing for the
    // field.
    return {};
  }
  if (number == nullptr) {
    return Errorf("unable to make field %v value %v into a float for field %v", name,
                  ValueForLog(value), name);
  }
  entry.set_doubleval(*number);
  return {};
}

// A blob or a table that cannot be read is logged and left out, or fails the conversion.

Status StoreBlob(const Value& value, const std::string& name, pb::PBValue& entry,
                 Unreadable unreadable) {
  // Raw bytes are stored as they are; only text goes through base64.
  if (const Bytes* bytes = value.IfBytes()) {
    entry.set_blobval(bytes->data);
    return {};
  }
  if (!value.IfText()) {
    if (unreadable == Unreadable::kFails) {
      return Errorf("unable to make %v into bytes for field %v", ValueForLog(value), name);
    }
    log::Warnf("Unknown data type %v for attribute %v", ValueForLog(value), name);
    return {};
  }
  // Empty text decodes to no bytes, which still counts as a value, so the field gets an entry with
  // an empty blob.
  Result<std::string> decoded = text::Base64Decode(value.AsText());
  if (decoded) {
    entry.set_blobval(*std::move(decoded));
  } else if (unreadable == Unreadable::kFails) {
    return decoded.error().Wrap(
        Sprintf("unable to make %v into bytes for field %v", ValueForLog(value), name));
  } else {
    (void)log::Failuref(decoded.error(), "Unable to convert to string %v to bytes for attribute %v",
                        ValueForLog(value), name);
  }
  return {};
}

Status StoreTable(const Value& value, const std::string& name, pb::PBValue& entry,
                  Unreadable unreadable) {
  Result<pb::PBValueTable> table = parseTableValue(value);
  // The entry is touched only after the whole table has been read, so a table that fails halfway
  // leaves no rows behind.
  if (table) {
    *entry.mutable_tableval() = *std::move(table);
  } else if (unreadable == Unreadable::kFails) {
    return table.error().Wrap(Sprintf("unable to read the table value for field %v", name));
  } else {
    log::Warnf("Unable to parse table value for field %v: %v", name, table.error());
  }
  return {};
}

Status Store(const Value& value, const pb::PBField& field, pb::PBValue& entry,
             Unreadable unreadable) {
  const std::string& name = field.name();
  switch (field.type()) {
    case pb::PBField::STRING:
      // Any kind is accepted here and stored in its printed form: the decimal 1500000 becomes
      // "1.5e+06".
      entry.set_stringval(value.String());
      return {};
    case pb::PBField::INT:
      return StoreInt(value, name, entry);
    case pb::PBField::FLOAT:
      return StoreDouble(value, name, entry);
    case pb::PBField::BLOB:
      return StoreBlob(value, name, entry, unreadable);
    case pb::PBField::TABLE:
      return StoreTable(value, name, entry, unreadable);
    case pb::PBField::STRING_LIST: {
      // A bad list fails the conversion whatever `unreadable` says; that choice covers blobs and
      // tables only.
      ASSIGN_OR_RETURN(auto list, parseStringListValue(value), "field %v", name);
      *entry.mutable_stringlistval() = std::move(list);
      return {};
    }
    default:
      return Errorf("unknown field type %v for field %v", FieldTypeName(field.type()), name);
  }
}

// The rows or the cells. Null or absent is none, and so is a list of texts, whose elements are no
// objects. Any other kind is refused: the table read from it would be empty, and would replace the
// table that is stored.
Result<const ValueList*> ListIn(const Value& map, const char* key) {
  // Static because a pointer to it is returned. Otherwise the pointer leads into `map`, which must
  // then outlive its use.
  static const ValueList kNone;
  const Value& list = map.Get(key);
  if (list.IsNull() || list.IfTextList()) return &kNone;
  if (const ValueList* elements = list.IfList()) return elements;
  return Errorf("unexpected table %v type %T", key, list);
}

Result<pb::PBValueTable> TableFromMap(const Value& map) {
  pb::PBValueTable table;
  ASSIGN_OR_RETURN(const ValueList* rows, ListIn(map, "rows"));
  for (const Value& row : *rows) {
    if (!row.IfMap()) continue;
    // Read before the row is added. Cells of a wrong kind give up the whole table, not just this
    // row.
    ASSIGN_OR_RETURN(const ValueList* cells, ListIn(row, "cells"));
    // A row without cells is kept as an empty row, so the number and order of object rows survive
    // a round trip.
    pb::PBValueTableRow& new_row = *table.add_rows();
    for (const Value& cell : *cells) {
      if (!cell.IfMap()) continue;
      pb::PBValueTableCell& new_cell = *new_row.add_cells();
      new_cell.set_column(cell.Get("column").AsText());
      new_cell.set_stringval(cell.Get("value").AsText());
    }
  }
  return table;
}

// Rows that outlive a field are common and come by the thousand, so they stay out of the log.
void ReportOnStandardError(const char* line) { std::fprintf(stderr, "%s\n", line); }

// No result means that the attribute is to be left out of the map, which differs from an empty
// value.
std::optional<Value> MapValue(const pb::PBValue& entry, const std::string& name,
                              pb::PBField::Type type) {
  switch (type) {
    case pb::PBField::STRING:
      return entry.stringval();
    case pb::PBField::INT:
      return entry.intval();
    case pb::PBField::FLOAT:
      return entry.doubleval();
    case pb::PBField::BLOB:
      return text::Base64Encode(entry.blobval());
    case pb::PBField::TABLE:
      // Without this test an entry of another kind would read as a table with no rows and look
      // like real data.
      if (entry.has_tableval()) return tableValueToMap(entry.tableval());
      log::Warnf("Table field %v carries no table value (%v), omitting", name,
                 ValueKindName(entry));
      return std::nullopt;
    case pb::PBField::STRING_LIST:
      return TextList(entry.stringlistval().values().begin(), entry.stringlistval().values().end());
    default:
      ReportOnStandardError("Unknown attribute type");
      return std::nullopt;
  }
}

}  // namespace

std::string ValueForLog(const Value& value) {
  // The length is that of the printed form, so `true` counts 4 characters, and a list holding one
  // text of 3 letters counts 5 with its brackets.
  return Sprintf("a value of type %T, %d characters", value, text::CharCount(Sprint(value)));
}

// Driven by the field list, so a name in the map that is no field is ignored without a word. The
// first failure returns at once, and the entries made so far are lost.
Result<pb::PBValues> PBFieldsFromMap(const featurelayer::FeatureAttributes& attributes,
                                     const pb::PBFields& fields, Unreadable unreadable) {
  pb::PBValues values;
  for (const pb::PBField& field : fields.fields()) {
    const Value& value = featurelayer::GetValue(attributes, field.name());
    if (value.IsNull()) continue;
    pb::PBValue entry;
    entry.set_fieldid(field.fieldid());
    RETURN_IF_ERROR(Store(value, field, entry, unreadable));
    // Store can succeed and still leave the entry empty, as for a decimal that is "" or a bad blob
    // under kLeftOut.
    if (HoldsValue(&entry)) *values.add_values() = std::move(entry);
  }
  return values;
}

Result<pb::PBStringList> parseStringListValue(const Value& value) {
  pb::PBStringList list;
  if (const TextList* texts = value.IfTextList()) {
    list.mutable_values()->Assign(texts->begin(), texts->end());
    return list;
  }
  // Null passes this test and gives an empty list. PBFieldsFromMap skips nulls earlier, so only
  // direct callers see that.
  if (!value.IsNull() && !value.IfList()) {
    return Errorf("unexpected string-list value type %T", value);
  }
  for (const Value& element : value.AsList()) {
    if (!element.IfText()) {
      // One text has been added for each element before this one, so the size of the list is also
      // this element's index: for "a", 1 it reports element 1.
      return Errorf("element %d is %T, want string", list.values_size(), element);
    }
    list.add_values(element.AsText());
  }
  return list;
}

Result<pb::PBValueTable> parseTableValue(const Value& value) {
  if (value.IfMap()) return TableFromMap(value);
  if (!value.IfText()) return Errorf("unexpected table value type %T", value);
  // Empty text is no JSON and would fail below; here it means a table without rows.
  if (value.AsText().empty()) return pb::PBValueTable();
  // The top level must be an object, so the text "[]" is refused.
  ASSIGN_OR_RETURN(ValueMap map, ParseJson<ValueMap>(value.AsText()), "unable to parse table JSON");
  return TableFromMap(std::move(map));
}

Value tableValueToMap(const pb::PBValueTable& table) {
  ValueList rows;
  for (const pb::PBValueTableRow& row : table.rows()) {
    ValueList cells;
    for (const pb::PBValueTableCell& cell : row.cells()) {
      cells.emplace_back(ValueMap{{"column", cell.column()}, {"value", cell.stringval()}});
    }
    rows.emplace_back().Set("cells", std::move(cells));
  }
  Value map;
  // Set even when there are no rows, so an empty table comes out as an empty "rows" list and reads
  // back as the same table.
  map.Set("rows", std::move(rows));
  return map;
}

AttributeIdMaps::AttributeIdMaps(const pb::PBFields& fields) {
  // Both maps get the same ids in one pass; ToMap looks an entry up in each of them.
  for (const pb::PBField& field : fields.fields()) {
    names[field.fieldid()] = field.name();
    types[field.fieldid()] = field.type();
  }
}

featurelayer::FeatureAttributes ToMap(const pb::PBValues& values, const AttributeIdMaps& maps) {
  featurelayer::FeatureAttributes attributes;
  // As everywhere else, the first entry of a field counts, also when it holds no value: a later one
  // would show here what reads and edits of the feature do not see.
  std::unordered_set<int32_t> seen;
  for (const pb::PBValue& entry : values.values()) {
    // The id is marked as seen before the value is tested. If field 2 has an empty entry followed
    // by one with 5, the field is therefore absent from the result.
    if (!seen.insert(entry.fieldid()).second || !HoldsValue(&entry)) continue;
    const auto name = maps.names.find(entry.fieldid());
    const auto type = maps.types.find(entry.fieldid());
    if (name == maps.names.end()) {
      ReportOnStandardError("Unknown attribute");
    } else if (type == maps.types.end()) {
      // The constructor fills both maps together, so this is reached only with maps that were put
      // together or changed by other means.
      ReportOnStandardError("Unknown type");
    } else if (std::optional<Value> value = MapValue(entry, name->second, type->second)) {
      attributes.insert_or_assign(name->second, *std::move(value));
    }
  }
  return attributes;
}

Status SetValue(pb::PBValues& values, const Value& value, int32_t field_id) {
  // The lookup gives the first entry with the id, the same one that ToMap reads. Nothing is added
  // when there is none.
  pb::PBValue* entry = MutableValueForFieldID(values, field_id);
  if (entry == nullptr) {
    return log::FailureMsgf("Unknown attribute with id %d, could not set %v", field_id,
                            ValueForLog(value));
  }
  if (const std::string* text = value.IfText()) {
    // The entry takes on the kind of the value. A text put into an integer field is stored as
    // text, and ToMap then reads that field as 0.
    entry->set_stringval(*text);
  } else if (const int64_t* number = value.IfInt()) {
    entry->set_intval(*number);
  } else if (const double* real = value.IfDouble()) {
    entry->set_doubleval(*real);
  } else if (const bool* flag = value.IfBool()) {
    entry->set_intval(*flag ? 1 : 0);
  } else {
    // The entry still holds its old value at this point.
    return log::FailureMsgf("Unknown type %T for %v", value, ValueForLog(value));
  }
  return {};
}

Status SetValue(pb::PBValues& values, Time time, int32_t field_id) {
  // The time goes in as a decimal, so fractions of a second are kept: 1500 milliseconds become
  // 1.5.
  return SetValue(values, oqtime::ToEpochD(time), field_id);
}

}  // namespace ovra::model
