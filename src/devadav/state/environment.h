// What the application core has from start-up until the process ends. Operations reach it through
// a Snapshot (snapshot.h).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "auth/session/auth.h"
#include "base/http/internet_client.h"
#include "base/oqtime/clock.h"
#include "base/task/cancellation_registry.h"
#include "base/task/guarded.h"
#include "base/task/throttle.h"
#include "devadav/documents/config.h"
#include "devadav/state/current_job.h"
#include "devadav/state/host_events.h"
#include "devadav/state/job_lists.h"
#include "devadav/state/jobs_list_caches.h"
#include "devadav/state/jobs_list_state.h"
#include "devadav/state/login.h"
#include "devadav/state/observer.h"
#include "devadav/state/session_schedule.h"
#include "devadav/state/transaction_queue.h"
#include "devadav/state/upload_queue_slot.h"
#include "devadav/state/work_status_cache.h"
#include "geo/geometry/geometry.h"
#include "org/configserver/client.h"
#include "schema/messages/messages.h"

namespace ovra::matrikkel {
class Matrikkel;
}  // namespace ovra::matrikkel

namespace ovra::appstate {

// What start-up supplies. No pointer is null.
struct StartUp {
  appdoc::Config Config;  // With its overrides applied.
  std::string WorkingDir;
  // It also holds the caching proxy, which logout replaces with Auth::WithCacheServer().
  std::shared_ptr<auth::Auth> Auth;
  std::shared_ptr<http::InternetClient> httpClient;  // Adds no login token.
  std::shared_ptr<configserver::Client> configClient;
  bool isTestBuild = false;
  bool isAndroid = false;
  const Clock* clock = &SystemClock();
};

// Threads may share it: every member is constant or locks for itself. It is held by shared_ptr.
//
// The login's registry and feature server call back into objects that hold the environment, so
// whoever is done with one must end the login with clearLoggedInRuntimeState() to have it freed.
class Environment {
 public:
  explicit Environment(StartUp given);

  const appdoc::Config Config;
  const std::string WorkingDir;
  const std::shared_ptr<auth::Auth> Auth;
  const std::shared_ptr<http::InternetClient> httpClient;
  const std::shared_ptr<configserver::Client> configClient;
  const bool isTestBuild;
  const bool isAndroid;
  const Clock& clock;

  // From the settings, which have another one for test builds.
  Result<std::string> pdfGeneratorURL() const;

  HostEvents events;
  task::Guarded<std::shared_ptr<Observer>> observer;  // Null for none.
  task::Throttle syncThrottle;  // Shared by everything that starts a sync in the background.
  task::CancellationRegistry supportLogUploads;  // By the host's operation ids.
  JobLists jobLists;
  SessionSchedule sessions;
  task::Guarded<geometry::Point> lastIdentifyPoint;  // In EPSG:25833; (0, 0) until the first.
  // The production-upload queue on the proxy's store, which a logout that deletes it stops first.
  const std::shared_ptr<UploadQueueSlot> uploadQueue = std::make_shared<UploadQueueSlot>();

  // --- The login

  // Never null: while nobody is logged in it is an empty one.
  LoginPtr login() const { return login_.Load(); }
  // Snapshots taken from now on have this login. Answers the one before, which is still running.
  LoginPtr Publish(Login login);
  // For logout: publishes an empty login and resets all members below. It stops nothing.
  void clearLoggedInRuntimeState();

  // The set-up publishes a login before its databases are open, and sets these when they are.
  std::atomic<bool> syncDbsReady = false;
  task::Guarded<std::vector<std::string>> didRunSetupWithOrgNums;

  CurrentJobSlot currentJob;
  CurrentJobSlot overviewMapContext;
  WorkStatusCache jobWorkStatusCache;
  JobsListState jobsList;
  JobsListCaches jobsListCaches;
  task::Guarded<IdSet> offlineWarmupOnce;        // The organisations whose warm-up has begun.
  std::atomic<bool> skipNextTotalsSync = false;  // The next plant totals are read without a sync.
  // The plant inventory's choices: withdrawing or returning, and the product to withdraw all of.
  task::Guarded<vm::PBTransactionTypeEnum> SelectedTransactionType{vm::UNKNOWN};
  task::Guarded<std::string> SelectedWithdrawAllProductID;
  TransactionQueue transactionQueue;  // Not yet confirmed.
  // The cadastre's owner search of the map searches: made by the first of them, then kept.
  task::Guarded<std::shared_ptr<const matrikkel::Matrikkel>> cadastreClient;
  // Held while a product's stock is read and written, so that two saves lose no change.
  std::mutex inventoryStockLock;

 private:
  task::Guarded<LoginPtr> login_;
};

using EnvironmentPtr = std::shared_ptr<Environment>;

}  // namespace ovra::appstate
