// What every planner operation is handed beside one snapshot of the state: the parts that live as
// long as the process and do not change with a login or an organisation. The Planner, a
// composition root, owns the one PlannerEnv; an operation is a free function of its module that
// takes `PlannerEnv&` and one `PlannerStatePtr` read when it begins.
//
// The members are the configuration-server client, the host events, the slot that holds the
// current state, and the self-locking objects that operations share (memos, locks, single-flight
// groups). Each such object is typed in this module, locks itself and may be used from any thread;
// the env itself is never copied or replaced. Threads may share a PlannerEnv.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/oqtime/time.h"
#include "base/task/context.h"
#include "base/task/guarded.h"
#include "base/task/rw_lock.h"
#include "base/task/task.h"
#include "org/configserver/client.h"
#include "planner/planner/flights.h"
#include "planner/planner/host_events.h"
#include "planner/planner/job_locks.h"
#include "planner/planner/merge_undos.h"
#include "planner/planner/organisation_hooks.h"
#include "planner/planner/pending_documents.h"
#include "planner/planner/state.h"
#include "planner/planner/super_user_memo.h"
#include "planner/planner/who_signed_calls.h"

namespace ovra::esigning {
class Verified;
}
namespace ovra::tiles {
class MultiPrepManager;
}

namespace ovra::planner {

class PlannerEnv {
 public:
  explicit PlannerEnv(std::shared_ptr<configserver::Client> config_client);
  ~PlannerEnv();
  PlannerEnv(const PlannerEnv&) = delete;
  PlannerEnv& operator=(const PlannerEnv&) = delete;

  const std::shared_ptr<configserver::Client>& configClient() const { return config_client_; }

  // The events to the host; see host_events.h.
  const std::shared_ptr<PlannerEvents>& events() const { return events_; }

  // The state as it is now. Never null.
  PlannerStatePtr state() const { return state_->Load(); }

  // Held by a save of a feature from its job rules to its write; see job_locks.h.
  JobLocks& jobLocks() { return job_locks_; }

  // Who is a super user, once per user.
  SuperUserMemo& superUsers() { return super_users_; }
  // Held by the logout that follows a refused login, so that concurrent refusals log out once.
  std::mutex& logoutLock() { return logout_lock_; }
  // What a logout and a change of organisation also drop; see organisation_hooks.h.
  OrganisationHooks& organisationHooks() { return organisation_hooks_; }
  // Joins the session push, polygon merges and their undo by key.
  PlannerFlights& flights() { return flights_; }
  // The features as they were before each polygon merge, and the order they belong to.
  MergeUndos& mergeUndos() { return merge_undos_; }
  // When the last app session was pushed; the zero time before the first.
  task::Guarded<Time>& lastSessionPush() { return last_session_push_; }
  // The one e-signing client of the process, made again when its token runs out; see
  // planner/signing.
  task::Guarded<std::shared_ptr<esigning::Verified>>& signingClient() { return signing_client_; }
  // Held by a change of the user's preferences from its read to its write, so that preferences
  // set at once are all kept.
  std::mutex& prefLock() { return pref_lock_; }
  // Guards the list of local purchase orders: shared to read it, exclusive for every change.
  task::RwLock& localOrdersLock() { return local_orders_lock_; }
  // The head id of the purchase order last stored on the device; empty before the first.
  task::Guarded<std::string>& currentHeadId() { return current_head_id_; }
  // Held by every read-change-write of the stored list of offline map areas.
  std::mutex& offlineAreasLock() { return offline_areas_lock_; }
  // How often each offline map area was deleted, under offlineAreasLock(): a preparation begun
  // before a deletion of its area records nothing.
  std::map<std::string, int64_t, std::less<>>& offlineAreaDeletions() {
    return offline_area_deletions_;
  }
  // How often every offline map area was deleted at once, under offlineAreasLock(): counts as a
  // deletion of each area.
  int64_t& offlineAreasCleared() { return offline_areas_cleared_; }
  // The request that asks the sensitive-species service to rebuild its data.
  OneFlight& sensitiveSpeciesRebuild() { return sensitive_species_rebuild_; }
  // The documents of purchase orders built and not yet uploaded; see pending_documents.h.
  PendingDocuments& pendingDocuments() { return pending_documents_; }
  // The who-signed requests to the e-signing service under way; see who_signed_calls.h.
  WhoSignedCalls& whoSignedCalls() { return who_signed_calls_; }
  // The offline preparation started last, until it reports that it is complete.
  task::Guarded<std::shared_ptr<tiles::MultiPrepManager>>& currentPreparation() {
    return current_preparation_;
  }
  // Runs the offline preparations, which may refer to the env: it waits for them when it goes.
  task::Group& preparations() { return preparations_; }
  // Runs the other background tasks that may refer to the env. When the env goes it ends
  // stopping() and then waits for them, so a task sleeps and sends under that context.
  task::Group& background() { return background_; }
  const Context& stopping() const { return stop_; }

  // Replaces the state with a changed copy. `change` runs under the state's lock, so it must not
  // read the state through this env or call into the planner.
  void Update(const std::function<void(PlannerState&)>& change);

 private:
  const std::shared_ptr<configserver::Client> config_client_;
  const std::shared_ptr<task::Guarded<PlannerStatePtr>> state_;
  const std::shared_ptr<PlannerEvents> events_;
  JobLocks job_locks_;
  SuperUserMemo super_users_;
  std::mutex logout_lock_;
  OrganisationHooks organisation_hooks_;
  PlannerFlights flights_;
  MergeUndos merge_undos_;
  task::Guarded<Time> last_session_push_;
  task::Guarded<std::shared_ptr<esigning::Verified>> signing_client_;
  std::mutex pref_lock_;
  task::RwLock local_orders_lock_;
  task::Guarded<std::string> current_head_id_;
  std::mutex offline_areas_lock_;
  std::map<std::string, int64_t, std::less<>> offline_area_deletions_;
  int64_t offline_areas_cleared_ = 0;
  OneFlight sensitive_species_rebuild_;
  PendingDocuments pending_documents_;
  WhoSignedCalls who_signed_calls_;
  task::Guarded<std::shared_ptr<tiles::MultiPrepManager>> current_preparation_;
  const CancelContext stop_;
  task::Group background_;
  task::Group preparations_;  // The last member, so that it is the first to go.
};

}  // namespace ovra::planner
