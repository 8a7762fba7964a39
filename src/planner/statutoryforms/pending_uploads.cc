/*
 * Serves a form from the pending documents or from the order's attachments, and moves it from the
 * first to the second. The pending documents in the environment are the shared state: reading
 * looks there first, and a successful upload clears the entry it stored.
 */
#include "planner/statutoryforms/pending_uploads.h"

#include <optional>

#include "base/log/log.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/orderdocs/stored_documents.h"
#include "sync/attachments/synced.h"

namespace ovra::planner::internal {

ByteResult PendingOrStored(PlannerEnv& env, const PlannerStatePtr& state,
                           PendingDocuments::Kind kind, std::string_view head_id,
                           std::string_view file) {
  if (std::optional<std::string> pending = env.pendingDocuments().Find(kind, head_id)) {
    return {.Bytes = *std::move(pending)};
  }
  Result<std::optional<std::string>> stored = latestDocumentBytes(env, state, head_id, file);
  // A failed read is logged and gives no bytes, so the caller sees the same as when nothing is
  // stored.
  if (!stored) {
    log::Debugf("No stored %v for %v: %v", file, head_id, stored.error());
    return {};
  }
  return {.Bytes = stored->value_or("")};
}

BoolResult UploadForm(PlannerEnv& env, const PlannerStatePtr& state, PendingDocuments::Kind kind,
                      std::string pdf, std::string_view head_id, std::string_view file,
                      std::string_view what, std::string_view failure) {
  log::Debugf("Uploading %v %v for headID %v", what, file, head_id);
  // Both pointers are dereferenced below, so this check must come first.
  if (state->syncDbs == nullptr || state->orgConfig == nullptr) {
    return NewBoolResultErr(Errorf("sync databases not set up"), "%s", failure);
  }
  // Kept for the comparison below: a form built while this one uploaded stays pending.
  const std::string uploaded = pdf;
  const Result<pb::PBAttachmentSlim> created = syncattachments::CreateAttachmentThenSync(
      *state->syncDbs, state->orgConfig->sync().collections(),
      orgconfig::CollectionNameOrdre(state->orgConfig.get()), head_id, file, std::move(pdf));
  // Returning here leaves the pending entry in place, so the form can still be read and uploaded
  // again.
  if (!created) return NewBoolResultErr(created.error(), "%s", failure);
  // If form A is uploading while form B is put under the same key, the entry no longer equals
  // `uploaded` and B stays.
  env.pendingDocuments().RemoveIfHolds(kind, head_id, uploaded);
  return {.Success = true};
}

}  // namespace ovra::planner::internal
