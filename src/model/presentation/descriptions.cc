/*
 * Builds the messages that describe a collection from its own fields and, where available, its
 * layer document. NewPbFeatures() and PBCol() take the cached document and do with less when there
 * is none, while PBMapAddFeatureCollection() cannot work without it and returns the error.
 */
#include "model/presentation/descriptions.h"

#include <utility>

#include "base/log/log.h"
#include "model/collection/translate.h"
#include "model/presentation/titles.h"

namespace ovra::model {
namespace {

pb::PBTemplate DescribeTemplate(const Collection& col,
                                const featurelayer::FeatureLayerInfoTemplate& source,
                                const TemplateEditConfig& edit_config) {
  pb::PBTemplate described;
  described.set_name(source.Name);
  described.set_description(source.Description.empty() ? source.Name : source.Description);
  // An empty std::function throws when called, so it is tested first.
  if (auto config = edit_config ? edit_config(col.Name, source) : std::nullopt) {
    *described.mutable_editconfig() = *std::move(config);
  }
  return described;
}

}  // namespace

pb::PBFeatures NewPbFeatures(const Collection& col, std::string_view language) {
  pb::PBFeatures list;
  list.set_collectionname(col.Name);
  list.set_geometrytype(col.GeometryType);
  *list.mutable_fields() = TranslateFields(col, language);
  if (const pb::PBField* field = DisplayField(col)) *list.mutable_displayfield() = *field;
  if (const LayerInfoPtr info = col.CachedInfo()) {
    list.set_title(info->Name);
    *list.mutable_sections() = NewPBFieldSectionsFromFeatureLayerInfo(*info, language);
  }
  return list;
}

Result<pb::PBCollection> PBCol(const Collection& col, std::string_view language,
                               const TemplateEditConfig& edit_config) {
  if (col.Name.empty()) return Errorf("collection missing name");
  const pb::PBField* global_id_field = col.FieldForName(col.GlobalIdField);
  // Checked before anything is built, because the message copies this field through the pointer.
  if (global_id_field == nullptr) {
    return Errorf("no field matching global id field %v in %v", col.GlobalIdField, col.Name);
  }

  pb::PBCollection described;
  described.set_name(col.Name);
  *described.mutable_globalidfield() = *global_id_field;
  *described.mutable_fields() = TranslateFields(col, language);
  const LayerInfoPtr info = col.CachedInfo();
  described.set_alias(info ? info->TranslatedAlias(language) : col.Name);
  // Without a layer document the collection's name serves as alias, and sections and templates
  // stay empty.
  if (!info) return described;

  *described.mutable_sections() = NewPBFieldSectionsFromFeatureLayerInfo(*info, language);
  // The types are flattened into one list, in document order, and a template does not say which
  // type it came from.
  for (const featurelayer::FeatureLayerInfoType& type : info->Types) {
    for (const featurelayer::FeatureLayerInfoTemplate& source : type.Templates) {
      *described.add_templates() = DescribeTemplate(col, source, edit_config);
    }
  }
  return described;
}

Result<pb::PBMapAddFeatureCollection> PBMapAddFeatureCollection(const Collection& col) {
  ASSIGN_OR_RETURN(const LayerInfoPtr info, col.Info());
  pb::PBMapAddFeatureCollection choices;
  choices.set_collection(col.Name);
  choices.set_displayname(info->Name);

  // A reference into the document, which info keeps alive until the function returns.
  const featurelayer::Renderer& renderer = info->DrawingInfo.Renderer;
  for (const featurelayer::UniqueValueInfos& entry : renderer.UniqueValueInfos) {
    // Tested before add_types(), so that a skipped value leaves no blank choice behind.
    if (!info->HasTypeForValue(renderer.Field1, entry)) {
      log::Debugf("Value '%v' missing in type list for %v", entry.Value, col.Name);
      continue;
    }
    pb::PBMapAddFeatureType& type = *choices.add_types();
    type.set_label(entry.Label);
    type.set_value(entry.Value.String());
    type.set_geometrytype(col.GeometryType);
    type.set_esrisymboljson(entry.SymbolJson());
  }
  return choices;
}

}  // namespace ovra::model
