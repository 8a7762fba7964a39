/*
 * Answers what a collection still has to send, and changes the sync state that decides it.
 * Questions that need both the state and the rows read them through one view, so that the two
 * belong together. Changes to the state take the turn, read the state, alter a delimiter and write
 * the whole state back, all before the turn is given up. The constructor lifts the change clock to
 * the stored client delimiter before the client can be used.
 */
#include "sync/client/sync_client_database.h"

#include <utility>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "sync/client/stored_state.h"
#include "sync/messages/exchange.h"

namespace ovra::syncclient {
namespace {

using syncmessages::kDisabledDelimiter;

// Takes the view as a parameter so that the same check serves a snapshot and the closing of the
// database.
Result<bool> HasPendingIn(const store::Reader& view, const SyncClientDatabase& client) {
  ASSIGN_OR_RETURN(const auto state, ReadSyncClientState(view, client.Collection, *client.Server));
  return view.HasUnpushedChanges(UnpushedOf(state));
}

// A file reaches the bucket by a sync of its own, and exists nowhere else until it does. The
// objects that a move left behind are deleted only by a sync from here.
Result<bool> HasUnsentIn(const store::Reader& view, const SyncClientDatabase& client) {
  // While push is disabled no row or delete counts as pending, but the two checks below still
  // apply. A database can thus have unsent work although HasPendingLocalChanges says no.
  ASSIGN_OR_RETURN(const bool pending, HasPendingIn(view, client));
  if (pending) return true;
  ASSIGN_OR_RETURN(const std::string left_behind, StoredBytes(view, kLeftBehindKey));
  if (!left_behind.empty()) return true;
  return view.HasUnsentAttachments();
}

void SetServerDelimiter(pb::PBSyncClientState& state, int64_t object_version) {
  // Cleared first, so that no other field of the old delimiter is left to qualify the new version.
  state.mutable_serverdelimiter()->Clear();
  state.mutable_serverdelimiter()->set_objectversion(object_version);
}

}  // namespace

SyncClientDatabase::SyncClientDatabase(std::shared_ptr<store::Database> database,
                                       std::string collection, uint32_t batch_size,
                                       std::shared_ptr<syncserver::SyncServerClient> server,
                                       std::shared_ptr<SyncUpdateCallback> callback)
    : Database(std::move(database)),
      Collection(std::move(collection)),
      BatchSize(batch_size),
      Server(std::move(server)),
      callback_(std::move(callback)) {
  // The change clock was rebuilt from the rows that remain, and may lie below what has been pushed.
  // A change with such an id would pass for pushed as well.
  if (const Result<pb::PBSyncClientState> state = getSyncClientState()) {
    // If the remaining rows reach id 40 but changes up to 55 have been pushed, the next save could
    // get 41 and never be sent. Raised to 55, the clock gives it a higher id.
    db().RaiseChangeClock(state->clientdelimitergeometryid());
  } else {
    // The client is still built, with the clock as the database had it. Later calls that need the
    // state read it again and report their own failure.
    log::Warnf("Unable to read the sync state of %v: %v", db().DbPath(), state.error());
  }
}

Result<pb::PBSyncClientState> SyncClientDatabase::getSyncClientState() const {
  return ReadSyncClientState(db(), Collection, *Server);
}

// The turn is not used, but asking for it makes callers hold one. The whole state is written, so
// without it a change made between a caller's read and this write would be lost.
Status SyncClientDatabase::putSyncClientState(const Turn& /*turn*/, pb::PBSyncClientState state) {
  return WriteSyncClientState(db(), *Server, std::move(state));
}

Result<bool> SyncClientDatabase::HasPendingLocalChanges() const {
  return db().Snapshot("HasPendingLocalChanges",
                       [&](const store::Reader& view) { return HasPendingIn(view, *this); });
}

Result<bool> SyncClientDatabase::HasUnsentWork() const {
  return db().Snapshot("HasUnsentWork",
                       [&](const store::Reader& view) { return HasUnsentIn(view, *this); });
}

Result<bool> SyncClientDatabase::CloseUnlessPending() {
  return db().CloseIf([&](const store::Reader& view) -> Result<bool> {
    ASSIGN_OR_RETURN(const bool unsent, HasUnsentIn(view, *this));
    // The callback answers whether to close, hence the negation. A failed check is passed on as an
    // error, not as permission to close.
    return !unsent;
  });
}

Result<bool> SyncClientDatabase::InSyncWithServer(std::string_view global_id) const {
  return db().Snapshot("InSyncWithServer", [&](const store::Reader& view) -> Result<bool> {
    ASSIGN_OR_RETURN(const auto state, ReadSyncClientState(view, Collection, *Server));
    ASSIGN_OR_RETURN(const auto feature, view.GetFeatureForGlobalId(global_id));
    // The state is read before this, so an unreadable state is an error even for a feature that is
    // not here.
    if (!feature) {
      log::Debugf("In sync with server check did not find feature for %v locally", global_id);
      return true;
    }
    // A row as the server sent it is the server's, however recent: only a change of ours waits.
    ASSIGN_OR_RETURN(const bool unpushed, view.HasUnpushedChange(global_id, UnpushedOf(state)));
    return !unpushed;
  });
}

Result<PushPullDisabled> SyncClientDatabase::IsPushPullDisabled() const {
  ASSIGN_OR_RETURN(const auto state, getSyncClientState());
  return DisabledIn(state);
}

Status SyncClientDatabase::MaintainPushPullDisabledFlags(bool disable_push, bool disable_pull) {
  // Taken before the state is read, so that no exchange moves a delimiter between the read and the
  // write.
  const Turn turn = turns_.Take();
  ASSIGN_OR_RETURN(auto state, getSyncClientState());
  const PushPullDisabled was = DisabledIn(state);
  // Calling this again with the same flags writes nothing and leaves both delimiters where they
  // are.
  if (was.push == disable_push && was.pull == disable_pull) return {};

  const std::string name = RecordName(db());
  const int64_t now = oqtime::EpochMs(db().clock());
  // Each direction acts only on a change. With push already disabled and to stay so, and pull to
  // be enabled again, only the server delimiter moves.
  if (disable_push && !was.push) {
    log::Infof("Disabling push for %v", name);
    state.set_clientdelimitergeometryid(kDisabledDelimiter);
  } else if (!disable_push && was.push) {
    log::Infof("Re-enabling push for %v", name);
    // Changes with ids up to this time now count as pushed, which skips those saved while push was
    // off. Storing the state also raises the change clock to it, so later saves get higher ids and
    // are sent.
    state.set_clientdelimitergeometryid(now);
  }
  if (disable_pull && !was.pull) {
    log::Infof("Disabling pull for %v", name);
    SetServerDelimiter(state, kDisabledDelimiter);
  } else if (!disable_pull && was.pull) {
    log::Infof("Re-enabling pull for %v", name);
    state.mutable_serverdelimiter()->set_objectversion(now);
  }

  if (const Status stored = putSyncClientState(turn, std::move(state)); !stored) {
    return log::Failure(stored.error(), "Unable to maintain push and pull state");
  }
  log::Infof("Push disabled: %v, pull disabled: %v for collection %v", disable_push, disable_pull,
             name);
  return {};
}

// A false argument leaves that direction as it is and does not disable it;
// MaintainPushPullDisabledFlags does that.
Status SyncClientDatabase::EnablePushAndPull(bool enable_push, bool enable_pull) {
  const Turn turn = turns_.Take();
  ASSIGN_OR_RETURN(auto state, getSyncClientState());
  // Starts from the highest geometry id in the database, not from the time, so the rows that are
  // here now do not wait to be pushed.
  if (enable_push) state.set_clientdelimitergeometryid(db().GetHighestGeometryID());
  if (enable_pull) SetServerDelimiter(state, oqtime::EpochMs(db().clock()));
  if (const Status stored = putSyncClientState(turn, std::move(state)); !stored) {
    return log::Failure(stored.error(), "Unable to enable push and pull");
  }
  log::Infof("Push enabled: %v, pull enabled: %v for collection %v", enable_push, enable_pull,
             RecordName(db()));
  return {};
}

// The turn lasts until the call has returned. Code that already holds one passes it to the
// overload below.
Status SyncClientDatabase::ResetServerDelimiter() { return ResetServerDelimiter(turns_.Take()); }

Status SyncClientDatabase::ResetServerDelimiter(const Turn& turn) {
  ASSIGN_OR_RETURN(auto state, getSyncClientState());
  // Only the server's side goes back to 0. The client delimiter stays, so pulling everything again
  // does not push everything again.
  SetServerDelimiter(state, 0);
  if (const Status stored = putSyncClientState(turn, std::move(state)); !stored) {
    return log::Failure(stored.error(), "Unable to reset server delimiter");
  }
  log::Infof("Server delimiter reset for %v", RecordName(db()));
  return {};
}

Status SyncClientDatabase::PersistBatchSize(uint32_t batch_size) {
  // Stored as decimal text, which StoredBatchSize parses. It does not alter BatchSize, which is
  // fixed for the life of this client.
  return db().InsertValueForKey(kBatchSizeKey, std::to_string(batch_size));
}

Result<uint32_t> SyncClientDatabase::PersistedBatchSize() const { return StoredBatchSize(db()); }

}  // namespace ovra::syncclient
