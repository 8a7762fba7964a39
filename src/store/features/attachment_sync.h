// Two-way sync of attachments between a collection's database and a target. For each file name the
// later change wins, a deletion included. No lock is held while the target is called, and a file
// that is saved or deleted meanwhile is left for the next sync.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/task/context.h"
#include "base/task/single_flight.h"
#include "model/stored/attachment.h"
#include "store/features/attachment_target.h"
#include "store/features/database.h"

namespace ovra::store {

struct SyncResult {
  int NumUploads = 0;
  int NumDownloads = 0;
  int NumServerDels = 0;          // Local rows removed because the target had deleted them.
  int NumClientDels = 0;          // Deletions flagged on the target.
  model::Attachments ServerList;  // The target's listing before the sync, deleted files included.

  std::string String() const;
  // Whether anything was done.
  bool IsInteresting() const;
  // The files of ServerList that are not deleted.
  std::vector<std::string> ActiveServerFileNames() const;
};

// Stops at the first failure; what was done stays done. Calls for the same feature and target that
// overlap share one run and its result, unless the run had read the feature's files before the call
// came: then the call waits for it and runs again, so that what its caller saved is sent.
Result<SyncResult> SyncAttachments(const Context& ctx, Database& db, std::string_view global_id,
                                   DBAttachmentSyncTarget& target);

// Every feature in turn, with the results added up.
Result<SyncResult> SyncAllAttachments(Database& db, DBAttachmentSyncTarget& target);

// Whether the target holds the file with a deletion time. Two deletions of one file may overlap,
// such as a sync's and the one the user has just asked for; the target refuses the later flag as a
// conflicting change, and the file is deleted all the same. A failed listing answers false.
bool FlaggedAsDeleted(const Context& ctx, DBAttachmentSyncTarget& target,
                      std::string_view global_id, std::string_view filename);

struct AttachmentSyncRun {
  Result<SyncResult> result;
  uint64_t read_after = 0;  // The last call whose writes the run read; 0 when it read nothing.
};

// The runs under way in this process. For tests, which wait on it for a second caller to join.
task::SingleFlight<AttachmentSyncRun>& AttachmentSyncFlights();

}  // namespace ovra::store
