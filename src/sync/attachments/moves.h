// The objects that a move of files to another feature leaves in the bucket under the feature they
// came from. They go only once the files are stored under the new id, by the sync that stores
// them, so that a failed upload never leaves a file in neither place; until then the database
// holds what is left behind.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "base/value/value.h"
#include "store/features/attachment_target.h"
#include "store/features/writer.h"

namespace ovra::syncattachments {

// A file that was never uploaded has no object to delete.
Status MissingCountsAsDeleted(Status deleted);

// Notes, in the transaction that moves the files, that the objects of the files `moved` under
// `old_global_id` go once the files are stored under `new_global_id`, unless one was saved there
// since. What an earlier move left behind for the old feature moves with its files.
Status NoteLeftBehind(store::Writer& tx, std::string_view old_global_id,
                      std::string_view new_global_id, const model::Attachments& moved);

// After a sync that stored every file of the feature: deletes what its moves left behind, and
// forgets what is gone. What fails to go stays noted for the next sync.
Status DeleteLeftBehind(store::Writer& db, store::DBAttachmentSyncTarget& target,
                        std::string_view global_id);

}  // namespace ovra::syncattachments
