#include "planner/orderdocs/stored_documents.h"

#include "base/log/log.h"
#include "base/oqtime/layout.h"
#include "org/orgconfig/sync_collections.h"
#include "sync/attachments/synced.h"

namespace ovra::planner {
namespace {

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
  if (!*created) return {};
  return {.Success = oqtime::Format(**created, "02.01.2006 15:04", oqtime::Zone::Local())};
}

}  // namespace ovra::planner
