/*
 * Keeps the user's signature in the key/value store and passes single attachments between the host
 * and the sync layer. Each function first checks the parts of the planner state it is about to
 * dereference, and turns errors into result texts instead of letting them out. Reading the
 * signature is the exception: there a failure is only logged.
 */
#include "planner/mapimages/signature.h"

#include "base/cache/values.h"
#include "base/log/log.h"
#include "schema/json/message_json.h"
#include "sync/attachments/local.h"
#include "sync/attachments/synced.h"

namespace ovra::planner {

ByteResult GetSignature(PlannerEnv&, const PlannerStatePtr& state) {
  if (state->cacheServer == nullptr) {
    log::Debugf("No stored signature: %v", "no key/value store");
    // The same answer as when nothing is stored, so a form can be made without a signature. The
    // reason is found only in the debug log.
    return {};
  }
  Result<std::optional<std::string>> stored =
      cache::BytesFromCache(*state->cacheServer, kSignatureKey);
  if (!stored) {
    log::Debugf("No stored signature: %v", stored.error());
    return {};
  }
  return {.Bytes = stored->value_or("")};
}

BoolResult SetSignature(PlannerEnv&, const PlannerStatePtr& state, std::string_view png) {
  // A missing store is made into an error status so that both failures leave through the one
  // return below. The explicit Status gives the two branches a common type.
  const Status stored = state->cacheServer == nullptr
                            ? Status(Errorf("no key/value store"))
                            : cache::BytesToCache(*state->cacheServer, kSignatureKey, png);
  if (!stored) return NewBoolResultErr(stored, "Kunne ikke lagre signatur");
  log::Debugf("Stored signature (%d bytes)", png.size());
  return {.Success = true};
}

ByteResult GetAttachment_PBAttachment(PlannerEnv&, const PlannerStatePtr& state,
                                      std::string_view collection, std::string_view global_id,
                                      std::string_view filename) {
  if (state->syncDbs == nullptr) return NewByteResultJustErr(Errorf("sync databases not set up"));
  Result<pb::PBAttachment> attachment =
      syncattachments::GetAttachment(*state->syncDbs, collection, global_id, filename);
  if (!attachment) return NewByteResultJustErr(attachment.error());
  return NewByteResultProto(*attachment);
}

ByteResult CreateAttachment_PBAttachmentSlim(PlannerEnv&, const PlannerStatePtr& state,
                                             std::string_view collection,
                                             std::string_view parent_id, std::string_view filename,
                                             std::string_view file_type, std::string data) {
  // Logs the size and not the content, and does so before the data is moved away.
  log::Debugf(
      "CreateAttachment_PBAttachmentSlim col %v parentFeatureId %v fileName %v fileType %v "
      "size %v",
      collection, parent_id, filename, file_type, data.size());
  // The configuration is checked as well because its collections are read for the sync below.
  if (state->syncDbs == nullptr || state->orgConfig == nullptr) {
    return NewByteResultJustErr(Errorf("sync databases not set up"));
  }
  // Takes the shared pointer itself, not a reference to what it holds, as the sync goes on after
  // the return. The file name gets its dot here: "rapport" and "pdf" give "rapport.pdf", and the
  // dot keeps the attachment out of the map image listing.
  Result<pb::PBAttachmentSlim> created = syncattachments::CreateAttachmentThenSyncAsync(
      state->syncDbs, state->orgConfig->sync().collections(), collection, parent_id,
      Sprintf("%s.%s", filename, file_type), std::move(data));
  if (!created) return NewByteResultJustErr(created.error());
  return NewByteResultJSON(*created);
}

}  // namespace ovra::planner
