// The rules that write a field's value when a condition holds.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/text/strings.h"
#include "model/collection/read_values.h"
#include "model/collection/value_texts.h"
#include "model/logic/field_logic.h"

namespace ovra::model {
namespace {

constexpr int64_t kSecondsPerDay = 86'400;

// What the rule says to write, which may be nothing; null when it leaves that to the next rule.
const pb::PBNamedValue* Decide(const Collection& col, const pb::PBField& field,
                               const pb::PBValues& values, const pb::PBSetValueIf& rule) {
  if (!rule.has_ifvalueis()) return nullptr;
  if (EvaluatesCondition(col, field, values, rule.ifvalueis())) return &rule.thensetvalue();
  return rule.has_elsesetvalue() ? &rule.elsesetvalue() : nullptr;
}

const pb::PBNamedValue* determineSetValue(const Collection& col, const pb::PBField& field,
                                          const pb::PBValues& values) {
  for (const pb::PBSetValueIf& rule : field.logic().setvalueifs()) {
    if (const pb::PBNamedValue* decided = Decide(col, field, values, rule)) return decided;
  }
  return Decide(col, field, values, field.logic().setvalueif());
}

// The values may hold a typed comment or a person's name: a log line gets only their names.
std::string NamesForLog(const AttributeTexts& texts) {
  std::vector<std::string_view> names;
  for (const auto& [name, text] : texts) names.push_back(name);
  return text::Join(names, ", ");
}

void WriteText(const Collection& col, const pb::PBValues& values, const std::string& text,
               pb::PBValue& entry) {
  if (!text.contains("{{")) {
    entry.set_stringval(text);
    return;
  }
  // The result is stored as the field's value: line breaks stay as they are, and it is no HTML.
  const AttributeTexts texts = KeyValueTexts(col, values);
  if (Result<std::string> rendered = mustache::Render(text, texts, mustache::Mode::kRaw)) {
    entry.set_stringval(*std::move(rendered));
  } else {
    log::Warnf("Unable to render string value '%s' with values '%v': %v", text, NamesForLog(texts),
               rendered.error());
  }
}

// Copies a text as it is, and a number with `offset` added.
void WriteCopy(const Collection& col, const pb::PBValues& values, const std::string& source_name,
               int64_t offset, pb::PBValue& entry) {
  const pb::PBValue* source = valueForAttrName(col, values, source_name).value_or(nullptr);
  if (source == nullptr) return;
  if (source->has_stringval()) {
    entry.set_stringval(source->stringval());
  } else if (source->has_doubleval()) {
    entry.set_doubleval(source->doubleval() + static_cast<double>(offset));
  } else if (int64_t sum = 0;
             source->has_intval() && !__builtin_add_overflow(source->intval(), offset, &sum)) {
    entry.set_intval(sum);
  }
}

void Write(const Collection& col, const pb::PBValues& values, const pb::PBNamedValue& value,
           pb::PBValue& entry) {
  switch (value.value_case()) {
    case pb::PBNamedValue::kStringVal:
      return WriteText(col, values, value.stringval(), entry);
    case pb::PBNamedValue::kIntVal:
      return entry.set_intval(value.intval());
    case pb::PBNamedValue::kDoubleVal:
      return entry.set_doubleval(value.doubleval());
    case pb::PBNamedValue::kBlobVal:
      return entry.set_blobval(value.blobval());
    case pb::PBNamedValue::kCopyFromFieldName:
      return WriteCopy(col, values, value.copyfromfieldname(), 0, entry);
    case pb::PBNamedValue::kMutation:
      return WriteCopy(col, values, value.mutation().copyfromfieldname(),
                       value.mutation().offsetdays() * kSecondsPerDay, entry);
    case pb::PBNamedValue::VALUE_NOT_SET:
      return;
  }
}

}  // namespace

void RunSetValueLogic(const Collection& col, pb::PBValues& values) {
  for (const pb::PBField* field : col.FieldsWithSetValueRules()) {
    pb::PBValue* entry = MutableValueForFieldID(values, field->fieldid());
    if (entry == nullptr) continue;
    if (const pb::PBNamedValue* value = determineSetValue(col, *field, values)) {
      Write(col, values, *value, *entry);
    }
  }
}

}  // namespace ovra::model
