// The sync server as the rest of the library sees it. WiredSyncServerClientWithAuth implements
// both interfaces. Any number of threads may share an implementation, and none retries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/task/context.h"
#include "schema/messages/messages.h"

namespace ovra::syncserver {

class SyncServerClient {
 public:
  virtual ~SyncServerClient() = default;

  // Draws the next number from the collection's counter, which all clients share.
  virtual Result<int64_t> GetAtomicInt(const Context& ctx, std::string_view collection) = 0;

  // The client id under which whatever comes from this server is stored. It never changes.
  virtual Result<std::string> GetClientId() const = 0;

  // One exchange of one collection. A request that did not get through is a ConnectivityError.
  virtual Result<pb::PBSyncOutput> PerformSync(const Context& ctx,
                                               const pb::PBSyncInput& input) = 0;

  virtual Status Ping(const Context& ctx) = 0;
};

// What a SyncServerClient may be as well; ask with dynamic_cast.
class SyncBatchPerformer {
 public:
  virtual ~SyncBatchPerformer() = default;

  // Several read-only exchanges in one request, within the limits of batch.h. The answer has
  // exactly one valid item for each that was asked, in any order. A server that wants no batches
  // for now gives a SyncBatchDisabledError.
  virtual Result<pb::PBSyncBatchOutput> PerformSyncBatch(const Context& ctx,
                                                         const pb::PBSyncBatchInput& batch) = 0;
};

}  // namespace ovra::syncserver
