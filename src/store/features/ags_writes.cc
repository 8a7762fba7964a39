#include "store/features/ags_writes.h"

#include <optional>
#include <unordered_set>
#include <utility>

#include "base/log/failure.h"
#include "base/value/json_util.h"
#include "model/agsfeature/codec.h"
#include "model/collection/attribute_map.h"

namespace ovra::store {
namespace {

// The attributes may hold names, e-mail addresses and phone numbers: the errors leave them out.
Result<std::string> GlobalIdOf(const ValueMap& attributes, const model::Collection& collection) {
  const auto attribute = attributes.find(collection.GlobalIdField);
  if (attribute == attributes.end()) {
    return Errorf("unable to insert feature %v in collection %v: Missing global id field '%v'", "",
                  collection.Name, collection.GlobalIdField);
  }
  // Null has a printed form too, under which all such features would replace each other.
  const Value& value = attribute->second;
  std::string global_id = value.IsNull() ? "" : value.String();
  if (global_id.empty()) {
    return Errorf(
        "unable to insert feature %v: Empty value for global id field %v in collection %v", "",
        collection.GlobalIdField, collection.Name);
  }
  // So have a yes or no, bytes, a list and a map, which no id is written as.
  using Kind = Value::Kind;
  if (const Kind kind = value.kind();
      kind != Kind::kText && kind != Kind::kInt && kind != Kind::kDouble) {
    return Errorf("unable to insert feature: a %v is no id for global id field %v in collection %v",
                  value.TypeName(), collection.GlobalIdField, collection.Name);
  }
  return global_id;
}

// Answers the feature's global id.
Result<std::string> SaveAgsFeature(Writer& db, const model::Feature& feature,
                                   model::CollectionPtr collection, std::string_view client_id) {
  if (!collection) {
    ASSIGN_OR_RETURN(collection, db.GetTheCollection());
  }
  if (!collection) {
    return Errorf("unable to insert feature: collection metadata not loaded for %q", db.DbPath());
  }
  const ValueMap& attributes = feature.GetAttributes();
  ASSIGN_OR_RETURN(const auto values, model::PBFieldsFromMap(attributes, collection->Fields));
  ASSIGN_OR_RETURN(const auto geom, model::GeomFromAgsFeature(feature, collection->GeometryType));
  ASSIGN_OR_RETURN(const std::string global_id, GlobalIdOf(attributes, *collection));
  RETURN_IF_ERROR(db.insertOrUpdateGeometry({}, global_id, values, geom ? &*geom : nullptr,
                                            client_id, collection));
  return global_id;
}

// The stored values with those of the fields that the update names replaced: a field that it
// names with null is cleared, and one that it leaves out keeps its value.
pb::PBValues Overlaid(const pb::PBValues& stored, const pb::PBValues& sent,
                      const ValueMap& attributes, const model::Collection& collection) {
  std::unordered_set<int32_t> named;
  for (const auto& [name, value] : attributes) {
    if (const pb::PBField* field = collection.FieldForName(name)) named.insert(field->fieldid());
  }
  pb::PBValues values;
  for (const pb::PBValue& entry : stored.values()) {
    if (!named.contains(entry.fieldid())) *values.add_values() = entry;
  }
  for (const pb::PBValue& entry : sent.values()) *values.add_values() = entry;
  return values;
}

// As an ArcGIS feature service does, an update changes what it sends: the attributes that it
// leaves out, and the geometry when it has none, stay as they are stored.
Result<std::string> UpdateAgsFeature(Writer& tx, const model::Feature& feature,
                                     std::string_view client_id) {
  ASSIGN_OR_RETURN(const model::CollectionPtr collection, tx.GetTheCollection());
  if (!collection) return SaveAgsFeature(tx, feature, collection, client_id);
  const ValueMap& attributes = feature.GetAttributes();
  ASSIGN_OR_RETURN(const std::string global_id, GlobalIdOf(attributes, *collection));
  ASSIGN_OR_RETURN(const std::optional<model::DBFeature> stored,
                   tx.GetFeatureForGlobalId(global_id));
  if (!stored) return SaveAgsFeature(tx, feature, collection, client_id);

  // A value that cannot be read fails the update: left out, it would clear what is stored.
  ASSIGN_OR_RETURN(const auto sent, model::PBFieldsFromMap(attributes, collection->Fields,
                                                           model::Unreadable::kFails));
  ASSIGN_OR_RETURN(const auto geom, model::GeomFromAgsFeature(feature, collection->GeometryType));
  const pb::PBValues values = Overlaid(stored->Values, sent, attributes, *collection);
  RETURN_IF_ERROR(tx.insertOrUpdateGeometry(
      {}, global_id, values, geom ? &*geom : stored->Geometry.Geometry(), client_id, collection));
  return global_id;
}

// The stored feature is read and written in one transaction, so that no save comes between.
Result<std::string> UpdateAgsFeatureAtOnce(Writer& db, const model::Feature& feature,
                                           std::string_view client_id) {
  return db.Transact("UpdateFeatures",
                     [&](Writer& tx) { return UpdateAgsFeature(tx, feature, client_id); });
}

template <auto Save>
model::SavedFeatures SaveEach(Writer& db, const model::Features& features,
                              std::string_view client_id) {
  model::SavedFeatures saved;
  for (const model::Feature& feature : features) {
    Result<std::string> global_id = Save(db, feature, client_id);
    if (!global_id) {
      saved.status = Status(log::Failuref(global_id.error(), "Unable to insert feature %v", ""));
      break;
    }
    saved.global_ids.push_back(*std::move(global_id));
  }
  return saved;
}

Result<std::string> SaveAgsFeatureOfDatabase(Writer& db, const model::Feature& feature,
                                             std::string_view client_id) {
  return SaveAgsFeature(db, feature, nullptr, client_id);
}

}  // namespace

Status InsertAgsFeature(Writer& db, const model::Feature& feature, model::CollectionPtr collection,
                        std::string_view client_id) {
  RETURN_IF_ERROR(SaveAgsFeature(db, feature, std::move(collection), client_id));
  return {};
}

model::SavedFeatures PersistFeatures(Writer& db, const model::Features& features,
                                     std::string_view client_id) {
  return SaveEach<SaveAgsFeatureOfDatabase>(db, features, client_id);
}

model::SavedFeatures UpdateFeatures(Writer& db, const model::Features& features,
                                    std::string_view client_id) {
  return SaveEach<UpdateAgsFeatureAtOnce>(db, features, client_id);
}

Status HandleUpdatesAndAdds(Writer& db, const model::Features& features,
                            const model::CollectionPtr& collection, std::string_view client_id) {
  for (const model::Feature& feature : features) {
    RETURN_IF_ERROR(InsertAgsFeature(db, feature, collection, client_id));
  }
  return {};
}

Status InsertModelNoGeom(Writer& db, ConstRef record, std::string_view global_id) {
  ASSIGN_OR_RETURN(const ValueMap attributes, NewMapFromAny(record));
  ASSIGN_OR_RETURN(const model::CollectionPtr collection, db.GetTheCollection());
  if (!collection) return Errorf("collection not set");
  ASSIGN_OR_RETURN(const auto values, model::PBFieldsFromMap(attributes, collection->Fields));
  ASSIGN_OR_RETURN(const std::string client_id, db.GetClientId());
  RETURN_IF_ERROR(db.insertOrUpdateGeometry({}, global_id, values, nullptr, client_id, collection));
  return {};
}

}  // namespace ovra::store
