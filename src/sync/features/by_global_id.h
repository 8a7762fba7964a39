// One feature of a synced collection as the host edits it: a stored one, or a new one. Any thread
// may call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::syncfeatures {

using syncdbs::SyncDbs;

struct PBFeatureParms {
  bool CreateNew = false;  // A missing feature gives a blank one with that id, which is not stored.
  std::string Language;
};

struct FoundFeature {
  std::optional<pb::PBFeature> Feature;
  model::CollectionPtr Coll;  // Never null.
};

// With an entry for every field, translated field definitions, titles and symbol.
Result<FoundFeature> PBFeatureForGlobalIDParams(const SyncDbs& dbs, std::string_view global_id,
                                                std::string_view collection,
                                                const PBFeatureParms& parms = {});

struct NewFeatureOptions {
  std::string TemplateName;  // The first template when empty.
  std::string ClientId;      // Required.
  std::string CreatorName;
  std::string Language;
  std::string GlobalId;  // A random one when empty.
};

// From a template, and stamped with its creator. Nothing is stored.
Result<pb::PBFeature> NewFeature(const SyncDbs& dbs, std::string_view collection,
                                 const NewFeatureOptions& options);
Result<pb::PBFeature> NewFeature(const model::Collection& col, const NewFeatureOptions& options,
                                 const Clock& clock);

}  // namespace ovra::syncfeatures
