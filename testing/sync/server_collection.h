// One collection as the sync server's stand-in keeps it. Internal to this module.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::standin {

// The latest object or delete of each global id, in the order in which clients pull them. Threads
// may not share it. Each `version` must be the newest so far.
class ServerCollection {
 public:
  // `version` is 0 for the first definition, which no client can have missed.
  void Define(model::CollectionPtr definition, int64_t version);
  const model::CollectionPtr& definition() const { return definition_; }

  void Put(pb::PBSlimFeature feature, int64_t version);
  void Delete(const std::string& global_id, int64_t version);

  // The page after the input's delimiter.
  pb::PBSyncOutput Pull(const pb::PBSyncInput& input) const;

  // Null for a delete and for an unknown id.
  const pb::PBSlimFeature* Find(const std::string& global_id) const;
  std::map<std::string, pb::PBSlimFeature> Rows() const;
  std::set<std::string> Deletes() const;

 private:
  using Position = std::pair<int64_t, std::string>;  // Object version and global id.
  using Entry = std::optional<pb::PBSlimFeature>;    // None for a delete.

  void Replace(const std::string& global_id, int64_t version, Entry entry);
  bool Wants(const pb::PBSyncInput& input, const pb::PBSlimFeature& feature) const;

  model::CollectionPtr definition_;
  int64_t definition_version_ = 0;
  std::map<Position, Entry> entries_;
  std::unordered_map<std::string, int64_t> versions_;
};

}  // namespace ovra::standin
