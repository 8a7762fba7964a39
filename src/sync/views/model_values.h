// Turns a typed record into a collection's attribute values, ready to be stored or edited.
#pragma once

#include <optional>
#include <string_view>

#include "base/error/error.h"
#include "base/value/ref.h"
#include "geo/geometry/geometry.h"
#include "model/collection/collection.h"
#include "model/records/model_with_geom.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::syncviews {

struct ModelValues {
  model::CollectionPtr Collection;  // Never null.
  std::optional<geometry::Geometry> Geometry;
  pb::PBValues Values;
};

namespace internal {

// `record` and `base` are the same object.
Result<ModelValues> ValuesFeature(const syncdbs::SyncDbs& dbs, std::string_view collection,
                                  ConstRef record, const model::ModelWithGeom& base);

}  // namespace internal

// A JSON key fills the field of that name or, failing that, the one with a leading "_" more or
// less. A key without a text, integer or double field, and a value that does not fit its field, are
// logged and left out. Nothing is stored. Any thread may call it.
template <model::ModelWithGeomInterface T>
Result<ModelValues> ValuesFeature(const syncdbs::SyncDbs& dbs, std::string_view collection,
                                  const T& record) {
  return internal::ValuesFeature(dbs, collection, record, record);
}

// For what a lookup may not have found.
template <model::ModelWithGeomInterface T>
Result<ModelValues> ValuesFeature(const syncdbs::SyncDbs& dbs, std::string_view collection,
                                  const T* record) {
  if (record == nullptr) return Errorf("nil model");
  return ValuesFeature(dbs, collection, *record);
}

}  // namespace ovra::syncviews
