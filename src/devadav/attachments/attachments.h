// The files of jobs: work instructions and pictures. Any thread may call these. What is missing or
// incomplete is an EmptyResult error.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "devadav/documents/action.h"
#include "devadav/state/snapshot.h"
#include "store/features/attachment_target.h"

namespace ovra::appattachments {

// The job's work instruction in the current language, or else in Norwegian. It is fetched unless it
// is here already. Never null.
Result<store::AttachmentPtr> DownloadAttachment(const appstate::Snapshot& app,
                                                const appdoc::AttachmentSyncAction& action);
Result<store::AttachmentPtr> downloadAttachmentWithLanguage(
    const appstate::Snapshot& app, const appdoc::AttachmentSyncAction& action,
    std::string_view language_code);

// Tells the user that the job has no work instruction.
Error emptyPdfErr();

// Under a new, random name.
Status addAttachment(const appstate::Snapshot& app, const appdoc::AddAttachmentAction& action,
                     std::string data);
Status deleteAttachment(const appstate::Snapshot& app,
                        const appdoc::DeleteAttachmentAction& action);

// One file of the parent feature, with its data. A missing, deleted or empty one is an error.
Result<pb::PBAttachment> GetAttachment_PBAttachment(const appstate::Snapshot& app,
                                                    std::string_view collection,
                                                    std::string_view parent_id,
                                                    std::string_view file_name);

// Stores the data on the parent feature under "FILE_NAME.FILE_TYPE", even when the name ends so
// already, and uploads it in the background. Answers the new attachment's PBAttachmentSlim as JSON.
Result<std::string> CreateAttachment_PBAttachmentSlim(const appstate::Snapshot& app,
                                                      std::string_view collection,
                                                      std::string_view parent_id,
                                                      std::string_view file_name,
                                                      std::string_view file_type, std::string data);

// Those of each activated job; one that fails keeps none of the others from theirs, and the first
// failure is answered. A job that gets a new file must have its instruction signed again.
Status syncAllAttachments(const appstate::Snapshot& app);

}  // namespace ovra::appattachments
