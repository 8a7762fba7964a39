/*
 * Checks a batch of read-only exchanges before it is sent, and the server's answer against the
 * batch that asked for it. An input must pass the rules for single items and then those on
 * distinct names; if it is not in wire form yet, it is copied into that form, and the size is
 * measured on the result. An answer is matched to its request by request id, so its order is free.
 * Each check stops at the first broken rule and returns it as an error.
 */
#include "sync/server/batch.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text/strings.h"
#include "sync/messages/exchange.h"

namespace ovra::syncserver {
namespace {

// The input is tested first because the later tests read it. Messages give the index until the
// request id is known to be valid, and the id from then on.
Status ValidateItem(int index, const pb::PBSyncBatchItemInput& item) {
  if (!item.has_input()) return Errorf("sync batch item %d is missing its input", index);
  if (!IsValidBatchName(item.requestid())) {
    return Errorf("sync batch item %d has an invalid request ID", index);
  }
  if (!IsValidBatchName(item.input().collection())) {
    return Errorf("sync batch item %d has an invalid collection", index);
  }
  if (!syncmessages::IsReadOnly(item.input())) {
    return Errorf("sync batch item %q is not read-only", item.requestid());
  }
  return {};
}

// The collection is compared before the result, so an answer for the wrong collection is reported
// as that even if it has no result. The error is looked at only when there is no output.
Status ValidateAnswer(const pb::PBSyncBatchItemOutput& answer, std::string_view collection) {
  const std::string& id = answer.requestid();
  if (answer.collection() != collection) {
    return Errorf("sync batch response request %q has collection %q, expected %q", id,
                  answer.collection(), collection);
  }
  if (answer.has_output()) return {};
  if (!answer.has_error()) return Errorf("sync batch response request %q has no result", id);
  if (!IsValidBatchItemError(answer.error())) {
    return Errorf("sync batch response request %q has an invalid error", id);
  }
  return {};
}

// The distinct texts among at most a batch's items. A sorted array takes one allocation, where a
// tree takes one for each.
class DistinctTexts {
 public:
  // A negative size cast to size_t would ask for an enormous reserve, so it counts as 0.
  explicit DistinctTexts(int size) { texts_.reserve(static_cast<size_t>(std::max(size, 0))); }

  // Whether it was not there yet.
  bool Insert(std::string_view text) {
    // Finds the first text that is not less than this one: either its equal, or the place where
    // inserting keeps the order. With "a" and "c" held, "b" goes in before "c".
    const auto at = std::ranges::lower_bound(texts_, text);
    if (at != texts_.end() && *at == text) return false;
    texts_.insert(at, text);
    return true;
  }

 private:
  // Sorted and without duplicates, which the binary search needs. The views point into the
  // caller's messages, which must outlive this object and stay unchanged.
  std::vector<std::string_view> texts_;
};

// The limit itself is allowed: 8388608 bytes pass and 8388609 fail.
Status CheckRequestSize(const pb::PBSyncBatchInput& normalized) {
  if (const size_t size = normalized.ByteSizeLong(); size > kMaxSyncBatchRequestBytes) {
    return Errorf("sync batch request is %d bytes, maximum is %d", size, kMaxSyncBatchRequestBytes);
  }
  return {};
}

}  // namespace

// White space inside is allowed: "r 1" passes and " r" fails. A text of nothing but spaces fails
// too, as trimming changes it.
bool IsValidBatchName(std::string_view text) {
  return !text.empty() && text::TrimSpace(text) == text;
}

// An enum field can hold a number that the schema does not name, so being set is not enough.
bool IsValidBatchItemError(const pb::PBSyncBatchItemError& error) {
  return error.code() != pb::PBSyncBatchItemError::UNSPECIFIED &&
         pb::PBSyncBatchItemError::ErrorCode_IsValid(error.code());
}

Status validateSyncBatchInput(const pb::PBSyncBatchInput& batch) {
  if (batch.items().empty()) return Errorf("sync batch is empty");
  if (batch.items_size() > kMaxSyncBatchItems) {
    return Errorf("sync batch has %d items, maximum is %d", batch.items_size(), kMaxSyncBatchItems);
  }
  DistinctTexts request_ids(batch.items_size());
  DistinctTexts collections(batch.items_size());
  for (int index = 0; const pb::PBSyncBatchItemInput& item : batch.items()) {
    RETURN_IF_ERROR(ValidateItem(index++, item));
    if (!request_ids.Insert(item.requestid())) {
      return Errorf("sync batch has duplicate request ID %q", item.requestid());
    }
    if (!collections.Insert(item.input().collection())) {
      return Errorf("sync batch has duplicate collection %q", item.input().collection());
    }
  }
  return {};
}

// Validates before copying, so that a refused batch costs no copy, and measures afterwards,
// because the limit is on the form that is sent.
Result<pb::PBSyncBatchInput> normalizeAndValidateSyncBatchInput(const pb::PBSyncBatchInput& batch) {
  RETURN_IF_ERROR(validateSyncBatchInput(batch));
  pb::PBSyncBatchInput normalized;
  for (const pb::PBSyncBatchItemInput& item : batch.items()) {
    pb::PBSyncBatchItemInput& copy = *normalized.add_items();
    copy.set_requestid(item.requestid());
    *copy.mutable_input() = syncmessages::CopyForWire(item.input());
  }
  RETURN_IF_ERROR(CheckRequestSize(normalized));
  return normalized;
}

// Says nothing about validity: an empty batch gives true, as all_of does for no items. An item
// without input gives false.
bool IsNormalizedSyncBatchInput(const pb::PBSyncBatchInput& batch) {
  return std::ranges::all_of(batch.items(), [](const pb::PBSyncBatchItemInput& item) {
    return item.has_input() && syncmessages::IsInWireForm(item.input());
  });
}

// Measures the batch as it stands, so the size is the one sent only if
// IsNormalizedSyncBatchInput() holds.
Status validateNormalizedSyncBatchInput(const pb::PBSyncBatchInput& batch) {
  RETURN_IF_ERROR(validateSyncBatchInput(batch));
  return CheckRequestSize(batch);
}

// Expects a batch that is valid itself. The counts are equal, each answer's id was asked for and
// none comes twice, so no request can be left without an answer. For r0 and r1, the answers r1, r0
// pass, while r1, r1 fail.
Status validateSyncBatchOutput(const pb::PBSyncBatchInput& batch,
                               const pb::PBSyncBatchOutput& output) {
  if (output.items_size() != batch.items_size()) {
    return Errorf("sync batch response has %d items for %d requests", output.items_size(),
                  batch.items_size());
  }
  // By request id; of two items with one id, the later counts.
  std::vector<std::pair<std::string_view, std::string_view>> collections;
  collections.reserve(static_cast<size_t>(batch.items_size()));
  for (const pb::PBSyncBatchItemInput& item : batch.items()) {
    collections.emplace_back(item.requestid(), item.input().collection());
  }
  // Must be stable, so that the later of two equal ids stays last, where the search below finds
  // it.
  std::ranges::stable_sort(collections, {}, [](const auto& pair) { return pair.first; });
  DistinctTexts answered(output.items_size());
  for (int index = 0; index < output.items_size(); ++index) {
    const pb::PBSyncBatchItemOutput& answer = output.items(index);
    // Points just past the last id that could equal the answer's: for r1 among r0, r1 and r2 it
    // points to r2, and one step back is r1. At begin() there is nothing to step back to, so that
    // is tested first.
    const auto after = std::ranges::upper_bound(collections, std::string_view(answer.requestid()),
                                                {}, [](const auto& pair) { return pair.first; });
    if (after == collections.begin() || std::prev(after)->first != answer.requestid()) {
      return Errorf("sync batch response item %d has unexpected request ID %q", index,
                    answer.requestid());
    }
    if (!answered.Insert(answer.requestid())) {
      return Errorf("sync batch response has duplicate request ID %q", answer.requestid());
    }
    RETURN_IF_ERROR(ValidateAnswer(answer, std::prev(after)->second));
  }
  return {};
}

}  // namespace ovra::syncserver
