/*
 * Makes the texts that present a feature: title, subtitle, display field and type description.
 * FeatureTitles does the work that does not depend on the feature once, in its constructor: it
 * translates the subtitle, parses it when it is a template, and notes which fields each text can
 * refer to. Its methods then fill in one feature's values. The free functions Title and Subtitle
 * build such an object for a single call, so a loop over many features does less work with one
 * object of its own.
 */
#include "model/presentation/titles.h"

#include <span>

#include "base/log/log.h"
#include "model/collection/read_values.h"
#include "model/messages/report_values.h"

namespace ovra::model {
namespace {

// Looks for the opening braces alone, so a malformed template counts too and its error shows up in
// Subtitle().
bool IsTemplate(std::string_view text) { return text.contains("{{"); }

// A template can only refer to a field by spelling its name.
std::vector<const pb::PBField*> FieldsSpelledIn(const Collection& col, std::string_view text) {
  std::vector<const pb::PBField*> fields;
  if (!IsTemplate(text)) return fields;
  for (const pb::PBField& field : col.Fields.fields()) {
    // May pick a field too many, as one called name is also found in "{{full_name}}", which only
    // adds an unused value to the report. The pointers refer to the collection's own fields.
    if (text.contains(field.name())) fields.push_back(&field);
  }
  return fields;
}

Value ReportMap(std::span<const pb::PBField* const> fields, const pb::PBValues& values) {
  ValueMap report;
  for (const pb::PBField* field : fields) AddReportValue(*field, values, report);
  return report;
}

// Unlike for other texts, the last of several translations wins.
const std::string& TranslatedSubtitle(const featurelayer::FeatureLayerInfo& info,
                                      std::string_view language) {
  // Points into the document, so the result is valid only as long as that is held.
  const std::string* subtitle = &info.SubTitle;
  if (language.empty() || subtitle->empty()) return *subtitle;
  for (const featurelayer::Translation& translation : info.Translations) {
    if (translation.Key == info.SubTitle && translation.Language == language) {
      subtitle = &translation.Value;
    }
  }
  return *subtitle;
}

}  // namespace

FeatureTitles::FeatureTitles(const Collection& col, std::string_view language)
    : col_(col), language_(language), info_(col.CachedInfo()) {
  // Without a document the subtitle stays empty and has no template, so Title() gives the
  // collection's name and Subtitle() an empty text.
  if (!info_) return;
  subtitle_ = TranslatedSubtitle(*info_, language);
  // A parse error is kept here and reported when a subtitle is asked for.
  if (IsTemplate(subtitle_)) subtitle_template_ = mustache::Template::Parse(subtitle_);
  // Taken from the translated text, since a translation may name other fields than the original.
  alias_fields_ = FieldsSpelledIn(col, info_->TranslatedAlias(language));
  subtitle_fields_ = FieldsSpelledIn(col, subtitle_);
}

std::string FeatureTitles::Title(const pb::PBValues& values) const {
  if (!info_) return col_.Name;
  std::string title = StringValueForAttrNameNoErr(col_, values, info_->DisplayField);
  // Reached only when the display field has no text, so the report map is not built for features
  // that have a title.
  if (title.empty()) title = info_->TranslatedAlias(language_, ReportMap(alias_fields_, values));
  if (title.empty()) title = col_.Name;
  return title;
}

std::string FeatureTitles::Subtitle(const pb::PBValues& values) const {
  if (!subtitle_template_) return subtitle_;
  const Result<mustache::Template>& parsed = *subtitle_template_;
  // A failed parse and a failed render end in the same warning and the same empty subtitle.
  const Result<std::string> rendered =
      parsed ? parsed->Render(ReportMap(subtitle_fields_, values)) : parsed.error();
  if (rendered) return *rendered;
  log::Warnf("Unable to render mustache template %v: %v", info_->SubTitle, rendered.error());
  return "";
}

const pb::PBField* DisplayField(const Collection& col) {
  const Result<LayerInfoPtr> info = col.Info();
  if (!info) {
    log::Errorf("Unable to get info for %v: %v", col.Name, info.error());
    return nullptr;
  }
  const std::string& name = (*info)->DisplayField;
  if (name.empty()) return nullptr;
  const pb::PBField* field = col.FieldForName(name);
  if (field == nullptr) log::Warnf("Unable to get display field %v for %v", name, col.Name);
  return field;
}

std::string Title(const Collection& col, std::string_view language, const pb::PBValues& values) {
  return FeatureTitles(col, language).Title(values);
}

std::string Subtitle(const Collection& col, std::string_view language, const pb::PBValues& values) {
  return FeatureTitles(col, language).Subtitle(values);
}

std::string TypeDescription(const Collection& col, const pb::PBValues& values) {
  const Result<LayerInfoPtr> info = col.Info();
  if (!info) {
    log::Errorf("Unable to get info: %v", info.error());
    return "";
  }
  const std::string& type_field = (*info)->TypeIdField;
  // Read as text and wrapped in a Value, so that it can be compared with the prototype's value as
  // it stands, without trimming.
  const Value type_value = StringValueForAttrNameNoErr(col, values, type_field);
  for (const featurelayer::FeatureLayerInfoType& type : (*info)->Types) {
    for (const featurelayer::FeatureLayerInfoTemplate& candidate : type.Templates) {
      if (featurelayer::GetValue(candidate.Prototype.Attributes, type_field) == type_value) {
        // The first template with the feature's type decides, even when it has no description and
        // its name must serve.
        return candidate.Description.empty() ? candidate.Name : candidate.Description;
      }
    }
  }
  return "";
}

}  // namespace ovra::model
