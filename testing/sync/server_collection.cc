/*
 * Keeps a collection as a log ordered by version and global id, with one entry per id. Writes move
 * an id's entry to its new version, and Pull walks the log from the client's delimiter and hands
 * back the next one. versions_ holds the current version of each id, which is what locates its
 * entry in entries_; the two must change together, as they do in Replace.
 */
#include "testing/sync/server_collection.h"

#include "sync/messages/exchange.h"
#include "testing/sync/filter_match.h"

namespace ovra::standin {

// The stored entries stay as they are when the definition changes.
void ServerCollection::Define(model::CollectionPtr definition, int64_t version) {
  definition_ = std::move(definition);
  definition_version_ = version;
}

void ServerCollection::Put(pb::PBSlimFeature feature, int64_t version) {
  // Only what is the same for every client is kept.
  const std::string global_id = feature.geometry().globalid();
  pb::PBSlimFeature kept;
  kept.mutable_geometry()->set_globalid(global_id);
  kept.mutable_geometry()->set_geom(std::move(*feature.mutable_geometry()->mutable_geom()));
  *kept.mutable_values() = std::move(*feature.mutable_values());
  Replace(global_id, version, std::move(kept));
}

void ServerCollection::Delete(const std::string& global_id, int64_t version) {
  Replace(global_id, version, std::nullopt);
}

// Removes the old position before adding the new one, so that a client does not get the same id
// twice. Moving "a" from version 5 to 9 erases (5, "a") and adds (9, "a"). A new id starts at 0 in
// versions_, a position that holds no entry when versions are above 0.
void ServerCollection::Replace(const std::string& global_id, int64_t version, Entry entry) {
  entries_.erase({std::exchange(versions_[global_id], version), global_id});
  entries_.emplace(Position(version, global_id), std::move(entry));
}

// The temporary filter can only widen what the main filter lets through.
bool ServerCollection::Wants(const pb::PBSyncInput& input, const pb::PBSlimFeature& feature) const {
  return PassesFilter(*definition_, feature, input.filter()) ||
         (input.has_tempfilteror() && PassesFilter(*definition_, feature, input.tempfilteror()));
}

pb::PBSyncOutput ServerCollection::Pull(const pb::PBSyncInput& input) const {
  pb::PBSyncOutput output;
  output.set_clientid(input.clientid());
  output.set_globalidfield(definition_->GlobalIdField);

  const Position from(input.prevsynclastobject().objectversion(),
                      input.prevsynclastobject().globalid());
  // The definition goes to a client that starts from nothing or whose delimiter is older than the
  // latest definition.
  if (from.first == 0 || from.first < definition_version_ ||
      syncmessages::HasPullDisabledDelimiter(input)) {
    output.set_infojson(definition_->RawInfoJson);
  }

  const Position* last = &from;
  uint32_t count = 0;
  for (auto it = entries_.upper_bound(from); it != entries_.end(); ++it) {
    const auto& [position, feature] = *it;
    // Deletes skip the filter, since no attributes are left to test. A filtered feature takes no
    // room in the batch.
    if (feature && !Wants(input, *feature)) continue;
    // A batch size of 0 sets no limit. With a size of 2, the third wanted entry sets the flag and
    // is left for the next page, so a full page with nothing after it does not promise more.
    if (input.batchsize() != 0 && count++ == input.batchsize()) {
      output.set_moreresults(true);
      break;
    }
    if (feature) {
      *output.add_features() = *feature;
    } else {
      output.add_deletes(position.second);
    }
    last = &position;
  }

  // A changed definition has a place in the order too, so that it is sent only until it is passed.
  const Position changed(definition_version_, "");
  // Done only on the last page: moving the delimiter up earlier would skip entries still to be
  // sent. After a last object at version 7 and a definition at 9, the client is given (9, "").
  if (!output.moreresults() && *last < changed) last = &changed;
  output.mutable_lastobject()->set_objectversion(last->first);
  output.mutable_lastobject()->set_globalid(last->second);
  return output;
}

const pb::PBSlimFeature* ServerCollection::Find(const std::string& global_id) const {
  const auto version = versions_.find(global_id);
  if (version == versions_.end()) return nullptr;
  // Throws if the two maps disagree.
  const Entry& entry = entries_.at({version->second, global_id});
  return entry ? &*entry : nullptr;
}

std::map<std::string, pb::PBSlimFeature> ServerCollection::Rows() const {
  std::map<std::string, pb::PBSlimFeature> rows;
  for (const auto& [position, feature] : entries_) {
    if (feature) rows.emplace(position.second, *feature);
  }
  return rows;
}

std::set<std::string> ServerCollection::Deletes() const {
  std::set<std::string> global_ids;
  for (const auto& [position, feature] : entries_) {
    if (!feature) global_ids.insert(position.second);
  }
  return global_ids;
}

}  // namespace ovra::standin
