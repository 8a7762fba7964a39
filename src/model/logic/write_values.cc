/*
 * Converts loosely typed input to the form that a field's type asks for and stores it among a
 * feature's values. The setters by name look up the field id and pass on to SetValueForAttrId(),
 * which stores the input and then runs the set-value rules, so one write can change other fields
 * too. Conversion is finished before an entry is touched, and a refused input therefore leaves the
 * old value in place. SetKeyValues() takes this path once for each attribute it sets, so the rules
 * also run between its attributes.
 */
#include "model/logic/write_values.h"

#include <string>
#include <utility>
#include <vector>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/number.h"
#include "model/collection/attribute_map.h"
#include "model/collection/read_values.h"
#include "model/logic/field_logic.h"
#include "schema/wire/log_text.h"

namespace ovra::model {
namespace {

// An input that is not null and not a PBValue, as the conversions and their messages see it.
class Input {
 public:
  // Points into `input` for a table or a list and moves a plain value out of it. The variant must
  // therefore outlive this object and must not be read for its plain value afterwards.
  explicit Input(InputValue& input)
      : table(std::get_if<pb::PBValueTable>(&input)), list(std::get_if<pb::PBStringList>(&input)) {
    if (Value* plain = std::get_if<Value>(&input)) value = std::move(*plain);
  }

  std::string String() const {
    return table ? wire::LogText(*table) : list ? wire::LogText(*list) : value.String();
  }
  std::string TypeName() const {
    return table ? "PBValueTable" : list ? "PBStringList" : value.TypeName();
  }

  // What the user typed may be a name or a phone number: log lines and errors show its type and
  // size alone.
  std::string ForLog() const {
    return Sprintf("a value of type %s, %d characters", TypeName(), String().size());
  }

  // The attribute is whatever the caller wants named in the message: a type such as "int64", or a
  // field id with a note.
  Error Refused(std::string_view attribute) const {
    return Errorf("unable to set %v to attribute %v", ForLog(), attribute);
  }

  // One of the three is set.
  Value value;
  pb::PBValueTable* const table;
  pb::PBStringList* const list;
};

// Refuses nothing. What is neither text nor number is logged and then stored in its text form, so
// yes becomes "true".
std::string ToText(const Collection& col, int32_t field_id, const Input& input) {
  if (!input.value.IfText() && !input.value.Number()) {
    log::Warnf(
        "%v has bad type %T for target attribute string for field %v in coll %v (will cast to "
        "string)",
        input.ForLog(), input, field_id, col.Name);
  }
  return input.String();
}

// A double is rounded but a text must already be an integer: -2.5 becomes -3, while "2.5" is an
// error. The error gives the length of the text in place of the text itself.
Result<int64_t> ToInt(const Input& input) {
  if (const int64_t* number = input.value.IfInt()) return *number;
  if (const double* number = input.value.IfDouble()) return RoundToInt64(*number);
  if (const bool* flag = input.value.IfBool()) return *flag ? 1 : 0;
  const std::string* typed = input.value.IfText();
  if (typed == nullptr) return input.Refused("int64");
  if (typed->empty()) return 0;
  if (const Result<int64_t> number = text::ParseInt(*typed)) return *number;
  return Errorf("unable to convert string to int: a text of %d characters", typed->size());
}

// Yes/no has no number form here and is refused, unlike in ToInt(). A comma is turned into a point
// before parsing, so "3,5" gives 3.5.
Result<double> ToDouble(const Input& input) {
  if (const auto number = input.value.Number()) return *number;
  const std::string* typed = input.value.IfText();
  if (typed == nullptr) return input.Refused("float");
  if (typed->empty()) return 0.0;
  // "nan" and "inf" are refused, since no JSON that holds the feature could be written afterwards.
  if (const auto number = text::ParseFiniteDouble(text::ReplaceAll(*typed, ",", ".")))
    return *number;
  return Errorf("unable to convert string to float: a text of %d characters", typed->size());
}

// Moves the table out through the pointer although `input` is const, so convert an input only
// once. A parse error is wrapped in the refusal, so the message names both the target and the
// cause.
Result<pb::PBValueTable> ToTable(const Input& input) {
  if (input.table) return std::move(*input.table);
  if (!input.value.IfMap() && !input.value.IfText()) return input.Refused("table");
  Result<pb::PBValueTable> table = parseTableValue(input.value);
  if (!table) return table.error().Wrap(input.Refused("table").text());
  return table;
}

// Also moves its list out of the input. A table is kept from the parser because `value` is then
// only the default null. The parser's own error is dropped for a refusal that names the field.
Result<pb::PBStringList> ToStringList(int32_t field_id, const Input& input) {
  if (input.list) return std::move(*input.list);
  if (!input.table) {
    if (Result<pb::PBStringList> list = parseStringListValue(input.value)) return list;
  }
  return input.Refused(Sprintf("%v (string list)", field_id));
}

// An entry, as yet without its field id, that holds the input in the form of the field's type.
Result<pb::PBValue> toPBValue(const Collection& col, int32_t field_id, InputValue given) {
  // Comes first so that an id without a type fails even for a ready PBValue or a null.
  ASSIGN_OR_RETURN(const pb::PBField::Type type, col.AttrTypeForId(field_id));
  if (auto* ready = std::get_if<pb::PBValue>(&given)) return std::move(*ready);

  pb::PBValue entry;
  // An entry with no value set is what clears the field. This must precede Input, which does not
  // handle null, and it makes null acceptable for types that the switch refuses.
  if (const auto* plain = std::get_if<Value>(&given); plain && plain->IsNull()) return entry;
  const Input input(given);
  switch (type) {
    case pb::PBField::STRING:
      entry.set_stringval(ToText(col, field_id, input));
      return entry;
    case pb::PBField::INT: {
      ASSIGN_OR_RETURN(const int64_t number, ToInt(input));
      entry.set_intval(number);
      return entry;
    }
    case pb::PBField::FLOAT: {
      ASSIGN_OR_RETURN(const double number, ToDouble(input));
      entry.set_doubleval(number);
      return entry;
    }
    case pb::PBField::BLOB:
      if (!input.value.IfBytes()) return input.Refused("blob");
      entry.set_blobval(input.value.IfBytes()->data);
      return entry;
    case pb::PBField::TABLE: {
      ASSIGN_OR_RETURN(*entry.mutable_tableval(), ToTable(input));
      return entry;
    }
    case pb::PBField::STRING_LIST: {
      ASSIGN_OR_RETURN(*entry.mutable_stringlistval(), ToStringList(field_id, input));
      return entry;
    }
    default:
      return Errorf("field %v does not support type %T", field_id, input);
  }
}

Status Store(const Collection& col, pb::PBValues& values, int32_t field_id, InputValue value) {
  ASSIGN_OR_RETURN(pb::PBValue converted, toPBValue(col, field_id, std::move(value)));
  // Set after the conversion because a ready PBValue brings its own field id, which may be that of
  // another field.
  converted.set_fieldid(field_id);
  pb::PBValue* entry = MutableValueForFieldID(values, field_id);
  if (entry == nullptr) {
    log::Debugf("%v field %v not in the existing attributes list, checking info", col.Name,
                field_id);
    // New entries go to the end, so the entries stand in the order of writing and not in field
    // order.
    entry = values.add_values();
  }
  *entry = std::move(converted);
  return {};
}

}  // namespace

// Drops the entry's field id and its PBValue form. Passing the PBValue itself to a setter would
// skip the conversion, whereas this result goes through it. An entry with no value gives null,
// which clears the target.
InputValue ConvertibleValue(const pb::PBValue& entry) {
  if (entry.has_stringval()) return Value(entry.stringval());
  if (entry.has_intval()) return Value(entry.intval());
  if (entry.has_doubleval()) return Value(entry.doubleval());
  if (entry.has_blobval()) return Value(Bytes{entry.blobval()});
  if (entry.has_tableval()) return entry.tableval();
  if (entry.has_stringlistval()) return entry.stringlistval();
  return Value();
}

Status SetValueForAttrId(const Collection& col, pb::PBValues& values, int32_t field_id,
                         InputValue value) {
  // The status is held back until the rules have run, and it tells only about this write. A rule
  // of the same field may already have replaced the value when the call returns.
  Status stored = Store(col, values, field_id, std::move(value));
  RunSetValueLogic(col, values);
  return stored;
}

Status SetValueForAttrName(const Collection& col, pb::PBValues& values, std::string_view name,
                           InputValue value) {
  if (name.empty()) {
    log::Warnf("SetValueForAttrName called with empty attrName in %v", col.Name);
    return {};
  }
  ASSIGN_OR_RETURN(const int32_t field_id, col.IdForAttributeName(name));
  return SetValueForAttrId(col, values, field_id, std::move(value));
}

Status SetValueForAttrNameFold(const Collection& col, pb::PBValues& values, std::string_view name,
                               InputValue value) {
  if (name.empty()) {
    log::Warnf("SetValueForAttrNameFold called with empty attrName in %v", col.Name);
    return {};
  }
  ASSIGN_OR_RETURN(const int32_t field_id, col.IdForAttributeNameFold(name));
  return SetValueForAttrId(col, values, field_id, std::move(value));
}

Status SetKeyValues(const Collection& col, pb::PBValues& values,
                    const featurelayer::FeatureAttributes& attributes) {
  std::vector<Error> failures;
  for (const auto& [name, value] : attributes) {
    // A null attribute leaves the stored value alone. Clearing a field takes a direct call of one
    // of the setters.
    if (value.IsNull()) continue;
    // Since the rules run within this call, a later attribute can overwrite what a rule has just
    // written, and a rule can overwrite an earlier attribute.
    const Status set = SetValueForAttrName(col, values, name, value);
    if (!set && !set.error().As<NoOpError>()) {
      log::Warnf("Unable to set %v to %v in %v: %v", name, ValueForLog(value), col.Name,
                 set.error());
      failures.push_back(set.error().Wrap(Sprintf("unable to set %v", name)));
    }
  }
  return JoinErrors(std::move(failures));
}

void SetKeyValuesNoErr(const Collection& col, pb::PBValues& values,
                       const featurelayer::FeatureAttributes& attributes) {
  (void)SetKeyValues(col, values, attributes);
}

}  // namespace ovra::model
