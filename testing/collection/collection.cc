/*
 * Builds layer documents, collections and attribute values from short descriptions, and reads
 * stored values back. The collection builders all end in CollectionOf, whether they start from
 * field specs or from JSON. ValuesOf and StoredValue translate between a map keyed by attribute
 * name and entries keyed by field id, with the collection supplying the ids. Results pass through
 * Must, so a bad argument aborts at once.
 */
#include "testing/collection/collection.h"

#include <utility>

#include "base/value/json.h"
#include "model/collection/attribute_map.h"
#include "model/collection/from_layer_info.h"
#include "model/collection/new_feature.h"
#include "model/collection/read_values.h"
#include "testing/check/must.h"

namespace ovra::fixture {
namespace {

template <typename T>
T Must(Result<T> result) {
  return OrAbort(std::move(result), "bad collection fixture");
}

}  // namespace

featurelayer::FeatureLayerInfo LayerWith(const std::vector<FieldSpec>& fields,
                                         std::string_view name) {
  featurelayer::FeatureLayerInfo info{.Name = std::string(name),
                                      .GlobalIdField = "_globalId",
                                      .GeometryType = "esriGeometryPolygon"};
  const auto add = [&](const FieldSpec& spec) {
    featurelayer::Field field{.Name = spec.name,
                              .Type = "esriFieldType" + spec.type,
                              .Alias = spec.name,
                              .Nullable = true,
                              .FieldId = static_cast<int32_t>(info.Fields.size() + 1),
                              .Editable = true};
    // Read over the defaults set above, so members given in `more` win. An empty `more` becomes
    // "{}" and changes nothing.
    Must(ReadJson("{" + spec.more + "}", field));
    info.Fields.push_back(std::move(field));
  };
  for (const FieldSpec& spec : fields) add(spec);
  // Added last and as a String. Callers should not list this field themselves, or the layer would
  // have it twice.
  add({info.GlobalIdField});
  return info;
}

model::CollectionPtr CollectionOf(const featurelayer::FeatureLayerInfo& info) {
  return Must(model::NewCollectionFromFeatureLayerInfo(info, info.Name, 1));
}

model::CollectionPtr CollectionFromJson(std::string_view layer_json) {
  return CollectionOf(*Must(model::ParseLayerInfo(layer_json)));
}

model::CollectionPtr CollectionWith(const std::vector<FieldSpec>& fields, std::string_view name) {
  return CollectionOf(LayerWith(fields, name));
}

pb::PBValues ValuesOf(const model::Collection& col, const ValueMap& attributes) {
  pb::PBValues values;
  // Comes first so that fields missing from the attributes have an entry too.
  model::AddingMissingFields(col, values);
  for (const auto& [name, value] : attributes) {
    // An attribute name that the collection does not know ends the process here.
    const int32_t field_id = Must(col.IdForAttributeName(name));
    pb::PBValue& entry = *model::MutableValueForFieldID(values, field_id);
    // Bytes, text lists and tables are put straight into the entry, chosen by the kind of the
    // value given; other values go through SetValue. A null matches no branch, so its entry stays
    // without a value.
    if (const Bytes* bytes = value.IfBytes()) {
      entry.set_blobval(bytes->data);
    } else if (value.IfTextList()) {
      *entry.mutable_stringlistval() = Must(model::parseStringListValue(value));
    } else if (value.IfMap()) {
      *entry.mutable_tableval() = Must(model::parseTableValue(value));
    } else if (!value.IsNull()) {
      Must(model::SetValue(values, value, field_id));
    }
  }
  return values;
}

Value StoredValue(const model::Collection& col, const pb::PBValues& values, std::string_view name) {
  const pb::PBValue* entry = model::ValueForFieldID(values, Must(col.IdForAttributeName(name)));
  if (!model::HoldsValue(entry)) return {};
  if (entry->has_stringval()) return entry->stringval();
  if (entry->has_intval()) return entry->intval();
  if (entry->has_doubleval()) return entry->doubleval();
  if (entry->has_blobval()) return Bytes{entry->blobval()};
  if (entry->has_tableval()) return model::tableValueToMap(entry->tableval());
  // Whatever matched no check above is read as a text list, so a further kind of value needs its
  // own check before this line.
  return TextList(entry->stringlistval().values().begin(), entry->stringlistval().values().end());
}

}  // namespace ovra::fixture
