/*
 * Creates an attachment from plain arguments and answers it as JSON, and reads one back with its
 * data. Both need the app's sync databases and fail without them.
 */
#include "base/log/log.h"
#include "devadav/attachments/attachments.h"
#include "schema/json/message_json.h"
#include "sync/attachments/local.h"
#include "sync/attachments/synced.h"

namespace ovra::appattachments {

Result<std::string> CreateAttachment_PBAttachmentSlim(
    const appstate::Snapshot& app, std::string_view collection, std::string_view parent_id,
    std::string_view file_name, std::string_view file_type, std::string data) {
  // Logs the size, not the content, and must come before the data is moved away below.
  log::Debugf(
      "CreateAttachment_PBAttachmentSlim col %v parentFeatureId %v fileName %v fileType %v size %v",
      collection, parent_id, file_name, file_type, data.size());
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  // The name and type are joined as they are, so "rapport.pdf" and "pdf" give "rapport.pdf.pdf". A
  // failure to create ends the call here, before any JSON is made.
  ASSIGN_OR_RETURN(const pb::PBAttachmentSlim created,
                   syncattachments::CreateAttachmentThenSyncAsync(
                       dbs, app.login().SyncConfig, collection, parent_id,
                       Sprintf("%s.%s", file_name, file_type), std::move(data)));
  return ToJson(created);
}

Result<pb::PBAttachment> GetAttachment_PBAttachment(const appstate::Snapshot& app,
                                                    std::string_view collection,
                                                    std::string_view parent_id,
                                                    std::string_view file_name) {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  // The file name must include the type that was added on creation.
  return syncattachments::GetAttachment(*dbs, collection, parent_id, file_name);
}

}  // namespace ovra::appattachments
