// A logged-in application core without its root: the real environment, proxy, Auth and registry
// over the stand-ins, for tests of whatever takes an appstate::Snapshot.
//
//   fixture::App app({.user = fixture::kContractor});
//   app.AddJob();
//   app.Put("UMSluttrapport", "job-1_UMPPlantingGeom", {{"workStatus", "Completed"}});
//   EXPECT_TRUE(jobs::currentJobIsCompleted(app));
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/oqtime/fake_clock.h"
#include "devadav/state/snapshot.h"
#include "testing/app/layers.h"
#include "testing/app/servers.h"
#include "testing/proxy/proxy.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::fixture {

// What App::AddJob() makes.
inline constexpr char kJobs[] = "UMRAravadaded";
inline constexpr char kStands[] = "UMPPlantingGeom";
inline constexpr char kJobId[] = "job-1";
inline constexpr char kStandId[] = "stand-1";
inline constexpr geometry::Point kStandCorner = {300'000, 6'700'000};
inline constexpr geometry::Point kInsideStand = {300'050, 6'700'050};

struct AppOptions {
  std::string app_name = "Vozuvarora";  // The field app; the admin app is "Zedavudav".
  std::string user = kOwner;
  std::vector<std::string> prefixes = {"UM"};  // The companies in the sync configuration.
  // May change the app's configuration.
  std::function<void(appdoc::Config&)> config;
  // Runs just before the registry is made: the place to give it a callback or a filter.
  std::function<void(const appstate::EnvironmentPtr&, appstate::Login&, syncdbs::SyncDbsOptions&)>
      registry;
};

// Keeps the events that reach the host. Threads may share it.
class EventLog final : public Callbacks {
 public:
  void Message(std::string_view event) override;
  // Those that have come since the last call.
  std::vector<pb::PBCallback> Take() { return events_.Exchange({}); }

 private:
  task::Guarded<std::vector<pb::PBCallback>> events_;
};

// No database is open at first, no sync loop runs, the feature server is not started, and the
// language is Norwegian. Call these from the test's own thread. What fails ends the process. When
// it goes, it waits for the tasks that still hold the core, for a minute at the most.
class App {
 public:
  explicit App(AppOptions options = {});
  ~App();

  appstate::Snapshot snapshot() const { return appstate::Snapshot(env_); }
  operator appstate::Snapshot() const { return snapshot(); }  // NOLINT(google-explicit-constructor)
  appstate::Environment& env() const { return *env_; }
  syncdbs::SyncDbs& dbs() const { return *dbs_; }
  proxy::CacheServer& store() const { return *proxy_; }
  AppServers& servers() { return servers_; }
  FakeClock& clock() { return clock_; }
  EventLog& events() const { return *events_; }

  // Opens the collection with AppLayer(collection, more) and its configured indexes, and without a
  // filter. One that the sync configuration lacks is indexed by "_parentGlobalId".
  syncdbs::SyncClientDatabasePtr Open(std::string_view collection,
                                      const std::vector<FieldSpec>& more = {});

  // Opens the collection if need be, and lets the feature arrive there from the sync server.
  void Put(std::string_view collection, std::string_view global_id, ValueMap attributes = {},
           const std::optional<geometry::Geometry>& geom = std::nullopt);

  // One attribute in the local database; null when there is no such feature or value.
  Value Stored(std::string_view collection, std::string_view global_id,
               std::string_view name) const;

  // From now on the collection's local database refuses to store a feature beyond the first
  // `stored`, as a full disk would.
  void FailInsertsAfter(std::string_view collection, int stored);

  // Puts Ulvmark's planting job 1001, which is given to the contractor and has one square stand of
  // 10 decares, and makes it the current job.
  void AddJob();

  // Where the user stands from now on, in EPSG:25833.
  void SetPosition(geometry::Point position);

 private:
  void LogIn(const AppOptions& options);
  // What the core is made of refers to this fixture's clock, folder and proxy, and a task that
  // ends in the background (one that captured a planner's state, say) may still hold it: the
  // fixture lets go of its own share and waits for the others.
  void AwaitBackgroundHolders();

  FakeClock clock_;
  AppServers servers_;
  const TempDir dir_;
  const Proxy proxy_;
  const std::shared_ptr<EventLog> events_ = std::make_shared<EventLog>();
  appstate::EnvironmentPtr env_;
  syncdbs::SyncDbsPtr dbs_;
};

}  // namespace ovra::fixture
