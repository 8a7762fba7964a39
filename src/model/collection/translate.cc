/*
 * Replaces texts of field definitions by their translations and keeps the original where none is
 * found. Translations come from two places: the layer document, searched by field name through
 * Translated, and the lists that a field or a condition carries itself. TranslateFields draws on
 * both, working on a copy of the effective fields. When the layer document cannot be had,
 * InfoOrWarn logs it and returns null, and callers fall back to untranslated texts.
 */
#include "model/collection/translate.h"

#include "base/log/log.h"
#include "model/collection/fields.h"

namespace ovra::model {
namespace {

// `text` as the document's fields of that name translate it.
const std::string& Translated(const featurelayer::FeatureLayerInfo& info,
                              std::string_view field_name, const std::string& text,
                              std::string_view language) {
  // The result refers either to `text` or into `info`, so both must outlive its use.
  if (language.empty()) return text;
  for (const featurelayer::Field& field : info.Fields) {
    if (field.Name != field_name) continue;
    // A field of the right name without a fitting translation does not end the search, as a later
    // field of the same name may have one.
    if (const std::string* found = FindTranslation(field.Translations, text, language))
      return *found;
  }
  return text;
}

void TranslateNames(const featurelayer::FeatureLayerInfo& info, std::string_view field_name,
                    std::string_view language, CodedValues& coded_values) {
  for (pb::PBCodedValue& coded : coded_values) {
    // Just the name changes; the rest of the coded value stays as it was.
    coded.set_name(Translated(info, field_name, coded.name(), language));
  }
}

LayerInfoPtr InfoOrWarn(const Collection& col) {
  const Result<LayerInfoPtr> info = col.Info();
  if (!info) log::Warnf("Unable to get info for %v: %v", col.Name, info.error());
  return info.value_or(nullptr);
}

}  // namespace

std::string GetAliasForLan(const pb::PBField& field, std::string_view language) {
  for (const pb::PBTranslation& translation : field.translations()) {
    // The key must equal the current alias, so a translation made for an earlier alias no longer
    // applies.
    if (translation.language() == language && translation.key() == field.alias()) {
      return translation.value();
    }
  }
  return field.alias();
}

std::string TranslateFieldAlias(const Collection& col, std::string_view name,
                                std::string_view language) {
  const LayerInfoPtr info = InfoOrWarn(col);
  // This comes before the field lookup, so without the document the answer is the name and not the
  // alias, even when the field exists.
  if (!info) return std::string(name);
  const auto fields = col.EffectiveFields();
  const pb::PBField* field = FieldNamed(*fields, name);
  return field != nullptr ? Translated(*info, name, field->alias(), language) : std::string(name);
}

pb::PBFields TranslateFields(const Collection& col, std::string_view language) {
  pb::PBFields fields = *col.EffectiveFields();
  // The empty language skips the document altogether, and with it the warning when that cannot be
  // had.
  const LayerInfoPtr info = language.empty() ? nullptr : InfoOrWarn(col);
  if (!info) return fields;

  for (pb::PBField& field : *fields.mutable_fields()) {
    // Lookups go by the field's name, which stays untouched, so replacing the alias does not
    // disturb the ones that follow.
    field.set_alias(Translated(*info, field.name(), field.alias(), language));
    TranslateNames(*info, field.name(), language, *field.mutable_codedvalues());
    TranslateNames(*info, field.name(), language, *field.mutable_suggestedvalues());
    // Tested through the const getters first, because the mutable ones would create an empty logic
    // and condition on fields that have none.
    if (!field.logic().validif().validationmessage().empty()) {
      pb::PBCondition& valid_if = *field.mutable_logic()->mutable_validif();
      // This uses the condition's own translations and not the document's. Afterwards the message
      // no longer equals their keys, so a change of language has to start from an untranslated
      // copy.
      valid_if.set_validationmessage(TranslatedValidationMessage(valid_if, language));
    }
  }
  return fields;
}

CodedValues NewTranslatedPBCodedValuesFromFeatureLayerInfo(
    const featurelayer::FeatureLayerInfo& info, const pb::PBField& field,
    const CodedValues& coded_values, std::string_view language) {
  CodedValues translated = coded_values;
  TranslateNames(info, field.name(), language, translated);
  return translated;
}

std::string TranslatedValidationMessage(const pb::PBCondition& condition,
                                        std::string_view language) {
  for (const pb::PBTranslation& translation : condition.validationmessagetranslations()) {
    // An empty translation is passed over without ending the search.
    if (translation.language() == language && translation.key() == condition.validationmessage() &&
        !translation.value().empty()) {
      return translation.value();
    }
  }
  return condition.validationmessage();
}

google::protobuf::RepeatedPtrField<pb::PBFieldSection> NewPBFieldSectionsFromFeatureLayerInfo(
    const featurelayer::FeatureLayerInfo& info, std::string_view language) {
  google::protobuf::RepeatedPtrField<pb::PBFieldSection> sections;
  for (const featurelayer::FieldSection& section : info.Sections) {
    pb::PBFieldSection& message = *sections.Add();
    message.set_id(static_cast<int32_t>(section.Id));
    // Title and subtitle are looked up by section id and language, while the notes are copied
    // untranslated.
    message.set_title(info.GetSectionTitle(section.Id, language));
    message.set_subtitle(info.GetSectionSubTitle(section.Id, language));
    message.set_notes(section.Notes);
  }
  return sections;
}

}  // namespace ovra::model
