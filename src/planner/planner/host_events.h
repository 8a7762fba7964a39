// The planner's events to the host. Each is a pb::PBCallback, encoded and handed to the event sink
// of the planner's current state.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/format/format.h"
#include "base/task/guarded.h"
#include "map/identify/sources.h"
#include "proxy/server/inflight.h"
#include "schema/events/callbacks.h"
#include "schema/messages/messages.h"
#include "sync/registry/options.h"

namespace ovra::planner {

struct PlannerState;

// Raised from any thread: host calls, sync tasks and the caching proxy's reporter. Nothing here
// holds a lock while the sink runs. An event that cannot be encoded is logged and dropped.
class CollectionChanges;

class PlannerEvents final : public Callbacks,
                            public syncdbs::UpdateCallback,
                            public proxy::Inflight,
                            public std::enable_shared_from_this<PlannerEvents> {
 public:
  using StateSlot = task::Guarded<std::shared_ptr<const PlannerState>>;

  // Reads the sink and the organisation configuration from `state` at each event.
  explicit PlannerEvents(std::shared_ptr<const StateSlot> state) : state_(std::move(state)) {}

  // An event that tells of changed features goes the way of SyncCollectionUpdated().
  void passCallback(const pb::PBCallback& event) const;

  // Hands encoded events of other modules on, unchanged.
  void Message(std::string_view event) override;

  // A message for the user, under a short heading.
  template <class... Args>
  void messageToUser(std::string_view topic, FormatString<Args...> format, const Args&... args) {
    sendUserMessage(topic, Sprintf(format, args...));
  }

  // The planner stored or deleted features. An embedder that takes the planner's changes (see
  // changes.h) is handed them, and tells the host itself; else the host is told here.
  void SyncCollectionUpdated(const std::string& collection,
                             const std::vector<std::string>& updated_global_ids,
                             const std::vector<std::string>& deleted_global_ids) override;
  // Features that the planner wrote beside a save and announces to nobody: only an embedder that
  // takes the planner's changes learns of them.
  void WrittenSilently(const std::string& collection,
                       const std::vector<std::string>& updated_global_ids,
                       const std::vector<std::string>& deleted_global_ids) const;
  // The host is not told of passes.
  void EverythingInSync() override {}
  void SyncStarted() override {}
  void SyncFinished(const Status&) override {}

  void IdentifyCallback(pb::PBIdentifyCallback answer) const;
  // For the identify handler. It keeps these events alive.
  identify::IdentifyCallbacks IdentifyCallbacks() const;

  // The map requests that are under way, with the names of the layers that they are for.
  void CacheServerInflightStatus(const std::vector<std::string>& targets) override;

 private:
  std::shared_ptr<Callbacks> sink() const;
  std::shared_ptr<CollectionChanges> changes() const;
  void toHost(const pb::PBCallback& event) const;
  void sendUserMessage(std::string_view topic, const std::string& message) const;

  const std::shared_ptr<const StateSlot> state_;
};

}  // namespace ovra::planner
