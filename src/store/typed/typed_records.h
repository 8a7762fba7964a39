// Reads features as typed records (model/records), for reports and rules.
//
// An attribute fills the member whose JSON key is the attribute's name, by the rules of ReadJson():
// attributes without a member are ignored, and a value that does not fit its member is an error. Of
// a field that a feature holds twice, the first entry counts.
// Tables are left out, and so are numbers that are NaN or infinite. An entry of another kind than
// its field's gives that field's empty value.
#pragma once

#include <vector>

#include "base/error/error.h"
#include "base/value/ref.h"
#include "model/collection/collection.h"
#include "model/records/model_with_geom.h"
#include "model/stored/db_feature.h"
#include "schema/messages/messages.h"

namespace ovra::store {
namespace internal {

// `record` and `base` are the same object.
Status FillRecord(const model::Collection& col, const pb::PBSlimFeature& feature, Ref record,
                  model::ModelWithGeom& base);
Status FillRecord(const model::Collection& col, const model::DBFeature& feature, Ref record,
                  model::ModelWithGeom& base);

template <class T, class Features>
Result<std::vector<T>> FillRecords(const model::Collection& col, const Features& features) {
  std::vector<T> records;
  for (const auto& feature : features) {
    T& record = records.emplace_back();
    RETURN_IF_ERROR(FillRecord(col, feature, record, record));
  }
  return records;
}

}  // namespace internal

// Reads into a record that the caller has. After a failure it holds the attributes that did fit.
template <model::ModelWithGeomInterface T>
Status StructForFeature(const model::Collection& col, const pb::PBSlimFeature& feature, T& record) {
  return internal::FillRecord(col, feature, record, record);
}

template <model::ModelWithGeomInterface T>
Result<T> StructForFeature(const model::Collection& col, const pb::PBSlimFeature& feature) {
  T record{};
  RETURN_IF_ERROR(StructForFeature(col, feature, record));
  return record;
}

// For what a lookup may not have found.
template <model::ModelWithGeomInterface T>
Result<T> StructForFeature(const model::Collection* col, const pb::PBSlimFeature* feature) {
  if (col == nullptr) return Errorf("structForFeature missing col");
  if (feature == nullptr) return Errorf("structForFeature missing values");
  return StructForFeature<T>(*col, *feature);
}

// One record for each feature, in order. The first that fails fails them all.
template <model::ModelWithGeomInterface T>
Result<std::vector<T>> StructsForPbFeatures(const model::Collection& col,
                                            const pb::PBFeatures& features) {
  return internal::FillRecords<T>(col, features.features());
}

template <model::ModelWithGeomInterface T>
Result<std::vector<T>> StructsForDbFeatures(const model::Collection& col,
                                            const model::DBFeatures& features) {
  return internal::FillRecords<T>(col, features);
}

}  // namespace ovra::store
