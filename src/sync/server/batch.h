// The rules of the sync server's batch endpoint: what may be asked, and what is a valid answer.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/error/error.h"
#include "schema/messages/messages.h"

namespace ovra::syncserver {

inline constexpr int kMaxSyncBatchItems = 64;
inline constexpr size_t kMaxSyncBatchRequestBytes = 8 << 20;  // Of the inputs' wire form.
inline constexpr size_t kMaxSyncBatchResponseBytes = 32 << 20;

// Whether `text` can be a request id, collection or client id in a batch: it is not empty and has
// no white space at either end.
bool IsValidBatchName(std::string_view text);

// Whether an item's error has one of the protocol's codes.
bool IsValidBatchItemError(const pb::PBSyncBatchItemError& error);

// A batch has 1 to 64 read-only items with distinct request ids and collections.
Status validateSyncBatchInput(const pb::PBSyncBatchInput& batch);
// The batch as it is sent, if it is valid and not too large.
Result<pb::PBSyncBatchInput> normalizeAndValidateSyncBatchInput(const pb::PBSyncBatchInput& batch);
// Whether each input is in its wire form already, so that the batch, if valid, is sent as it is.
bool IsNormalizedSyncBatchInput(const pb::PBSyncBatchInput& batch);
// Fails as normalizeAndValidateSyncBatchInput does, for a batch that is normalized already.
Status validateNormalizedSyncBatchInput(const pb::PBSyncBatchInput& batch);

Status validateSyncBatchOutput(const pb::PBSyncBatchInput& batch,
                               const pb::PBSyncBatchOutput& output);

}  // namespace ovra::syncserver
