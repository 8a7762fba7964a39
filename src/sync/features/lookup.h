// Reads features of synced collections by their global ids. Any thread may call these.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/task/context.h"
#include "model/collection/collection.h"
#include "model/featurelayer/attributes.h"
#include "sync/features/by_global_id.h"

namespace ovra::syncfeatures {

// A missing feature is no error here.
Result<FoundFeature> PBFeatureForGlobalID(const SyncDbs& dbs, std::string_view global_id,
                                          std::string_view collection);

struct FoundSlimFeature {
  pb::PBSlimFeature Feature;
  model::CollectionPtr Coll;  // Never null.
};

// Without field definitions. A missing feature is an error, unless `parms` asks for a new one.
Result<FoundSlimFeature> PBSlimFeatureForGlobalID(const SyncDbs& dbs, std::string_view global_id,
                                                  std::string_view collection,
                                                  const PBFeatureParms& parms = {});

struct LookupResult {
  pb::PBFeature Feature;
  model::CollectionPtr Coll;  // Never null.
  model::LayerInfoPtr Info;   // Never null.
};

// For these three a missing feature is an EmptyResult error. An attribute without a value is ""
// or 0, but one that the collection lacks is an error.
Result<LookupResult> Lookup(const SyncDbs& dbs, std::string_view global_id,
                            std::string_view collection);
Result<std::string> StringValue(const SyncDbs& dbs, std::string_view global_id,
                                std::string_view collection, std::string_view attribute);
Result<double> DoubleValue(const SyncDbs& dbs, std::string_view global_id,
                           std::string_view collection, std::string_view attribute);

// Whether a feature with the global id among `attributes` is stored. Null is an error.
Result<bool> FeatureExists(const SyncDbs& dbs, const featurelayer::FeatureAttributes* attributes,
                           std::string_view collection);

using PBFeaturesByGlobalId = std::map<std::string, pb::PBFeature, std::less<>>;

// Those that are stored, in one read. Titles are in the language, but field definitions are not.
Result<PBFeaturesByGlobalId> BatchGetFeaturesForGlobalIDs(const Context& ctx, const SyncDbs& dbs,
                                                          std::span<const std::string> global_ids,
                                                          std::string_view collection,
                                                          std::string_view language);

}  // namespace ovra::syncfeatures
