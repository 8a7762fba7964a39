/*
 * Builds the planner's events and routes them to whoever should hear of them. Feature changes go
 * to the state's CollectionChanges when it has one; the other events, and feature changes without
 * one, are encoded in toHost() and handed to the sink. Both receivers are looked up in the state
 * slot at each event, so a replaced state takes effect without registering anything again.
 */
#include "planner/planner/host_events.h"

#include "base/crypto/random.h"
#include "base/log/log.h"
#include "base/value/json_util.h"
#include "org/orgconfig/map_layers.h"
#include "planner/planner/changes.h"
#include "planner/planner/planner.h"
#include "schema/wire/log_text.h"
#include "schema/wire/wire.h"

namespace ovra::planner {
namespace {

// The proxy reports often, so only about one report in this many dumps its tags.
constexpr uint64_t kTagDumpSampling = 20;

}  // namespace

// The returned pointer shares ownership, so the sink outlives a call into it even if the state is
// replaced meanwhile.
std::shared_ptr<Callbacks> PlannerEvents::sink() const {
  const std::shared_ptr<const PlannerState> state = state_->Load();
  return state ? state->callbacks : nullptr;
}

std::shared_ptr<CollectionChanges> PlannerEvents::changes() const {
  const std::shared_ptr<const PlannerState> state = state_->Load();
  return state ? state->changes : nullptr;
}

void PlannerEvents::passCallback(const pb::PBCallback& event) const {
  if (event.has_synccollectionupdate()) {
    // The receiver takes the event over entirely: the host gets nothing from here, or it would
    // hear of one change twice.
    if (const std::shared_ptr<CollectionChanges> to = changes()) return to->UpdateEvent(event);
  }
  toHost(event);
}

void PlannerEvents::toHost(const pb::PBCallback& event) const {
  const std::shared_ptr<Callbacks> to = sink();
  if (to == nullptr) return;
  const Result<std::string> bytes = wire::Encode(event);
  if (!bytes) {
    log::Errorf("Unable to marshal callback %v: %v", wire::LogText(event), bytes.error());
    return;
  }
  to->Message(*bytes);
}

void PlannerEvents::Message(std::string_view event) {
  // The bytes are not decoded, so a feature change inside them goes straight to the sink and never
  // to changes().
  if (const std::shared_ptr<Callbacks> to = sink()) to->Message(event);
}

void PlannerEvents::sendUserMessage(std::string_view topic, const std::string& message) const {
  pb::PBCallback event;
  event.mutable_usermessage()->set_topic(std::string(topic));
  event.mutable_usermessage()->set_message(message);
  log::Infof("Callback message %v: %v", topic, message);
  passCallback(event);
}

void PlannerEvents::SyncCollectionUpdated(const std::string& collection,
                                          const std::vector<std::string>& updated_global_ids,
                                          const std::vector<std::string>& deleted_global_ids) {
  if (const std::shared_ptr<CollectionChanges> to = changes()) {
    return to->CollectionUpdated(collection, updated_global_ids, deleted_global_ids);
  }
  // Spares copying the id lists when nobody listens. toHost() looks the sink up again, so one that
  // goes in between only means the event is dropped.
  if (sink() == nullptr) return;
  pb::PBCallback event;
  auto& update = *event.mutable_synccollectionupdate();
  update.set_collectionname(collection);
  update.set_numupdates(std::ssize(updated_global_ids));
  update.set_numdeletes(std::ssize(deleted_global_ids));
  update.mutable_updatedids()->Add(updated_global_ids.begin(), updated_global_ids.end());
  update.mutable_deletedids()->Add(deleted_global_ids.begin(), deleted_global_ids.end());
  // Not passCallback(), which would choose between the two receivers a second time.
  toHost(event);
}

void PlannerEvents::WrittenSilently(const std::string& collection,
                                    const std::vector<std::string>& updated_global_ids,
                                    const std::vector<std::string>& deleted_global_ids) const {
  if (const std::shared_ptr<CollectionChanges> to = changes()) {
    to->WrittenSilently(collection, updated_global_ids, deleted_global_ids);
  }
}

void PlannerEvents::IdentifyCallback(pb::PBIdentifyCallback answer) const {
  pb::PBCallback event;
  *event.mutable_identifyresult() = std::move(answer);
  passCallback(event);
}

identify::IdentifyCallbacks PlannerEvents::IdentifyCallbacks() const {
  // shared_from_this() needs the object to be owned by a shared_ptr already, as PlannerEnv
  // arranges with make_shared; otherwise it throws.
  return [events = shared_from_this()](pb::PBIdentifyCallback answer) {
    events->IdentifyCallback(std::move(answer));
  };
}

void PlannerEvents::CacheServerInflightStatus(const std::vector<std::string>& targets) {
  const std::shared_ptr<const PlannerState> state = state_->Load();
  if (state == nullptr || state->callbacks == nullptr) return;

  std::vector<std::string> tags;
  // Without an organisation configuration the tags stay empty and the event still goes out.
  if (state->orgConfig) tags = orgconfig::LayerNamesForRequests(*state->orgConfig, targets);
  // Samples the dump alone: a draw from 0 to 19 dumps on 0, while the event is sent for every
  // report.
  if (crypto::RandomBelow(kTagDumpSampling) == 0) {
    JSONDump(tags, "Inflight tags for %v requests", targets.size());
  }

  pb::PBCallback event;
  auto& loading = *event.mutable_maploadingstatecallback();
  // An empty target list is reported too, with a count of 0.
  loading.set_outstandingrequestcount(std::ssize(targets));
  loading.mutable_urls()->Add(targets.begin(), targets.end());
  loading.mutable_tags()->Add(tags.begin(), tags.end());
  passCallback(event);
}

}  // namespace ovra::planner
