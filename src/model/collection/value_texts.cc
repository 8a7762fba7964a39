#include "model/collection/value_texts.h"

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>

#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "model/collection/read_values.h"

namespace ovra::model {
namespace {

void AddDateText(const std::string& name, const std::string& seconds_text, AttributeTexts& texts) {
  const Result<double> seconds = text::ParseDouble(seconds_text);
  if (!seconds) {
    log::Warnf("Unable to parse value '%v' into seconds for field %v: %v", seconds_text, name,
               seconds.error());
    return;
  }
  texts[name + "_Str"] =
      oqtime::Format(oqtime::TimeFromEpochD(*seconds), "Jan _2 15:04:05", oqtime::DeviceLocation());
}

bool IsModificationDate(std::string_view name) {
  return text::EqualFold(name, "_modified_Date") || text::EqualFold(name, "_modified_Date_Str");
}

// The entries of tables and lists, which have no display text to be compared by.
std::map<int32_t, const pb::PBValue*> opaqueValuesByFieldId(const Collection& col,
                                                            const pb::PBValues& values) {
  std::map<int32_t, const pb::PBValue*> entries;
  for (const pb::PBValue& entry : values.values()) {
    const pb::PBField* field = col.FieldForId(entry.fieldid());
    if (field == nullptr) continue;
    const bool opaque =
        field->type() == pb::PBField::TABLE || field->type() == pb::PBField::STRING_LIST;
    if (opaque && !IsModificationDate(field->name())) entries[entry.fieldid()] = &entry;
  }
  return entries;
}

}  // namespace

std::string ValueAsStringForAttribute(const pb::PBValue& entry) {
  if (entry.has_intval()) return std::to_string(entry.intval());
  if (entry.has_doubleval()) return Sprintf("%f", entry.doubleval());
  return entry.has_blobval() ? entry.blobval() : entry.stringval();
}

namespace {

AttributeTexts Texts(const Collection& col, const pb::PBValues& values, bool mark_line_breaks) {
  AttributeTexts texts;
  for (const pb::PBValue& entry : values.values()) {
    const pb::PBField* field = col.FieldForId(entry.fieldid());
    if (field == nullptr) {
      log::Warnf("Collection %v missing field with id %v", col.Name, entry.fieldid());
      continue;
    }
    const std::string shown = ValueAsStringForAttribute(entry);
    texts[field->name()] =
        mark_line_breaks ? text::ReplaceEach(shown, {{"\n", "\\n"}, {"\r", "\\r"}}) : shown;
    if (field->name().ends_with("_Date") && !shown.empty())
      AddDateText(field->name(), shown, texts);
  }
  return texts;
}

}  // namespace

AttributeTexts KeyValueStrings(const Collection& col, const pb::PBValues& values) {
  return Texts(col, values, true);
}

AttributeTexts KeyValueTexts(const Collection& col, const pb::PBValues& values) {
  return Texts(col, values, false);
}

std::vector<AttributeTexts> KeyValueStringsArr(const Collection& col,
                                               const pb::PBFeatures& features) {
  std::vector<AttributeTexts> texts;
  texts.reserve(features.features().size());
  for (const pb::PBSlimFeature& feature : features.features()) {
    texts.push_back(KeyValueStrings(col, feature.values()));
  }
  return texts;
}

std::string RenderedString(const Collection& col, const pb::PBValues& values,
                           std::string_view mustache_template) {
  Result<std::string> rendered = mustache::Render(mustache_template, KeyValueStrings(col, values));
  if (rendered) return *std::move(rendered);
  log::Warnf("Unable to render template '%v' in RenderedString: %v", mustache_template,
             rendered.error());
  return std::string(mustache_template);
}

featurelayer::FeatureAttributes FeatureAttributes(const Collection& col,
                                                  const pb::PBValues& values) {
  featurelayer::FeatureAttributes attributes;
  for (const pb::PBField& field : col.Fields.fields()) {
    attributes[field.name()] = StringValueForAttrNameNoErr(col, values, field.name());
  }
  return attributes;
}

bool KeyValuesEquals(const Collection& col, const pb::PBValues& a, const pb::PBValues& b) {
  const auto same_text = [](const auto& x, const auto& y) {
    return x.first == y.first && (x.second == y.second || IsModificationDate(x.first));
  };
  const auto same_entry = [](const auto& x, const auto& y) {
    return google::protobuf::util::MessageDifferencer::Equals(*x.second, *y.second);
  };
  return a.values().size() == b.values().size() &&
         std::ranges::equal(KeyValueStrings(col, a), KeyValueStrings(col, b), same_text) &&
         std::ranges::equal(opaqueValuesByFieldId(col, a), opaqueValuesByFieldId(col, b),
                            same_entry);
}

Status ValidateTableValues(const Collection& col, const pb::PBValues& values) {
  for (const pb::PBValue& entry : values.values()) {
    if (!HoldsValue(&entry) || entry.has_tableval()) continue;
    const pb::PBField* field = col.FieldForId(entry.fieldid());
    if (field != nullptr && field->type() == pb::PBField::TABLE) {
      return Errorf("collection %v: field %v is a table field but carries no table value (%v)",
                    col.Name, field->name(), ValueKindName(entry));
    }
  }
  return {};
}

}  // namespace ovra::model
