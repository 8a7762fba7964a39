#include "store/typed/typed_records.h"

#include <cmath>
#include <optional>
#include <unordered_set>

#include "base/log/log.h"
#include "base/value/json_util.h"
#include "model/messages/geometries.h"

namespace ovra::store::internal {
namespace {

std::optional<Value> ValueOfType(pb::PBField::Type type, const pb::PBValue& entry) {
  switch (type) {
    case pb::PBField::STRING:
      return entry.stringval();
    case pb::PBField::INT:
      return entry.intval();
    case pb::PBField::FLOAT:
      // JSON has no form for NaN or infinity, and one such value would fail the whole record.
      if (!std::isfinite(entry.doubleval())) return std::nullopt;
      return entry.doubleval();
    case pb::PBField::BLOB:
      return Bytes{entry.blobval()};
    case pb::PBField::STRING_LIST: {
      const auto& texts = entry.stringlistval().values();
      return TextList(texts.begin(), texts.end());
    }
    default:
      return std::nullopt;
  }
}

Status CopyAttributes(const model::Collection& col, const pb::PBValues& values, Ref record) {
  Value attributes = ValueMap();
  // Of a field that a row holds twice, the first entry is the feature's value, the one that its
  // form shows and edits. A later one would fill the member with a value that the form does not
  // show.
  std::unordered_set<int32_t> seen;
  for (const pb::PBValue& entry : values.values()) {
    if (!seen.insert(entry.fieldid()).second) continue;
    const pb::PBField* field = col.FieldForId(entry.fieldid());
    if (field == nullptr) {
      log::Errorf("Col %v missing field %v", col.Name, entry.fieldid());
    } else if (std::optional<Value> value = ValueOfType(field->type(), entry)) {
      attributes.Set(field->name(), *std::move(value));
    }
  }
  Status copied = JSONCopy(attributes, record);
  // The attributes may hold names, addresses and phone numbers: the line leaves them out.
  if (!copied) log::Warnf("Unable to copy %v into %T: %v", "", record, copied.error());
  return copied;
}

}  // namespace

Status FillRecord(const model::Collection& col, const pb::PBSlimFeature& feature, Ref record,
                  model::ModelWithGeom& base) {
  RETURN_IF_ERROR(CopyAttributes(col, feature.values(), record));
  if (feature.has_geometry()) base.SetGeometry(model::Geometry(feature.geometry()));
  return {};
}

Status FillRecord(const model::Collection& col, const model::DBFeature& feature, Ref record,
                  model::ModelWithGeom& base) {
  RETURN_IF_ERROR(CopyAttributes(col, feature.Values, record));
  if (const geometry::Geometry* geom = feature.Geometry.Geometry()) base.SetGeometry(*geom);
  return {};
}

}  // namespace ovra::store::internal
