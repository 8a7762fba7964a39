/*
 * Turns a feature's values into display texts, and compares and checks whole sets of values. Texts
 * does the work for KeyValueStrings and KeyValueTexts, going from entry to field name to text and
 * adding a readable "_Str" text for dates; RenderedString feeds the result to a template.
 * KeyValuesEquals does not use these maps but pairs up the entries themselves, as a map by name
 * would lose repeated and unknown fields.
 */
#include "model/collection/value_texts.h"

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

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
  // A text that is no number costs the field its "_Str" entry and nothing more, as the caller has
  // already stored the plain text.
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

// The entries in the order in which they are stored: by field id, those of one id as they came.
std::vector<const pb::PBValue*> InStoredOrder(const pb::PBValues& values) {
  std::vector<const pb::PBValue*> entries;
  entries.reserve(values.values_size());
  for (const pb::PBValue& entry : values.values()) entries.push_back(&entry);
  // The sort must be stable, since the first entry of an id is the one that counts. Ids 2, 1, 2
  // become 1 and then both 2s in the order they came.
  std::ranges::stable_sort(entries, {}, &pb::PBValue::fieldid);
  return entries;
}

}  // namespace

std::string ValueAsStringForAttribute(const pb::PBValue& entry) {
  if (entry.has_intval()) return std::to_string(entry.intval());
  // This keeps six decimals, so 1699000000 becomes "1699000000.000000"; the text reader in
  // read_values.cc rounds to a whole number instead.
  if (entry.has_doubleval()) return Sprintf("%f", entry.doubleval());
  // A table, a list or an unset entry ends up as "", the default of stringval().
  return entry.has_blobval() ? entry.blobval() : entry.stringval();
}

namespace {

AttributeTexts Texts(const Collection& col, const pb::PBValues& values, bool mark_line_breaks) {
  AttributeTexts texts;
  // Of a field held twice, the first entry counts, as it does for reads and edits of the feature.
  std::unordered_set<int32_t> seen;
  for (const pb::PBValue& entry : values.values()) {
    // The id is noted before anything else is checked, so a first entry without a value still
    // hides later ones, and an unknown id is warned about once per call.
    if (!seen.insert(entry.fieldid()).second) continue;
    const pb::PBField* field = col.FieldForId(entry.fieldid());
    if (field == nullptr) {
      log::Warnf("Collection %v missing field with id %v", col.Name, entry.fieldid());
      continue;
    }
    const std::string shown = ValueAsStringForAttribute(entry);
    texts[field->name()] =
        mark_line_breaks ? text::ReplaceEach(shown, {{"\n", "\\n"}, {"\r", "\\r"}}) : shown;
    // An empty date gets no "_Str" text; parsing it would only log a warning.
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
  // The template sees line breaks as the visible characters \n and \r, and it can use the derived
  // "_Str" names too.
  Result<std::string> rendered = mustache::Render(mustache_template, KeyValueStrings(col, values));
  if (rendered) return *std::move(rendered);
  log::Warnf("Unable to render template '%v' in RenderedString: %v", mustache_template,
             rendered.error());
  return std::string(mustache_template);
}

featurelayer::FeatureAttributes FeatureAttributes(const Collection& col,
                                                  const pb::PBValues& values) {
  featurelayer::FeatureAttributes attributes;
  // Going by the collection's fields gives an attribute to those without a value as well, as "",
  // and leaves out entries that the collection does not know.
  for (const pb::PBField& field : col.Fields.fields()) {
    attributes[field.name()] = StringValueForAttrNameNoErr(col, values, field.name());
  }
  return attributes;
}

bool KeyValuesEquals(const Collection& col, const pb::PBValues& a, const pb::PBValues& b) {
  // Equal sizes are also what allows the loop to index both lists with one counter.
  if (a.values().size() != b.values().size()) return false;
  // Entry by entry, and not by name: a field held twice is read by its first entry, and one that
  // the collection does not name is kept and sent on all the same.
  const std::vector<const pb::PBValue*> x = InStoredOrder(a), y = InStoredOrder(b);
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i]->fieldid() != y[i]->fieldid()) return false;
    const pb::PBField* field = col.FieldForId(x[i]->fieldid());
    // The ids have been compared by now, so a modification date may differ in value but must be
    // present on both sides.
    if (field != nullptr && IsModificationDate(field->name())) continue;
    // Tables, lists and the unknown have no display text to be compared by.
    const bool opaque = field == nullptr || field->type() == pb::PBField::TABLE ||
                        field->type() == pb::PBField::STRING_LIST;
    // Other fields are compared by text and not by kind: an integer 12 equals the text "12", and
    // an unset entry equals an empty text. A double 1.5 reads "1.500000" and so differs from the
    // text "1.5".
    const bool same = opaque ? google::protobuf::util::MessageDifferencer::Equals(*x[i], *y[i])
                             : ValueAsStringForAttribute(*x[i]) == ValueAsStringForAttribute(*y[i]);
    if (!same) return false;
  }
  return true;
}

Status ValidateTableValues(const Collection& col, const pb::PBValues& values) {
  for (const pb::PBValue& entry : values.values()) {
    // An unset entry is accepted, so a table field may be empty. An entry for an unknown field
    // passes further down, as there is no type to hold it against.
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
