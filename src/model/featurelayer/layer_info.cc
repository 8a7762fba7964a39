/*
 * Answers questions about a parsed layer document by scanning its vectors from the front, so the
 * first match wins where ids, names or values repeat. Display texts go through the document's own
 * translations and fall back to the stored text. The references that TranslatedAlias(language)
 * returns point into the object, as the pointers do, so they do not outlive a change to its
 * vectors or strings. Serving works on a copy and leaves the document as it was read.
 */
#include "model/featurelayer/layer_info.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/mustache/mustache.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::featurelayer {
namespace {

// The member pointer selects Title or SubTitle. The untranslated text is itself the translation
// key, so changing a title in Sections also detaches it from translations keyed by the old title.
std::string SectionText(const FeatureLayerInfo& info, int64_t section_id,
                        std::string FieldSection::* text, std::string_view language) {
  const auto section = std::ranges::find(info.Sections, section_id, &FieldSection::Id);
  if (section == info.Sections.end()) return "";
  const std::string* translated = FindTranslation(info.Translations, (*section).*text, language);
  return translated != nullptr ? *translated : (*section).*text;
}

// The alias in the language, which may be empty. A translation may be keyed by alias or by name.
const std::string& AliasIn(const FeatureLayerInfo& info, std::string_view language) {
  // With no language the translations are not searched, not even for an entry whose Language is
  // empty.
  if (language.empty()) return info.Alias;
  // Both keys are tried on each entry in turn, so an entry keyed by name wins over a later one
  // keyed by alias.
  const auto found = std::ranges::find_if(info.Translations, [&](const Translation& entry) {
    return entry.Language == language && (entry.Key == info.Alias || entry.Key == info.Name);
  });
  // A translation with an empty Value is returned as it is. The callers then fall back to Name,
  // not to Alias.
  return found != info.Translations.end() ? found->Value : info.Alias;
}

}  // namespace

const Field* FeatureLayerInfo::GetFieldByName(std::string_view name) const {
  const auto field = std::ranges::find(Fields, name, &Field::Name);
  return field != Fields.end() ? &*field : nullptr;
}

const Field* FeatureLayerInfo::GetFieldByID(int32_t field_id) const {
  const auto field = std::ranges::find(Fields, field_id, &Field::FieldId);
  return field != Fields.end() ? &*field : nullptr;
}

std::vector<std::string> FeatureLayerInfo::Names() const {
  std::vector<std::string> names;
  for (const Field& field : Fields) names.push_back(field.Name);
  return names;
}

std::vector<std::string> FeatureLayerInfo::Aliases() const {
  std::vector<std::string> aliases;
  for (const Field& field : Fields) {
    aliases.push_back(field.Alias.empty() ? field.Name : field.Alias);
  }
  return aliases;
}

std::vector<std::string> FeatureLayerInfo::FieldsUsedByLogic() const {
  std::vector<std::string> names;
  for (const Field& field : Fields) {
    if (field.Logic) std::ranges::move(field.Logic->FieldsUsedByLogic(), std::back_inserter(names));
  }
  return names;
}

const std::string& FeatureLayerInfo::TranslatedAlias(std::string_view language) const {
  const std::string& alias = AliasIn(*this, language);
  return alias.empty() ? Name : alias;
}

std::string FeatureLayerInfo::TranslatedAlias(std::string_view language,
                                              const Value& attributes) const {
  const std::string& alias = AliasIn(*this, language);
  // Without "{{" only an empty alias falls back to Name, and a blank one such as " " is returned
  // unchanged. After rendering, blank is enough for the fallback.
  if (!alias.contains("{{")) return alias.empty() ? Name : alias;
  const Result<std::string> rendered = mustache::Render(alias, attributes);
  if (!rendered) return alias;
  return text::IsBlank(*rendered) ? Name : *rendered;
}

const Field* FeatureLayerInfo::UniqueValueRenderField() const {
  const std::string& name = DrawingInfo.Renderer.Field1;
  // The check keeps an unset Field1 from matching a field whose own name is empty.
  return name.empty() ? nullptr : GetFieldByName(name);
}

// Does not look Field1 up in Fields, so UniqueValueRenderField() can still be null for a styled
// layer.
bool FeatureLayerInfo::IsStyled() const {
  return !DrawingInfo.Renderer.Field1.empty() && !DrawingInfo.Renderer.UniqueValueInfos.empty();
}

std::string FeatureLayerInfo::EsriSymbolJsonForValue(std::string_view value) const {
  for (const UniqueValueInfos& entry : DrawingInfo.Renderer.UniqueValueInfos) {
    const std::string* text = entry.Value.IfText();
    // The outline is looked for on Symbol, even when SymbolJson() then writes CimSymbol. A numeric
    // value such as 3 has no text and does not match "3".
    if (text != nullptr && *text == value && entry.Symbol.Outline) return entry.SymbolJson();
  }
  return "";
}

const FeatureLayerInfoTemplate* FeatureLayerInfo::TemplateForType(std::string_view field_name,
                                                                  std::string_view value) const {
  for (const FeatureLayerInfoType& type : Types) {
    for (const FeatureLayerInfoTemplate& candidate : type.Templates) {
      const FeatureAttributes& attributes = candidate.Prototype.Attributes;
      const auto given = attributes.find(field_name);
      // Both sides are compared as text, so a prototype that holds the number 3 matches "3".
      if (given != attributes.end() && given->second.String() == value) return &candidate;
    }
  }
  return nullptr;
}

bool FeatureLayerInfo::HasTypeForValue(std::string_view field_name,
                                       const UniqueValueInfos& entry) const {
  return Types.empty() || TemplateForType(field_name, entry.Value.String()) != nullptr;
}

int64_t FeatureLayerInfo::GetSection(int32_t field_id) const {
  for (const Field& field : Fields) {
    // A field with the right id but no section does not end the search. A section whose id is 0
    // gives the same answer as none.
    if (field.FieldId == field_id && field.Section) return *field.Section;
  }
  return 0;
}

std::string FeatureLayerInfo::GetSectionTitle(int64_t section_id, std::string_view language) const {
  return SectionText(*this, section_id, &FieldSection::Title, language);
}

std::string FeatureLayerInfo::GetSectionSubTitle(int64_t section_id,
                                                 std::string_view language) const {
  return SectionText(*this, section_id, &FieldSection::SubTitle, language);
}

Result<std::string> FeatureLayerInfo::JSONBytes() const {
  // The copy is needed because PreferCimSymbols() overwrites Symbol and clears CimSymbol, and both
  // are still read by EsriSymbolJsonForValue().
  FeatureLayerInfo served = *this;
  PreferCimSymbols(served.DrawingInfo.Renderer);
  return ToJson(served);
}

}  // namespace ovra::featurelayer
