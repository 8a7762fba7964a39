#include "model/presentation/styles.h"

#include <vector>

#include "base/log/log.h"
#include "base/logdedup/sampler.h"
#include "base/text/oqstring.h"
#include "base/value/json.h"
#include "model/collection/read_values.h"

namespace ovra::model {
namespace {

const pb::PBField* StylingField(const Collection& col) {
  return col.Styles ? col.FieldForId(col.Styles->fieldid()) : nullptr;
}

Error NoStylingField(const Collection& col) {
  return Errorf("unable to find styling attribute type for %v", col.Name);
}

bool Selects(const pb::PBValue& entry, const pb::PBValue& style, pb::PBField::Type type) {
  if (type == pb::PBField::STRING) {
    return text::TrimmedStringsEqual(entry.stringval(), style.stringval());
  }
  // A number that the feature does not have is no 0.
  if (type == pb::PBField::INT) return entry.has_intval() && entry.intval() == style.intval();
  return type == pb::PBField::FLOAT && entry.has_doubleval() &&
         entry.doubleval() == style.doubleval();
}

std::optional<Value> StyleValue(const pb::PBValue& style, pb::PBField::Type type) {
  if (type == pb::PBField::STRING) return Value(style.stringval());
  if (type == pb::PBField::INT) return Value(style.intval());
  if (type == pb::PBField::FLOAT) return Value(style.doubleval());
  if (type == pb::PBField::BLOB) return Value(Bytes{style.blobval()});
  return std::nullopt;
}

// A renderer's value stands for the feature's when their texts agree, as the number 3 does for
// the text "3", or when both are numbers of the same worth, written 3 or 3.0. Two texts are
// compared trimmed, as they are where the style is chosen, so that the symbol is that of the style
// which the map draws.
bool StandsFor(const Value& renderer_value, const Value& styling) {
  const std::optional<double> a = renderer_value.Number(), b = styling.Number();
  if (a && b) return *a == *b;
  if (renderer_value.IfText() && styling.IfText()) {
    return text::TrimmedStringsEqual(*renderer_value.IfText(), *styling.IfText());
  }
  return renderer_value.String() == styling.String();
}

std::string SymbolJsonFor(const Collection& col, const Value& styling) {
  const LayerInfoPtr info = col.CachedInfo();
  if (!info) return "";
  for (const featurelayer::UniqueValueInfos& entry : info->DrawingInfo.Renderer.UniqueValueInfos) {
    if (StandsFor(entry.Value, styling)) return entry.SymbolJson();
  }
  return "";
}

// A sync can bring thousands of features with the same unknown value.
log::Sampler& MismatchSampler() {
  static auto& sampler = *new log::Sampler(300s);
  return sampler;
}

}  // namespace

Result<std::optional<std::string>> StylingAttributeKey(const Collection& col) {
  if (!col.Styles || col.Styles->styles().empty()) return std::nullopt;
  if (const pb::PBField* field = StylingField(col)) return field->name();
  return NoStylingField(col);
}

Result<std::optional<pb::PBField::Type>> StylingAttributeType(const Collection& col) {
  if (!col.Styles) return std::nullopt;
  if (const pb::PBField* field = StylingField(col)) return field->type();
  return NoStylingField(col);
}

int32_t StyleFromAttributes(const pb::PBValues& values, const Collection& col) {
  const pb::PBField* field = StylingField(col);
  if (field == nullptr) return kNoStyle;
  // Of a field that a row holds twice, the first entry is the feature's value: the one that the
  // form shows and the symbol is looked up by. A later one would draw it as what it is not.
  const pb::PBValue* entry = ValueForFieldID(values, field->fieldid());
  if (entry == nullptr) return kNoStyle;
  for (const pb::PBValue& style : col.Styles->styles()) {
    if (Selects(*entry, style, field->type())) return style.fieldid();
  }
  if (HoldsValue(entry)) {
    MismatchSampler().Warnf(col.Name, "Style value mismatch in collection %v", col.Name);
  }
  return kNoStyle;
}

Result<StyleAttribute> AttributeKeyValueForStyleId(const Collection& col, int32_t style_id) {
  const pb::PBField* field = StylingField(col);
  if (field == nullptr) return Errorf("no style");
  for (const pb::PBValue& style : col.Styles->styles()) {
    if (style.fieldid() != style_id) continue;
    if (auto value = StyleValue(style, field->type())) {
      return StyleAttribute{field->name(), *std::move(value)};
    }
  }
  return Errorf("no style for style id %v", style_id);
}

Result<std::optional<std::string>> Style(const Collection& col,
                                         const featurelayer::FeatureAttributes& attributes) {
  ASSIGN_OR_RETURN(const auto key, StylingAttributeKey(col));
  if (!key) return std::nullopt;
  std::string value = featurelayer::GetStringValue(attributes, *key);
  if (value.empty()) return std::nullopt;
  return value;
}

std::string EsriSymbolJsonString(const Collection& col,
                                 const featurelayer::FeatureAttributes& attributes) {
  const auto key = StylingAttributeKey(col).value_or(std::nullopt);
  if (!key || !Style(col, attributes).value_or(std::nullopt)) return "";
  // The value itself and not its text, so that a number is matched by its worth: an integer is
  // written 1000000 where the layer document's number is written 1e+06.
  return SymbolJsonFor(col, featurelayer::GetValue(attributes, *key));
}

std::string EsriSymbolJsonString(const Collection& col, const pb::PBValues& values) {
  const auto key = StylingAttributeKey(col).value_or(std::nullopt);
  const Result<const pb::PBValue*> entry =
      key ? valueForAttrName(col, values, *key) : Result<const pb::PBValue*>(nullptr);
  if (!entry || *entry == nullptr) return "";
  const pb::PBValue& held = **entry;
  if (held.has_doubleval()) return SymbolJsonFor(col, held.doubleval());
  if (held.has_intval()) return SymbolJsonFor(col, held.intval());
  return held.stringval().empty() ? "" : SymbolJsonFor(col, held.stringval());
}

Result<std::string> RendererJson(const Collection& col) {
  ASSIGN_OR_RETURN(const LayerInfoPtr info, col.Info());
  return ToJson(info->DrawingInfo.Renderer);
}

Result<featurelayer::FeatureLayerInfo> StrippedInfo(const Collection& col) {
  ASSIGN_OR_RETURN(const LayerInfoPtr info, col.Info());
  const auto key = StylingAttributeKey(col);
  if (!key) log::Warnf("Collection missing styling attribute %v", col.Name);
  const std::optional<std::string> styling = key.value_or(std::nullopt);

  featurelayer::FeatureLayerInfo stripped = *info;
  std::erase_if(stripped.Fields, [&](const featurelayer::Field& field) {
    return field.Name != col.GlobalIdField && field.Name != styling &&
           field.Name != info->ObjectIdField;
  });
  return stripped;
}

}  // namespace ovra::model
