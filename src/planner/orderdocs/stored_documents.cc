/*
 * Reads and writes an order's documents as attachments of its feature in the orders collection,
 * with the pending documents of the environment in front. pendingOrStoredDocument looks for a
 * pending document first and falls back to latestDocumentBytes. uploadOrderDocument stores and
 * syncs a document, and only then clears the pending entry. The functions differ in how they
 * report trouble: latestDocumentBytes and uploadOrderDocument return it, while the other two log
 * it and give an empty result.
 */
#include "planner/orderdocs/stored_documents.h"

#include <utility>

#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "org/orgconfig/sync_collections.h"
#include "sync/attachments/synced.h"

namespace ovra::planner {
namespace {

// Returns a reference into the state's configuration, so the state must outlive its use. The empty
// list is static because a reference to a local one would dangle.
const orgconfig::ConfigSyncCollections& SyncCollections(const PlannerState& state) {
  static const orgconfig::ConfigSyncCollections kNone;
  return state.orgConfig != nullptr ? state.orgConfig->sync().collections() : kNone;
}

}  // namespace

Result<std::optional<std::string>> latestDocumentBytes(PlannerEnv&, const PlannerStatePtr& state,
                                                       std::string_view head_id,
                                                       std::string_view prefix) {
  if (state->syncDbs == nullptr) {
    return Errorf("planner: syncDbs not wired (SetSyncDbs not called)");
  }
  ASSIGN_OR_RETURN(const store::AttachmentPtr latest,
                   syncattachments::DownloadLatestAttachment(
                       *state->syncDbs, SyncCollections(*state),
                       orgconfig::CollectionNameOrdre(state->orgConfig.get()), head_id, prefix));
  // A null attachment means that there is no such document, which is a success and is kept apart
  // from a failed download.
  if (latest == nullptr) return std::nullopt;
  return std::string(latest->GetData());
}

StringResult whenDocumentUploaded(PlannerEnv&, const PlannerStatePtr& state,
                                  std::string_view head_id, std::string_view prefix) {
  if (state->syncDbs == nullptr) {
    log::Warnf("syncDbs not wired; cannot read upload time for %v", prefix);
    return {};
  }
  const Result<std::optional<Time>> created = syncattachments::LatestAttachmentCreated(
      *state->syncDbs, SyncCollections(*state),
      orgconfig::CollectionNameOrdre(state->orgConfig.get()), head_id, prefix);
  if (!created) {
    log::Debugf("Error getting upload time for %v: %v", prefix, created.error());
    return {};
  }
  // Two levels are unpacked here: the Result says whether the lookup worked, the optional inside
  // it whether a document was found.
  if (!*created) return {};
  // The layout is written as a sample date, so an upload at five past eight on 31 May 2024 reads
  // "31.05.2024 08:05", in the device's time zone.
  return {.Success = oqtime::Format(**created, "02.01.2006 15:04", oqtime::DeviceLocation())};
}

ByteResult pendingOrStoredDocument(PlannerEnv& env, const PlannerStatePtr& state,
                                   PendingDocuments::Kind kind, std::string_view head_id,
                                   std::string_view prefix) {
  // A pending document wins over a stored one, and is returned without reading the bucket.
  if (std::optional<std::string> pending = env.pendingDocuments().Find(kind, head_id)) {
    return {.Bytes = *std::move(pending)};
  }
  Result<std::optional<std::string>> stored = latestDocumentBytes(env, state, head_id, prefix);
  if (!stored) {
    log::Debugf("No stored %v for %v: %v", prefix, head_id, stored.error());
    return {};
  }
  // No document gives empty bytes, the same answer as a failed read above; only the debug log
  // tells them apart.
  return {.Bytes = stored->value_or("")};
}

BoolResult uploadOrderDocument(PlannerEnv& env, const PlannerStatePtr& state,
                               PendingDocuments::Kind kind, std::string pdf,
                               std::string_view head_id, std::string_view file,
                               std::string_view what, std::string_view failure) {
  log::Debugf("Uploading %v %v for headID %v", what, file, head_id);
  // Unlike the reading functions, this one also requires the configuration, not only the
  // databases.
  if (state->syncDbs == nullptr || state->orgConfig == nullptr) {
    return NewBoolResultErr(Errorf("sync databases not set up"), "%s", failure);
  }
  // The caller may upload the pending document as the user completed it, which then replaces it;
  // only a document built while this one uploaded stays pending.
  const std::optional<PendingDocuments::Build> pending =
      env.pendingDocuments().PendingBuild(kind, head_id);
  // Copied because `pdf` is moved into the attachment below, while RemoveUploaded needs the bytes
  // afterwards.
  const std::string uploaded = pdf;
  const Result<pb::PBAttachmentSlim> created = syncattachments::CreateAttachmentThenSync(
      *state->syncDbs, SyncCollections(*state),
      orgconfig::CollectionNameOrdre(state->orgConfig.get()), head_id, file, std::move(pdf));
  // Returning here leaves the pending entry in place, so the document can still be shown and
  // uploaded again.
  if (!created) return NewBoolResultErr(created.error(), "%s", failure);
  env.pendingDocuments().RemoveUploaded(kind, head_id, uploaded, pending);
  return {.Success = true};
}

}  // namespace ovra::planner
