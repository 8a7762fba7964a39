// Decides what an attachment sync has to do for each of a feature's files.
#pragma once

#include <map>
#include <string>

#include "model/stored/attachment.h"
#include "store/features/attachment_target.h"

namespace ovra::store {

enum class SyncOperation {
  kUpload,
  kDownload,
  kDeletedOnClient,  // To be flagged on the target, and then removed here.
  kDeletedOnServer,  // To be removed here.
};

struct AttachmentOperation {
  SyncOperation operation;
  AttachmentPtr local;   // Null when the database has no such file.
  AttachmentPtr remote;  // Null when the target has none.

  const model::Attachment& file() const { return local ? *local : *remote; }
};

// By file name. Files that are in step have no entry.
using SyncOperations = std::map<std::string, AttachmentOperation>;

// Both lists include deleted files. Times count to the millisecond, as the database keeps them.
SyncOperations PlanAttachmentSync(const model::Attachments& local,
                                  const model::Attachments& remote);

}  // namespace ovra::store
