// The two ways to a SyncClientDatabase: from a collection's configuration, or from its file alone.
//
// Neither takes a lock. The caller sees to it that a file is open only once, and that nobody opens
// one while it is being created: until its first answer is stored it would be taken for unusable.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/oqtime/clock.h"
#include "base/task/context.h"
#include "sync/bucket/bucket.h"
#include "sync/client/sync_client_database.h"

namespace ovra::syncclient {

inline constexpr Sentinel ErrCollectionNotSet{"collection not set"};

// A ready database file in cloud storage, which saves a new database most of its first pull.
struct SyncClientDump {
  std::string Bucket;
  std::string File;
};

struct SyncClientDatabaseSetup {
  std::string DbPath;
  std::string Collection;
  pb::PBSyncInputFilter Filter;
  uint32_t BatchSize = 0;
  std::string ClientId;  // A random one when empty.
  bool DisablePush = false;
  bool DisablePull = false;
  std::optional<SyncClientDump> InitialDump;
  std::shared_ptr<bucket::InitialDumpDownloader> InitialDumpDownloader;

  std::string String() const;
};

struct CreatedSyncClient {
  SyncClientDatabasePtr client;  // Never null.
  SyncClientSummary summary;     // Of the first sync, if there was one.
};

// A file that has its collection record, from before or from the dump, is handed out at once,
// provided that its filter is the setup's. Any other is first synced, with `repeat` to the end.
// After a failure the file stays, closed, for the next attempt. `callback` may be null.
Result<CreatedSyncClient> NewSyncClientDatabase(
    const Context& ctx, bool repeat, const SyncClientDatabaseSetup& setup,
    std::shared_ptr<syncserver::SyncServerClient> server,
    std::shared_ptr<SyncUpdateCallback> callback, const Clock& clock = SystemClock());

// Null when there is no such file. One without a collection record is removed, and the error is
// then ErrCollectionNotSet; for a damaged one it is sqlite::IsCorrupt. An empty
// `expected_collection` accepts any.
Result<SyncClientDatabasePtr> existingSyncClientDatabase(
    const std::string& path, std::string_view expected_collection,
    std::shared_ptr<syncserver::SyncServerClient> server,
    std::shared_ptr<SyncUpdateCallback> callback, const Clock& clock = SystemClock());

}  // namespace ovra::syncclient
