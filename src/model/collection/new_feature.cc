#include "model/collection/new_feature.h"

#include <algorithm>
#include <string>

#include "base/crypto/random.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "model/collection/read_values.h"

namespace ovra::model {

pb::PBSlimFeature NewFeature(const Collection& col, std::string_view global_id) {
  pb::PBSlimFeature feature;
  pb::PBGeometry& geometry = *feature.mutable_geometry();
  pb::PBValues& values = *feature.mutable_values();
  const auto fields = col.EffectiveFields();
  for (const pb::PBField& field : fields->fields()) {
    pb::PBValue& entry = *values.add_values();
    entry.set_fieldid(field.fieldid());
    if (field.name() != col.GlobalIdField) continue;
    if (geometry.globalid().empty()) {
      geometry.set_globalid(global_id.empty() ? crypto::NewUuid() : std::string(global_id));
    }
    entry.set_stringval(geometry.globalid());
  }
  return feature;
}

geometry::Geometry EmptyGeometry(const Collection& col) {
  const pb::PBGeometryType type = col.GeometryType;
  if (type == pb::POLYLINE) return geometry::MultiLineString{};
  if (type == pb::POLYGON) return geometry::Polygon{};
  if (type != pb::POINT) {
    (void)log::FailureMsgf("Unknown geometry type %v", pb::PBGeometryType_IsValid(type)
                                                           ? pb::PBGeometryType_Name(type)
                                                           : std::to_string(type));
  }
  return geometry::Point{};
}

void EnsureFieldExists(const Collection& col, int32_t field_id, pb::PBValues& values) {
  const pb::PBField* field = col.FieldForId(field_id);
  if (field == nullptr) {
    log::Errorf("%v does not have field %v", col.Name, field_id);
    return;
  }
  if (ValueForFieldID(values, field_id) != nullptr) return;

  pb::PBValue& entry = *values.add_values();
  entry.set_fieldid(field_id);
  if (field->type() == pb::PBField::STRING) entry.set_stringval("");
  if (field->type() == pb::PBField::INT) entry.set_intval(0);
  if (field->type() == pb::PBField::FLOAT) entry.set_doubleval(0);
  if (field->type() == pb::PBField::BLOB) entry.set_blobval("");

  auto& entries = *values.mutable_values();
  std::stable_sort(
      entries.pointer_begin(), entries.pointer_end(),
      [](const pb::PBValue* a, const pb::PBValue* b) { return a->fieldid() < b->fieldid(); });
}

void AddingMissingFields(const Collection& col, pb::PBValues& values) {
  // Entries are nearly always in field order, which spares most of the searches.
  int next = 0;
  for (const pb::PBField& field : col.Fields.fields()) {
    if (next < values.values_size() && values.values(next).fieldid() == field.fieldid()) {
      ++next;
    } else if (ValueForFieldID(values, field.fieldid()) == nullptr) {
      values.add_values()->set_fieldid(field.fieldid());
    }
  }
}

}  // namespace ovra::model
