#include "testing/app/app.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "auth/user/user.h"
#include "base/format/format.h"
#include "base/language/language.h"
#include "base/sqlite/database.h"
#include "devadav/location/location.h"
#include "org/syncconfig/built_in.h"
#include "schema/wire/wire.h"
#include "services/cloudstorage/providers.h"
#include "testing/check/must.h"

namespace ovra::fixture {
namespace {

// How long a finished test waits for the tasks that still hold the core to let go.
constexpr std::chrono::seconds kBackgroundHoldersDeadline(60);

template <class T>
T Must(Result<T> result) {
  return OrAbort(std::move(result), "bad app fixture");
}

// Returned by value, because the caller may pass a login that it holds only for the length of the
// call.
pb::ConfigSyncCollection ConfigOf(const appstate::Login& login, std::string_view collection) {
  if (const auto* listed = orgconfig::GetCollection(login.SyncConfig, collection)) return *listed;
  pb::ConfigSyncCollection config;
  config.set_name(std::string(collection));
  config.add_indexfields("_parentGlobalId");
  return config;
}

}  // namespace

void EventLog::Message(std::string_view event) {
  events_.Lock()->push_back(Must(wire::Decode<pb::PBCallback>(event)));
}

// The initialisers depend on the order in which the class declares its members: the clock comes
// before the servers, and the servers before the proxy, which needs the configuration server's
// address.
App::App(AppOptions options) : servers_(clock_), proxy_(clock_, servers_.config().url()) {
  language::SetCurrent(language::kNorwegian);
  Must(proxy_->Start());
  appdoc::Config config = servers_.AppConfig(options.app_name);
  // Runs before anything is read from `config`, so a changed AuthServer or Prod also reaches the
  // Auth options below.
  if (options.config) options.config(config);
  const auth::Options auth_options = {.AuthServer = config.AuthServer,
                                      .sdEnv = config.Prod ? "" : "stg.",
                                      .configServerURL = servers_.config().url(),
                                      .impersonation_servers = {},
                                      .clock = &clock_};
  const auto http_client = LoopbackClient();
  env_ = std::make_shared<appstate::Environment>(appstate::StartUp{
      .Config = std::move(config),
      .WorkingDir = dir_.path(),
      .Auth = std::make_shared<auth::Auth>(auth_options, proxy_.server(),
                                           std::make_shared<secrets::SecretStore>(dir_.path())),
      .httpClient = http_client,
      .configClient =
          Must(configserver::Client::New(http::SplitUrl(servers_.config().url()), http_client)),
      .isTestBuild = true,
      .clock = &clock_});
  // Set before the login, so that events raised while logging in are kept as well.
  env_->events.SetCallbacks(events_);
  LogIn(options);
}

App::~App() {
  // The feature server works on the databases, so it stops before they shut down. A login without
  // a feature server is allowed for, but there must be a login.
  if (const auto login = env_->login(); login->FeatureServer) login->FeatureServer->Stop();
  dbs_->Shutdown();
  env_->clearLoggedInRuntimeState();
  AwaitBackgroundHolders();
}

// The weak pointers must be taken before the resets, as they watch the objects without keeping
// them alive. Afterwards env_ and dbs_ are null, so this has to be the last step of the
// destructor.
void App::AwaitBackgroundHolders() {
  const std::weak_ptr<const void> env = env_;
  const std::weak_ptr<const void> auth = env_->Auth;
  const std::weak_ptr<const void> dbs = dbs_;
  env_.reset();
  dbs_.reset();
  // The proxy's server is counted instead, because proxy_ still has its own reference: a count of
  // 1 means that nobody else holds it.
  const auto held = [&] {
    return !env.expired() || !auth.expired() || !dbs.expired() || proxy_.server().use_count() > 1;
  };
  // Measured in real time, since the fixture's own clock is a fake one.
  const auto deadline = std::chrono::steady_clock::now() + kBackgroundHoldersDeadline;
  while (held() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Running out of time is only reported. The destructor then goes on and the members are
  // destroyed.
  if (held()) {
    std::fprintf(stderr, "app fixture: the core is still held %lld s after the test\n",
                 static_cast<long long>(kBackgroundHoldersDeadline.count()));
  }
}

// Each step feeds the next: the token lets GetMe find the user, the user's organisations choose
// the sync configuration, and the registry is built on the client made for that login.
void App::LogIn(const AppOptions& options) {
  Must(env_->Auth->SetAuthToken(servers_.auth().IssueToken(options.user, options.app_name)));
  const pb::PBUser user = Must(auth::GetMe(*env_->Auth));

  appstate::Login login = {.ClientID = user.mobilenumber() + "_abcde_stg"};
  for (const auto& org : user.orgs().organizations()) login.OrgNums.push_back(org.orgnum());
  syncconfig::BuiltSyncConfig built =
      Must(syncconfig::HardCodedSyncConfig(options.app_name, !env_->Config.Prod, login.OrgNums))
          .Build(options.prefixes);
  login.SyncConfig = std::move(built.collections);
  login.allAccessConfigs = std::move(built.all_feature_access);
  login.syncServer = syncserver::NewWiredSyncServerClientWithAuth(
      env_->Config.SyncServer, "s", env_->httpClient, env_->Auth, clock_);

  syncdbs::SyncDbsOptions registry = {
      .Server = login.syncServer,
      .WorkingDir = env_->WorkingDir,
      .ClientId = login.ClientID,
      .AttachmentTargetProvider =
          std::make_shared<cloudstorage::CloudStorageAttachmentTargetProvider>(),
      .SessionUploadTargetProvider =
          std::make_shared<cloudstorage::CloudStorageSessionUploadTargetProvider>(),
      .InitialDumpDownloader = std::make_shared<cloudstorage::CloudStorageInitialDumpDownloader>(),
      .clock = &clock_};
  // The last point at which `login` and `registry` can be changed before use. The environment does
  // not have this login yet, so the callback must use the one it is given.
  if (options.registry) options.registry(env_, login, registry);
  // The fixture keeps its own pointer to the registry that the login gets, so it can reach the
  // databases without going through the login.
  login.SyncDbs = dbs_ = Must(syncdbs::NewSyncDbs({}, std::move(registry)));
  login.FeatureServer = ags::NewFeatureServer(dbs_, login.ClientID, 0);

  // Must come before Publish, which takes `login` by move. The ready flag is set last, so that the
  // login is already there when it turns true.
  env_->didRunSetupWithOrgNums.Store(login.OrgNums);
  env_->Publish(std::move(login));
  env_->syncDbsReady = true;
}

// The layer is published first, because the sync server has no collections until then and a new
// database needs its layer. One that is open already gets a sync if `more` has changed its layer,
// and keeps the indexes it has.
syncdbs::SyncClientDatabasePtr App::Open(std::string_view collection,
                                         const std::vector<FieldSpec>& more) {
  const pb::ConfigSyncCollection config = ConfigOf(*env_->login(), collection);
  servers_.PublishLayer(config, more);
  if (auto open = Must(dbs_->GetSyncDbMaybe(collection))) {
    if (!more.empty()) Must(open->TriggerSync({}));
    return open;
  }
  auto added = Must(dbs_->AddSyncDatabase({}, {.Collection = config.name()})).client;
  for (const std::string& field : config.ftsfields()) {
    Must(added->db().CreateAttributeIndexForFieldName(field, store::IndexKind::kFullText));
  }
  for (const std::string& field : config.indexfields()) {
    Must(added->db().CreateAttributeIndexForFieldName(field));
  }
  return added;
}

// Open comes first so that the server knows the collection before it is given a feature. The sync
// is triggered by hand because no loop would fetch the feature.
void App::Put(std::string_view collection, std::string_view global_id, ValueMap attributes,
              const std::optional<geometry::Geometry>& geom) {
  const auto client = Open(collection);
  servers_.sync().Put(collection, global_id, std::move(attributes), geom);
  Must(client->TriggerSync({}));
}

// Does not open the collection: asking for one that is not open ends the process, while an unknown
// feature gives null.
Value App::Stored(std::string_view collection, std::string_view global_id,
                  std::string_view name) const {
  const auto client = Must(dbs_->GetSyncDb(collection));
  const auto feature = Must(client->db().GetFeatureForGlobalId(global_id));
  if (!feature) return nullptr;
  return StoredValue(*Must(client->db().GetTheCollection()), feature->Values, name);
}

// Works through a second connection to the collection's file, so the collection must have been
// opened before. The trigger counts rows before each insert: with `stored` 2, the first two
// inserts see 0 and 1 and pass, and the third sees 2 and is aborted.
void App::FailInsertsAfter(std::string_view collection, int stored) {
  const auto db =
      Must(sqlite::Database::Open(env_->WorkingDir + "/" + std::string(collection) + ".sync.db"));
  Must(db->Write().ExecScript(Sprintf(
      "CREATE TRIGGER full BEFORE INSERT ON geometry WHEN (SELECT COUNT(*) FROM geometry) >= %d "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
      stored)));
}

// The stand is tied to the job by "_parentGlobalId", and both carry the contractor's number. The
// stand reaches from its corner to (300100, 6700100), so the job's point at (300050, 6700050) is
// its centre.
void App::AddJob() {
  Put(kJobs, kJobId,
      {{"_job_nrs", "1001 (Planting)"},
       {"forestOwnerName", "Per Skogeier"},
       {"_workTeamOrgNumPL", kContractorOrgNum}},
      kInsideStand);
  Put(kStands, kStandId,
      {{"_parentGlobalId", kJobId},
       {"_type", "Planting"},
       {"bestand_str", "12"},
       {"_workTeamOrgNumPL", kContractorOrgNum}},
      Rectangle(kStandCorner, 100, 100));
  env_->currentJob.Set({.Collection = kJobs, .SubCollection = kStands, .GlobalID = kJobId});
}

// The point is stored before the location code is told to use it. That switch is not part of the
// environment, so it is not tied to this App.
void App::SetPosition(geometry::Point position) {
  env_->lastIdentifyPoint.Store(position);
  location::SetUseLastIdentifyAsGPSLocation(true);
}

}  // namespace ovra::fixture
