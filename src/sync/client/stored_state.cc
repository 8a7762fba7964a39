/*
 * Reads and writes what a sync client keeps under keys in its collection's database, and makes the
 * collection record from a layer document. The sync state lies under a key built from the server's
 * client id, so reading or writing it first asks the server client for that id and fails without
 * one. DisabledIn and UnpushedOf then work on such a state alone, without the database. A layer
 * document passes two checks, first for the same text and then for the same definition, before a
 * record is inserted.
 */
#include "sync/client/stored_state.h"

#include <utility>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/parse.h"
#include "model/collection/from_layer_info.h"
#include "model/messages/values.h"
#include "schema/wire/wire.h"
#include "sync/messages/exchange.h"

namespace ovra::syncclient {
namespace {

// An empty id is an error here, as it would put the state under the bare key prefix, whichever
// server it belongs to. Unlike RequireServerClientId, this logs nothing itself.
Result<std::string> StateOwner(const syncserver::SyncServerClient& server) {
  ASSIGN_OR_RETURN(std::string id, server.GetClientId());
  if (id.empty()) return Errorf("server client id missing");
  return id;
}

// The change id that a newly built record is given takes no part, so a record rebuilt from an
// unchanged document can match the held one. Absent styles are passed as null, as there is nothing
// to dereference.
bool SameDefinition(const model::Collection& a, const model::Collection& b) {
  return a.Name == b.Name && a.RawInfoJson == b.RawInfoJson &&
         model::ProtoEquals(a.Fields, b.Fields) &&
         model::ProtoEquals(a.Styles ? &*a.Styles : nullptr, b.Styles ? &*b.Styles : nullptr);
}

}  // namespace

Result<std::string> StoredBytes(const store::Reader& db, std::string_view key) {
  ASSIGN_OR_RETURN(std::optional<store::KeyValue> stored, db.ValueForKey(key));
  // A key with an empty value cannot be told from an absent key, so the callers here take empty
  // bytes as nothing stored.
  return stored ? std::move(stored->value) : std::string();
}

std::string SyncStateKey(std::string_view owner) { return Sprint(kStateKeyPrefix, owner); }

std::string RecordName(const store::Reader& db) {
  // A failed read counts as a missing record: the name serves log lines, which should not make an
  // operation fail.
  const model::CollectionPtr record = db.GetTheCollection().value_or(nullptr);
  return record ? record->Name : "";
}

Result<std::string> RequireServerClientId(const syncserver::SyncServerClient& server) {
  Result<std::string> id = server.GetClientId();
  if (!id) return log::Failure(id.error(), "Unable to get server client id");
  if (id->empty()) return log::FailureMsg("Server client id not set");
  return id;
}

Result<pb::PBSyncClientState> ReadSyncClientState(const store::Reader& db,
                                                  std::string_view collection,
                                                  const syncserver::SyncServerClient& server) {
  ASSIGN_OR_RETURN(const std::string owner, StateOwner(server));
  ASSIGN_OR_RETURN(const std::string bytes, StoredBytes(db, SyncStateKey(owner)));
  if (bytes.empty()) log::Debugf("%v has no persisted sync client state yet", collection);
  ASSIGN_OR_RETURN(auto state, wire::Decode<pb::PBSyncClientState>(bytes));
  // Set after decoding, so that the state made from empty bytes carries the id too, and a stored
  // id cannot replace that of the server in use.
  state.set_serverclientid(owner);
  return state;
}

Status WriteSyncClientState(store::Writer& db, const syncserver::SyncServerClient& server,
                            pb::PBSyncClientState state) {
  ASSIGN_OR_RETURN(const std::string owner, StateOwner(server));
  state.set_serverclientid(owner);
  // Encoded before anything is changed, so that a failure here leaves both the change clock and
  // the stored state as they were.
  const Result<std::string> bytes = wire::Encode(state);
  if (!bytes) return log::Failure(bytes.error(), "Unable to put sync client state");
  // First, so that there is no moment at which a save gets an id below the stored delimiter.
  db.RaiseChangeClock(state.clientdelimitergeometryid());
  return db.InsertValueForKey(SyncStateKey(owner), *bytes);
}

Result<uint32_t> StoredBatchSize(const store::Reader& db) {
  const Result<std::string> digits = StoredBytes(db, kBatchSizeKey);
  if (!digits) return log::Failure(digits.error(), "Unable to fetch persisted batch size");
  // Nothing stored is a failure and not a size of 0, since 0 is a size of its own that means no
  // limit and is stored as the text "0".
  if (digits->empty()) return log::FailureMsgf("Batch size not persisted for %v", db.DbPath());
  const Result<int64_t> size = text::ParseInt(*digits);
  if (!size) return log::Failure(size.error(), "Unable to parse persisted batch size");
  return static_cast<uint32_t>(*size);
}

PushPullDisabled DisabledIn(const pb::PBSyncClientState& state) {
  // No separate flag exists: a direction is disabled while its delimiter equals the reserved
  // value. Disabling therefore overwrites the position that the direction had reached, and
  // enabling has to choose a new one.
  return {.push = state.clientdelimitergeometryid() == syncmessages::kDisabledDelimiter,
          .pull = state.serverdelimiter().objectversion() == syncmessages::kDisabledDelimiter};
}

store::Unpushed UnpushedOf(const pb::PBSyncClientState& state) {
  return {.delimiter = state.clientdelimitergeometryid(),
          .server_client_id = state.serverclientid()};
}

Result<model::CollectionPtr> persistNewInfoJson(store::Writer& db, const std::string& collection,
                                                std::string_view json) {
  const Result<model::LayerInfoPtr> info = model::ParseLayerInfo(json);
  if (!info) return log::Failure(info.error(), "Unable to unmarshal info JSON");
  const Result<model::CollectionPtr> record =
      model::NewCollectionFromFeatureLayerInfo(**info, collection, db.NextChangeId());
  if (!record) return log::Failure(record.error(), "Unable to build collection from info JSON");

  // A collection without rows never gets a server delimiter, and so is sent its document with every
  // answer. That must not cost a write to disk each second.
  model::CollectionPtr held = db.CachedCollection();
  // Answering the held record, not the equal new one, lets StoreLayerDocument keep a pointer that
  // it will recognise on the next call.
  if (held && SameDefinition(*held, **record)) return held;

  if (const Status stored = db.InsertCollection(*record); !stored) {
    return log::Failure(stored.error(), "Unable to insert new collection");
  }
  return *record;
}

Status SyncClientDatabase::StoreLayerDocument(std::string_view json) {
  return StoreLayerDocument(db(), json);
}

Status SyncClientDatabase::StoreLayerDocument(store::Writer& db, std::string_view json) {
  // Reading the text and building a record from it cost more than all else that an idle pass does.
  const model::CollectionPtr held = db.CachedCollection();
  // Both tests are needed. If text A was stored as record 1 and something else has since put
  // record 2 in its place, A is still the known text, but the pointers differ, and A must be
  // parsed and compared again.
  if (held && known_document_.With([&](const KnownDocument& known) {
        return known.record == held && known.json == json;
      })) {
    return {};
  }
  ASSIGN_OR_RETURN(model::CollectionPtr record, persistNewInfoJson(db, Collection, json));
  // Reached only on success, so a document that cannot be parsed or stored is tried again when it
  // next arrives.
  known_document_.Store({std::string(json), std::move(record)});
  return {};
}

}  // namespace ovra::syncclient
