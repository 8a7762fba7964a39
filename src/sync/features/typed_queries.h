// Reads features of synced collections as typed records; store/typed/typed_records.h says how an
// attribute finds its member. One feature that does not fit fails the whole call. Any thread may
// call these.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "base/error/error.h"
#include "model/messages/features.h"
#include "store/typed/typed_records.h"
#include "sync/features/by_global_id.h"
#include "sync/features/indexed.h"
#include "sync/features/search.h"

namespace ovra::syncfeatures {

// None when the attribute has no index.
template <model::ModelWithGeomInterface T>
Result<std::vector<T>> StructFeaturesForIndexedStringAttributeValue(const SyncDbs& dbs,
                                                                    std::string_view attribute,
                                                                    std::string_view value,
                                                                    std::string_view collection) {
  ASSIGN_OR_RETURN(const CollectionResult found,
                   PBFeaturesForIndexedStringAttributeValue(dbs, attribute, value, collection));
  return store::StructsForPbFeatures<T>(*found.Coll, found.Features);
}

template <model::ModelWithGeomInterface T>
Result<std::vector<T>> StructFeaturesForCollection(const SyncDbs& dbs,
                                                   std::string_view collection) {
  ASSIGN_OR_RETURN(const CollectionResult found, AllFeaturesInCollection(dbs, collection));
  return store::StructsForPbFeatures<T>(*found.Coll, found.Features);
}

// Answers `record` filled from the feature, or as it is when there is no such feature. A lookup
// that fails, as in a collection without a database, is an error.
template <model::ModelWithGeomInterface T>
Result<T> StructFeatureForGlobalID(const SyncDbs& dbs, std::string_view collection,
                                   std::string_view global_id, T record = {}) {
  ASSIGN_OR_RETURN(const FoundFeature found,
                   PBFeatureForGlobalIDParams(dbs, global_id, collection));
  if (found.Feature) {
    RETURN_IF_ERROR(store::StructForFeature(*found.Coll, model::Slim(*found.Feature), record));
  }
  return record;
}

}  // namespace ovra::syncfeatures
