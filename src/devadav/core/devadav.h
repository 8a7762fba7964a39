// The application core: it starts the caching proxy, and for a user who is logged in the collection
// databases, their sync and the feature server. docs/application_core.md has the whole picture.
//
// This class only builds and replaces those parts. What is done with them are free functions in the
// other modules of this layer, which take a snapshot or the Auth:
//
//   account::OrgAdminShouldShow(core.auth());
//   appfeatures::FeatureForGlobalID(core.snapshot(), global_id, collection);
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "auth/login/login.h"
#include "base/cache/request_handler.h"
#include "base/crashlog/crash_log.h"
#include "base/error/error.h"
#include "base/secrets/key_ring.h"
#include "base/task/single_flight.h"
#include "base/task/task.h"
#include "devadav/rendering/screen_table.h"
#include "devadav/setup/options.h"
#include "devadav/state/snapshot.h"

namespace ovra::appcore {

struct StartOptions {
  std::string DataFolder;
  appdoc::Config Config;  // With its overrides applied.
  bool isTestBuild = false;
  bool isAndroid = false;
  appsetup::SyncFilterFactory syncFilter;              // Required.
  std::shared_ptr<configserver::Client> configClient;  // Required; see process.h.

  const crashlog::PanicLog* crash_log = nullptr;  // For TestCrash().
  std::shared_ptr<secrets::KeyRing> key_ring = secrets::DesktopKeyRing();
  const Clock* clock = &SystemClock();
};

class Devadav;

// Starts the core, and sets it up for the user who is still logged in, if any. That may wait for
// the network. While a core is started, another is refused; a logout or its destruction ends that.
// After a failure nothing is left running. A set-up that completes without some collections is no
// failure here.
Result<std::unique_ptr<Devadav>> InitAndStart(StartOptions options);

// Any thread may call anything at any time. Destruction stops everything and deletes nothing.
class Devadav {
 public:
  ~Devadav();

  // Take one for each operation, and pass it down.
  appstate::Snapshot snapshot() const { return appstate::Snapshot(env_); }

  // These last as long as the core.
  appstate::Environment& env() const { return *env_; }
  auth::Auth& auth() const { return *env_->Auth; }
  const std::shared_ptr<configserver::Client>& ConfigClient() const { return env_->configClient; }
  // Sends requests as the user: see devadav/client.
  const std::shared_ptr<http::InternetClient>& client() const { return client_; }
  // What the screen and action dispatchers reach of the jobs lists, the job map and the plant
  // inventory. Filled in the constructor, then constant.
  const rendering::ScreenTable& screens() const { return screens_; }

  void SetCallbacks(std::shared_ptr<Callbacks> sink) { env_->events.SetCallbacks(std::move(sink)); }
  void PassCallback(const pb::PBCallback& event) const { env_->events.PassCallback(event); }
  void SetObserver(std::shared_ptr<appstate::Observer> observer) {
    env_->observer.Store(std::move(observer));
  }

  // --- Logging in (logging_in.cc). devadav/account asks for the codes.

  // A valid code also sets up the user's organisations. If that fails the result has `MissingOrg`,
  // and the user is logged out again; a database with changes that were never pushed is kept. A
  // set-up that completed with some collections not opened keeps the login.
  auth::ActivationResult ValidateActivationCode_PhoneNumber_Code(std::string_view phone,
                                                                 int64_t code);
  auth::EmailActivationResult ValidateActivationCode_Email_Code(std::string_view email,
                                                                int64_t code);

  // Logs in with a token from elsewhere, and sets up the user's organisations.
  Status SetAuthToken(std::string_view token);

  // --- The organisations (organisations.cc)

  // Stops what runs for the organisations before, opens and first syncs the collections of these,
  // and sends the logged-in event. It does nothing without a login, or for the numbers of the last
  // set-up. When only some collections cannot be opened, it completes and answers such a failure.
  //
  // Set-ups run one after another, so an event that one causes must not wait for another, except
  // for the logged-in event. A logout cuts a set-up short.
  Status SetupWithOrgNums(const std::vector<std::string>& org_nums);

  // --- Logging out (logging_out.cc)

  // Stops everything and deletes the proxy's store and the collection databases, with whatever has
  // not been pushed. It fails only when no new proxy can be started.
  Status Logout();

  // Forgets the token and what was fetched with it, stops syncing and the feature server, and makes
  // the next set-up run whatever its numbers. The databases are closed, and their files stay.
  Status LogoutKeepingData();

  // Returns at once. Three seconds later a guarded background task crashes the process.
  void TestCrash() const;

 private:
  friend Result<std::unique_ptr<Devadav>> InitAndStart(StartOptions options);

  enum class Unpushed { kDiscard, kKeep };

  Devadav(appstate::EnvironmentPtr env, const StartOptions& options);

  Status Start();
  void ClearStartedFlag();
  Status setupCacheServer();
  void configureCacheRequestHeaders();

  Status SetUpAfterValidCode(std::string_view failure_label);
  Status RunSetup(const std::vector<std::string>& org_nums, bool& completed);
  Result<appstate::Snapshot> StartLogin(appstate::Login login, uint64_t logouts);
  void StopLogin();
  Status Logout(Unpushed unpushed);
  // The id under which a logout keeps the user's undelivered uploads; empty without a user.
  std::string currentUserId(cache::CollectionMode mode) const;
  // Puts back what the logged-in user's last logout kept of the upload queue.
  void restoreParkedUploads() const;

  const appstate::EnvironmentPtr env_;
  const std::shared_ptr<http::InternetClient> client_;
  const appsetup::SyncFilterFactory sync_filter_;
  const crashlog::PanicLog* const crash_log_;
  rendering::ScreenTable screens_;

  task::SingleFlight<Status> same_setups_;
  std::mutex setup_mutex_;  // Held throughout a set-up.

  // Held while the proxy or the login is replaced, and never while the
  // network is waited for or an event is sent. It is taken after `setup_mutex_`.
  std::mutex replace_mutex_;
  // The latest registry, also when it has been stopped: its files are the ones that logout deletes.
  syncdbs::SyncDbsPtr registry_;
  // Rises at each logout. A set-up gives up when it is no longer what it began with.
  std::atomic<uint64_t> logouts_ = 0;
  bool holds_started_flag_ = true;

  std::mutex headers_mutex_;

  task::Group background_;
};

}  // namespace ovra::appcore
