/*
 * Makes a session record for the current job and stores it in a database that only pushes, from
 * which sync sends it. The steps run in a fixed order: check that a record is due, build it, open
 * the company's database, insert. The first that fails is logged and ends the call, and the caller
 * gets no result to act on.
 */
#include "devadav/session/session_records.h"

#include "auth/user/user.h"
#include "base/log/log.h"
#include "org/companies/registry.h"
#include "store/features/ags_writes.h"
#include "sync/appsession/session_feature.h"

namespace ovra::sessionrecords {
namespace {

constexpr uint32_t kBatchSize = 100;

Result<appsession::SessionFeature> createSessionFeature(const appstate::Snapshot& app,
                                                        const appstate::CurrentJob& job) {
  // The user is read from the cache alone, so this lookup does not wait for the network. Without a
  // cached user the record is still made, with an empty login.
  const auto user = auth::GetMe(app.auth(), cache::kCacheOnly);
  return appsession::BuildAppSessionFeature(
      {.OrgNum = companies::OrgNumForPrefix(job.Collection),
       .ParentGlobalId = job.GlobalID,
       .SubCollection = job.SubCollection,
       .GeomGlobalId = job.GeomGlobalID,
       .Release = app.env().isTestBuild ? "DevaDav test" : "DevaDav",
       .OwnLogin = user ? user->mobilenumber() : "",
       .Creator = app.login().ClientID,
       .IsAndroid = app.env().isAndroid},
      app.clock());
}

Result<syncdbs::AddedSyncDatabase> OpenPushOnly(const appstate::Snapshot& app,
                                                const std::string& collection) {
  ASSIGN_OR_RETURN(const auto dbs, app.RequireSyncDbs());
  // With pull disabled, the session records that the server holds are not fetched to this device.
  return dbs->AddSyncDatabase(
      {}, {.Collection = collection, .DisablePull = true, .BatchSize = kBatchSize});
}

}  // namespace

void CreateAndUploadSessionFeature(const appstate::Snapshot& app) {
  const auto job = app.env().currentJob.Get();
  // The order matters: a yes from shouldCreateSessionFeature uses up the interval, so it is asked
  // only once there is a job. A failure further down is not retried before the next interval.
  if (!job || !app.env().sessions.shouldCreateSessionFeature(app.clock().Now())) return;
  // The first two characters name the database: a job in "KVRAravadaded" gives "KVSession".
  if (job->Collection.size() < 2) return;
  // The job's own company, also when another row of the registry shares its number.
  const std::string collection = job->Collection.substr(0, 2) + "Session";

  const auto record = createSessionFeature(app, *job);
  if (!record) {
    log::Warnf("Unable to create session: %v", record.error());
    return;
  }
  const auto opened = OpenPushOnly(app, collection);
  if (!opened) {
    log::Errorf("Unable to add sync db %v: %v", collection, opened.error());
    return;
  }
  const Status stored =
      store::InsertAgsFeature(opened->client->db(), record->Feature, nullptr, app.login().ClientID);
  if (!stored) {
    // The record holds the user's phone number and client id: its place in the line stays empty.
    log::Warnf("Unable to insert ags session feature %v: %v", "", stored.error());
  }
}

}  // namespace ovra::sessionrecords
