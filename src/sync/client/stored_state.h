// What a sync client keeps in its database beside the rows. Internal to this module.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "store/features/writer.h"
#include "sync/client/sync_client_database.h"
#include "sync/server/server_client.h"

namespace ovra::syncclient {

// The sync state's key ends with the server's client id.
inline constexpr std::string_view kStateKeyPrefix = "sync_client_state_";
inline constexpr std::string_view kBatchSizeKey = "batchSize";
inline constexpr std::string_view kFilterKey = "sync_filter";
inline constexpr std::string_view kByLocalGlobalIdsKey = "sync_by_local_global_ids";

// The bytes under the key; empty when there are none.
Result<std::string> StoredBytes(const store::Reader& db, std::string_view key);

// The name in the collection record, for the log; empty when there is none.
std::string RecordName(const store::Reader& db);

// The server's client id, for an exchange. Having none is a logged failure.
Result<std::string> RequireServerClientId(const syncserver::SyncServerClient& server);

// Where the state towards the server with that client id is kept.
std::string SyncStateKey(std::string_view owner);

// The state towards that server, whose client id it always carries. Without a stored one it has no
// server delimiter and the client delimiter 0.
Result<pb::PBSyncClientState> ReadSyncClientState(const store::Reader& db,
                                                  std::string_view collection,
                                                  const syncserver::SyncServerClient& server);
// Also raises the change clock to the client delimiter.
Status WriteSyncClientState(store::Writer& db, const syncserver::SyncServerClient& server,
                            pb::PBSyncClientState state);

Result<uint32_t> StoredBatchSize(const store::Reader& db);

PushPullDisabled DisabledIn(const pb::PBSyncClientState& state);

// Picks out the local changes that have not been pushed.
store::Unpushed UnpushedOf(const pb::PBSyncClientState& state);

// Makes the layer document the database's collection record. Answers the record that the database
// holds then.
Result<model::CollectionPtr> persistNewInfoJson(store::Writer& db, const std::string& collection,
                                                std::string_view json);

}  // namespace ovra::syncclient
