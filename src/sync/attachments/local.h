// The attachments of features in synced collections, as far as this device has them. Nothing here
// touches the network; synced.h has what does. Any thread may call these.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "model/stored/attachment.h"
#include "schema/messages/messages.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::syncattachments {

using syncdbs::SyncDbs;

// The feature's live files whose name begins with `prefix`, oldest first. Slim is without data.
Result<model::Attachments> ListSlimAttachments(const SyncDbs& dbs, std::string_view collection,
                                               std::string_view global_id,
                                               std::string_view prefix = {});
Result<model::Attachments> ListAttachments(const SyncDbs& dbs, std::string_view collection,
                                           std::string_view global_id,
                                           std::string_view prefix = {});

// A file that is missing, deleted or empty is an error with a text for the user.
Result<pb::PBAttachment> GetAttachment(const SyncDbs& dbs, std::string_view collection,
                                       std::string_view global_id, std::string_view filename);

// Replaces the feature's file of that name, dated after it so that the next sync sends this one.
// Empty data is refused.
Result<pb::PBAttachmentSlim> CreateAttachment(const SyncDbs& dbs, std::string_view collection,
                                              std::string_view global_id, std::string_view filename,
                                              std::string data);

// Marks the file as deleted. The feature's next attachment sync tells the bucket.
Status DeleteAttachment(const SyncDbs& dbs, std::string_view collection, std::string_view global_id,
                        std::string_view filename);

}  // namespace ovra::syncattachments
