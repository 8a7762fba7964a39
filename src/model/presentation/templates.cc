#include "model/presentation/templates.h"

#include "base/log/log.h"
#include "base/value/number.h"
#include "model/collection/attribute_map.h"
#include "model/collection/new_feature.h"

namespace ovra::model {
namespace {

const featurelayer::FeatureLayerInfoTemplate* FindTemplate(
    const featurelayer::FeatureLayerInfo& info, std::string_view name) {
  for (const featurelayer::FeatureLayerInfoType& type : info.Types) {
    for (const featurelayer::FeatureLayerInfoTemplate& candidate : type.Templates) {
      if (name.empty() || candidate.Name == name) return &candidate;
    }
  }
  return nullptr;
}

Status SetTemplateValue(const Collection& col, pb::PBValues& values, std::string_view name,
                        const Value& value) {
  ASSIGN_OR_RETURN(const int32_t field_id, col.IdForAttributeName(name));
  if (value.IfList() || value.IfMap()) {
    // The layer's document may give a person's name there: the line names the field alone.
    log::Errorf("Unknown type %T for the value of %v", value, name);
    return {};
  }
  // Every number of a document is a double, which an integer field would read as no value.
  if (value.IfDouble() && col.FieldForId(field_id)->type() == pb::PBField::INT) {
    return SetValue(values, RoundToInt64(*value.IfDouble()), field_id);
  }
  return SetValue(values, value, field_id);
}

}  // namespace

Result<pb::PBSlimFeature> NewFeatureWithTemplateName(const Collection& col,
                                                     std::string_view template_name,
                                                     std::string_view global_id) {
  ASSIGN_OR_RETURN(const LayerInfoPtr info, col.Info());
  pb::PBSlimFeature feature = NewFeature(col, global_id);
  const featurelayer::FeatureLayerInfoTemplate* chosen = FindTemplate(*info, template_name);
  if (chosen == nullptr) return feature;

  if (template_name.empty()) {
    log::Debugf(
        "Asked to create a new feature without template for col '%v', using default template '%v'",
        col.Name, chosen->Name);
  }
  for (const auto& [name, value] : chosen->Prototype.Attributes) {
    if (value.IsNull()) continue;
    // The new feature's global id is its key: a template that gave it one would make every
    // feature made from the template one feature.
    if (name == col.GlobalIdField) {
      log::Debugf("Template '%v' of %v gives the global id a value, which is not used",
                  chosen->Name, col.Name);
      continue;
    }
    RETURN_IF_ERROR(SetTemplateValue(col, *feature.mutable_values(), name, value));
  }
  return feature;
}

}  // namespace ovra::model
