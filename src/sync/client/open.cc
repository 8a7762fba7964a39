/*
 * Opens the local database of one synced collection and wraps it in a SyncClientDatabase.
 * NewSyncClientDatabase works from a setup: it may seed a new file from a dump, and then the
 * collection record decides the path. With a record, the stored filter must match the setup;
 * without one, the setup is stored first and a first exchange has to bring the record.
 * existingSyncClientDatabase works from a path alone and takes name and batch size from what was
 * stored earlier. A database without a collection name is of no use to it and is deleted.
 */
#include "sync/client/open.h"

#include <utility>

#include "base/crypto/random.h"
#include "base/file/file.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "model/messages/values.h"
#include "sync/client/stored_state.h"
#include "sync/messages/exchange.h"
#include "sync/messages/filters.h"

namespace ovra::syncclient {
namespace {

using Setup = SyncClientDatabaseSetup;

// Returns false without an error if no dump is configured, and an empty bucket or file name counts
// as that. The download goes straight to `DbPath`, so it must run before the database is opened.
Result<bool> downloadInitialDump(const Context& ctx, const Setup& setup) {
  const std::optional<SyncClientDump>& dump = setup.InitialDump;
  if (!dump || dump->Bucket.empty() || dump->File.empty()) return false;
  if (!setup.InitialDumpDownloader) {
    return log::FailureMsgf("initial dump requested for %v but no InitialDumpDownloader injected",
                            dump->File);
  }
  log::Infof("Downloading initial dump %v from %v", dump->File, dump->Bucket);
  return setup.InitialDumpDownloader->DownloadObject(ctx, dump->Bucket, dump->File, setup.DbPath);
}

// Where there is no file and the dump cannot be had, the database starts empty.
Result<std::shared_ptr<store::Database>> OpenOrSeed(const Context& ctx, const Setup& setup,
                                                    const Clock& clock) {
  // A file that is already there is never replaced by a dump, since it may hold changes that were
  // not pushed.
  const Result<bool> dumped =
      file::FileExists(setup.DbPath) ? Result<bool>(false) : downloadInitialDump(ctx, setup);
  if (!dumped) static_cast<void>(log::Failure(dumped.error(), "Unable to download initial dump"));

  ASSIGN_OR_RETURN(auto database, store::NewOrOpenDatabase(setup.DbPath, clock));
  if (dumped.value_or(false)) {
    // A dump can bring a client id of its own, so this one must overwrite. A failure is logged and
    // the opening goes on.
    if (const Status set = database->SetClientId(setup.ClientId, /*overwrite=*/true); !set) {
      log::Warnf("Unable to update clientId after initial dump download: %v", set.error());
    }
  }
  return database;
}

// `kind` is "new" or "existing".
void PersistBatchSizeOrLog(SyncClientDatabase& client, std::string_view kind) {
  // Failing to store the size does not fail the opening, as this client already has it in memory.
  // Only a later existingSyncClientDatabase needs the stored value.
  if (const Status stored = client.PersistBatchSize(client.BatchSize); !stored) {
    static_cast<void>(log::Failuref(stored.error(),
                                    "Unable to persist batch size for %s collection %s", kind,
                                    client.Collection));
  }
}

// A different collection name is only logged, whereas a different filter fails the opening.
// Neither the record nor the stored filter is changed here.
Status ConfirmExisting(SyncClientDatabase& client, const model::Collection& record,
                       const Setup& setup) {
  if (record.Name != setup.Collection) {
    log::Errorf("Existing collection %s other name than config's %s", record.Name,
                setup.Collection);
  }
  const Result<pb::PBSyncInputFilter> filter = client.GetSyncFilter();
  if (!filter) return log::Failure(filter.error(), "Unable to get existing sync filter");
  if (!model::ProtoEquals(*filter, setup.Filter)) {
    return log::FailureMsgf("Existing filter %v not equal setup filter %v",
                            syncmessages::LogTextWithoutValues(*filter),
                            syncmessages::LogTextWithoutValues(setup.Filter));
  }
  PersistBatchSizeOrLog(client, "existing");
  return {};
}

// Must run before the first exchange, which reads the filter and the client id back from the
// database.
Status StoreSetup(SyncClientDatabase& client, const Setup& setup) {
  RETURN_IF_ERROR(client.PutSyncFilter(setup.Filter));
  std::string client_id = setup.ClientId;
  if (client_id.empty()) {
    // The random id is stored below, so later exchanges of this database go out under the same id.
    client_id = crypto::NewUuid();
    log::Warnf("ClientID not set, using random: '%v'", client_id);
  }
  if (const Status set = client.db().SetClientId(client_id); !set) {
    return log::Failure(set.error(),
                        "Unable to persist client id " + text::ClientIdForLog(client_id));
  }
  PersistBatchSizeOrLog(client, "new");
  return {};
}

// Asks for what comes after the last possible object, which is the layer document alone.
Result<SyncClientSummary> bootstrapPullDisabledCollection(const Context& ctx,
                                                          SyncClientDatabase& client,
                                                          const pb::PBSyncInputFilter& filter) {
  const Result<std::string> client_id = client.db().GetClientId();
  if (!client_id) {
    return log::Failure(client_id.error(), "Unable to get client id for pull-disabled bootstrap");
  }
  pb::PBSyncInput input;
  input.set_collection(client.Collection);
  input.mutable_prevsynclastobject()->set_objectversion(syncmessages::kDisabledDelimiter);
  *input.mutable_filter() = filter;
  // Taken from the database and not from the setup, where it may be empty and StoreSetup then made
  // one.
  input.set_clientid(*client_id);
  input.set_batchsize(client.BatchSize);

  // Goes to the server directly and not through TriggerSync, so no rows are handled and no
  // delimiter moves.
  const Result<pb::PBSyncOutput> output = client.Server->PerformSync(ctx, input);
  if (!output) return log::Failure(output.error(), "Unable to bootstrap pull-disabled collection");
  // Checked before anything is stored. Rows, deletes or a further page would mean that the server
  // did not take the delimiter as the end, and they would be lost here.
  if (!output->features().empty() || !output->deletes().empty() || output->moreresults()) {
    return log::FailureMsg("Pull-disabled bootstrap unexpectedly returned data");
  }
  if (output->infojson().empty()) {
    return log::FailureMsg("Pull-disabled bootstrap returned no collection metadata");
  }
  // This is what gives the database its collection record, which InitializeNew requires next.
  const Status stored = client.StoreLayerDocument(output->infojson());
  if (!stored) {
    return log::Failure(stored.error(), "Unable to persist pull-disabled collection metadata");
  }
  return SyncClientSummary{
      .Iterations = 1, .Collection = client.Collection, .ServerCallSucceeded = true};
}

// Both ways serve to get the collection record: a normal sync brings it along with rows, while a
// pull-disabled collection asks for the metadata alone.
Result<SyncClientSummary> FirstSync(const Context& ctx, bool repeat, SyncClientDatabase& client,
                                    const Setup& setup) {
  if (!setup.DisablePull) {
    log::Infof("Triggering a sync for %v to get info set", setup.Collection);
    return client.TriggerSync(ctx, repeat);
  }
  // Stored before the request, so that pull is already marked as disabled if the bootstrap fails.
  RETURN_IF_ERROR(client.MaintainPushPullDisabledFlags(setup.DisablePush, true));
  log::Infof("Requesting metadata-only bootstrap for pull-disabled collection %v",
             setup.Collection);
  return bootstrapPullDisabledCollection(ctx, client, setup.Filter);
}

// While no record has been stored, a later NewSyncClientDatabase on the same file comes here
// again.
Result<SyncClientSummary> InitializeNew(const Context& ctx, bool repeat, SyncClientDatabase& client,
                                        const Setup& setup) {
  log::Infof("Initializing sync collection %s with new client state", setup.Collection);
  RETURN_IF_ERROR(StoreSetup(client, setup));
  ASSIGN_OR_RETURN(SyncClientSummary summary, FirstSync(ctx, repeat, client, setup));

  const Result<model::CollectionPtr> record = client.db().GetTheCollection();
  if (!record) {
    return log::Failuref(record.error(), "Unable to get collection %v after first sync",
                         setup.Collection);
  }
  // A sync can succeed without bringing a record. That is an error too, since the caller would get
  // a client for a collection it knows nothing about.
  if (!*record) {
    return log::FailureMsgf("Collection %v nil without err after first sync", setup.Collection);
  }
  // After a normal first sync this is where a disabled push takes effect. On the pull-disabled way
  // FirstSync has already set the same values.
  RETURN_IF_ERROR(client.MaintainPushPullDisabledFlags(setup.DisablePush, setup.DisablePull));
  return summary;
}

// Never fails: without a readable stored size the answer is 1. The sync state is read only to
// choose how loudly to log that, because with push or pull disabled the size matters little.
uint32_t StoredBatchSizeOrOne(const store::Reader& db, std::string_view collection,
                              const syncserver::SyncServerClient& server) {
  if (const Result<uint32_t> stored = StoredBatchSize(db)) return *stored;

  const Result<pb::PBSyncClientState> state = ReadSyncClientState(db, collection, server);
  if (!state) {
    log::Warn("Unable to determine if push is disabled: " + state.error().text());
  } else if (const PushPullDisabled disabled = DisabledIn(*state); disabled.push || disabled.pull) {
    log::Debugf("Push is disabled: %v, pull disabled: %v, so batch size not relevant for %v",
                disabled.push, disabled.pull, db.DbPath());
  } else {
    log::Warnf("Batch size not set for %s, defaulting to 1", db.DbPath());
  }
  return 1;
}

// Where the name is only to be checked, the whole record is not worth decoding yet.
Result<std::string> StoredName(const store::Reader& db, std::string_view expected) {
  // The caller compares this name with the expected one. With nothing expected the record itself
  // is read, and a missing record gives an empty name.
  if (!expected.empty()) return db.GetCollectionName();
  ASSIGN_OR_RETURN(const model::CollectionPtr record, db.GetTheCollection());
  return record ? record->Name : "";
}

// Returns an error whether or not the file could be removed. It wraps ErrCollectionNotSet, so
// callers can tell this case from other failures.
Error DiscardUnusable(store::Database& database, const std::string& path) {
  static_cast<void>(
      log::FailureMsgf("%v is missing collection information, will try to delete the db", path));
  if (database.Delete()) {
    log::Debugf("Removed invalid db at %v", path);
  } else {
    log::Warnf("Unable to remove invalid db at %v", path);
  }
  return Errorf("collection not set for %s: %w", path, Error(ErrCollectionNotSet));
}

}  // namespace

// Made for logs, as NewSyncClientDatabase logs the whole setup: filter values are left out, and
// the client id goes through ClientIdForLog.
std::string SyncClientDatabaseSetup::String() const {
  return Sprintf(
      "{path: %s, collection: %s, filter: {%s}, batch size: %d, client id: %s, push disabled: %t, "
      "pull disabled: %t, dump: %s}",
      DbPath, Collection, syncmessages::LogTextWithoutValues(Filter), BatchSize,
      text::ClientIdForLog(ClientId), DisablePush, DisablePull,
      InitialDump ? InitialDump->Bucket + "/" + InitialDump->File : "none");
}

Result<CreatedSyncClient> NewSyncClientDatabase(
    const Context& ctx, bool repeat, const SyncClientDatabaseSetup& setup,
    std::shared_ptr<syncserver::SyncServerClient> server,
    std::shared_ptr<SyncUpdateCallback> callback, const Clock& clock) {
  log::Infof("Creating new sync client db with setup %v", setup);
  ASSIGN_OR_RETURN(auto database, OpenOrSeed(ctx, setup, clock));
  // Built before the record is looked at, because both paths below work through its methods.
  // `database` is moved into it and is reached through `db()` from here on.
  CreatedSyncClient created{.client = std::make_shared<SyncClientDatabase>(
                                std::move(database), setup.Collection, setup.BatchSize,
                                std::move(server), std::move(callback)),
                            .summary = {.Collection = setup.Collection}};

  const Result<model::CollectionPtr> record = created.client->db().GetTheCollection();
  if (!record) {
    return log::Failuref(record.error(), "Unable to get collection for %v", setup.Collection);
  }
  if (*record) {
    // No exchange takes place here, so the summary returned keeps only the collection name. A dump
    // that holds a record comes this way too, and its filter must equal that of the setup.
    RETURN_IF_ERROR(ConfirmExisting(*created.client, **record, setup));
  } else {
    ASSIGN_OR_RETURN(created.summary, InitializeNew(ctx, repeat, *created.client, setup));
  }
  return created;
}

Result<SyncClientDatabasePtr> existingSyncClientDatabase(
    const std::string& path, std::string_view expected_collection,
    std::shared_ptr<syncserver::SyncServerClient> server,
    std::shared_ptr<SyncUpdateCallback> callback, const Clock& clock) {
  // A missing file is not an error: the caller gets a null client. The check must come before the
  // opening, which would create the file.
  if (!file::Stat(path)) return nullptr;
  ASSIGN_OR_RETURN(auto database, store::NewOrOpenDatabase(path, clock));
  // Uses `server` while it is still here, as it is moved into the client at the end.
  const uint32_t batch_size = StoredBatchSizeOrOne(*database, expected_collection, *server);

  Result<std::string> name = StoredName(*database, expected_collection);
  if (!name) {
    return log::Failuref(name.error(), "Unable to get the collection for existing sync db %v",
                         path);
  }
  // Must come before the comparison below. An empty name would differ from an expected one and be
  // reported as a mismatch, and the unusable file would stay.
  if (name->empty()) return DiscardUnusable(*database, path);
  // The file is left in place, since it is a usable database of another collection.
  if (!expected_collection.empty() && *name != expected_collection) {
    return log::FailureMsgf("collection mismatch for %v: db has %q, expected %q", path, *name,
                            expected_collection);
  }
  return std::make_shared<SyncClientDatabase>(std::move(database), *std::move(name), batch_size,
                                              std::move(server), std::move(callback));
}

}  // namespace ovra::syncclient
