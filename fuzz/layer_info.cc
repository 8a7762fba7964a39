// The layer document of a collection, as the sync server hands it out: read, asked about each of
// its fields, and made into a collection with its fields and styles.
#include <cstdint>
#include <string_view>
#include <tuple>

#include "base/value/json.h"
#include "model/collection/from_layer_info.h"
#include "model/featurelayer/layer_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ovra;
  const auto info = ParseJson<featurelayer::FeatureLayerInfo>(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!info) return 0;
  std::ignore = info->JSONBytes();
  std::ignore = info->FieldsUsedByLogic();
  std::ignore = info->Aliases();
  std::ignore = info->TranslatedAlias("en", Value(ValueMap{{"name", "Gran"}}));
  std::ignore = info->IsStyled();
  for (const featurelayer::Field& field : info->Fields) {
    std::ignore = info->EsriSymbolJsonForValue(field.Name);
    std::ignore = info->TemplateForType(field.Name, field.Alias);
    std::ignore = info->GetSectionTitle(info->GetSection(field.FieldId), "nb");
  }
  if (const auto fields = model::NewPBFieldsFromFeatureLayerInfo(*info)) {
    std::ignore = model::NewPBStylesFromFeatureLayerInfo(*info, &*fields);
  }
  std::ignore = model::NewCollectionFromFeatureLayerInfo(*info, "fuzz", 1);
  return 0;
}
