/*
 * Brings a feature's attachments in step between the local database and a target. A sync reads the
 * local files, lists the target's, has PlanAttachmentSync compare the two, and carries out each
 * planned operation with a FileSync. The target is called outside the transactions opened here, so
 * a user may save meanwhile; local writes therefore first check that the row is still as planned.
 * Calls for the same feature and target share a run, unless it read the database too early for
 * them. The first error returned ends the sync, and what was done before it stays.
 */
#include "store/features/attachment_sync.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>

#include "base/log/log.h"
#include "store/features/attachment_plan.h"
#include "store/features/db_attachment.h"

namespace ovra::store {
namespace {

using model::Attachment;

// Two nulls are the same version: no row when the plan was made and none now, which lets the
// download of a new file go through.
bool SameVersion(const Attachment* a, const Attachment* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->GetModified() == b->GetModified() && a->GetDeleted() == b->GetDeleted() &&
         a->GetData() == b->GetData();
}

// The user changed `file` while the sync was changing the target, which then stamped its copy
// `remote_time`. This dates the user's change so that the next sync takes it for the later one.
Status KeepAhead(Writer& tx, const Attachment& file, Time remote_time) {
  DBAttachment ahead(file.GetGlobalID(), file.GetFilename(), file.GetData(), file.GetCreated());
  // The plan compares whole milliseconds, so 1 ms is the least lead that it sees. With a target
  // stamp of 500 ms, a change dated 200 moves to 501, and one dated 900 stays.
  ahead.Modified = std::max(file.GetModified(), oqtime::Add(remote_time, 1ms));
  // A deletion keeps its own time. Against a live file on the target the plan's last word goes by
  // the modification times, so the row dated ahead still leads to kDeletedOnClient.
  ahead.Deleted = file.GetDeleted();
  return tx.InsertAttachment(ahead);
}

// Carries out one operation of a plan.
class FileSync {
 public:
  // Keeps references to its arguments, `planned` included, so it must not outlive the plan that
  // holds the operation.
  FileSync(const Context& ctx, Database& db, DBAttachmentSyncTarget& target,
           const AttachmentOperation& planned)
      : ctx_(ctx),
        db_(db),
        target_(target),
        planned_(planned),
        global_id_(planned.file().GetGlobalID()),
        filename_(planned.file().GetFilename()) {}

  // Counts an operation before it is tried, so the numbers include downloads that turn out empty
  // and files left for the next sync.
  Status Run(SyncResult& counts) {
    switch (planned_.operation) {
      case SyncOperation::kUpload:
        ++counts.NumUploads;
        return Upload();
      case SyncOperation::kDownload:
        ++counts.NumDownloads;
        return Download();
      case SyncOperation::kDeletedOnClient:
        ++counts.NumClientDels;
        return DeleteOnTarget();
      case SyncOperation::kDeletedOnServer:
        ++counts.NumServerDels;
        // The deletion came from the target and nothing is changed there, so there is no time to
        // keep ahead of.
        RemoveLocalRow(std::nullopt);
        return {};
    }
    return {};
  }

 private:
  Status Upload() {
    // An upload is planned only for a file with a local row, so `local` is not null here.
    const std::string& data = planned_.local->GetData();
    log::Debugf("Uploading %v/%v (%v bytes)", global_id_, filename_, data.size());
    ASSIGN_OR_RETURN(const AttachmentPtr stored, target_.Upload(ctx_, global_id_, filename_, data),
                     "unable to Upload %v", filename_);
    // The row takes over the target's stamps, so that the next plan finds both sides equally old.
    // If the user saved during the upload, the newer row is kept and dated after the target's
    // stamp instead.
    const Status stamped =
        stored ? IfUnchanged([&](Writer& tx) { return tx.UpdateAttachmentStamps(*stored); },
                             stored->GetModified())
               : Status(Errorf("invalid attachment"));
    RETURN_IF_ERROR(stamped, "unable to update local stamp data for %v", filename_);
    return {};
  }

  Status Download() {
    log::Debugf("Downloading %v/%v", global_id_, filename_);
    ASSIGN_OR_RETURN(const AttachmentPtr fetched, target_.Download(ctx_, global_id_, filename_),
                     "unable to Download %v", filename_);
    if (!fetched) {
      log::Infof("Ignored an empty attachment from cloud: %v, %v", global_id_, filename_);
      return {};
    }
    // A download leaves the target as it was, so a row that changed meanwhile keeps its own dates.
    RETURN_IF_ERROR(
        IfUnchanged([&](Writer& tx) { return tx.InsertAttachment(*fetched); }, std::nullopt),
        "unable to insert %v into db", filename_);
    return {};
  }

  Status DeleteOnTarget() {
    log::Debugf("Deleting on server %v/%v", global_id_, filename_);
    // The target comes first: the local row is what remembers the deletion. Were it removed and
    // the flagging then failed, the next sync would see a live file with no local row and download
    // it again.
    if (const Status flagged = target_.FlagDeleted(ctx_, global_id_, filename_); !flagged) {
      // A failed call is no proof that the file is still live, so the target's list decides. If it
      // shows no deletion, the error goes up and the local row stays for another try.
      if (!FlaggedAsDeleted(ctx_, target_, global_id_, filename_)) {
        return flagged.error().Wrap(
            Sprintf("unable to delete from server %v %v", global_id_, filename_));
      }
      log::Debugf("%v/%v was flagged as deleted meanwhile", global_id_, filename_);
    }
    // FlagDeleted answers no time, so this device's clock stands in for the moment of the change.
    RemoveLocalRow(db_.clock().Now());
    return {};
  }

  // A failure is only logged, as the row that stays behind is planned for removal again by the
  // next sync.
  void RemoveLocalRow(std::optional<Time> remote_time) {
    const Status removed = IfUnchanged(
        [&](Writer& tx) { return tx.DeleteAttachmentFromDB(global_id_, filename_); }, remote_time);
    if (!removed) log::Errorf("Unable to delete %v from db: %v", filename_, removed.error());
  }

  // Runs `write` unless the local file has changed since the plan was made. `remote_time` is when
  // this operation changed the target, if it did.
  Status IfUnchanged(const std::function<Status(Writer&)>& write, std::optional<Time> remote_time) {
    // The check and the write share one transaction, so no save can slip in between and be
    // overwritten.
    return db_.Transact("SyncAttachments", [&](Writer& tx) -> Status {
      ASSIGN_OR_RETURN(const auto rows,
                       tx.AttachmentsForGlobalID(global_id_, filename_, IncludeDeleted::kYes));
      const Attachment* current = rows.empty() ? nullptr : rows.front().get();
      if (SameVersion(current, planned_.local.get())) return write(tx);
      log::Debugf("%v/%v changed during the sync, leaving it for the next", global_id_, filename_);
      // A row that is gone needs nothing, and one that changed while the target did not is left
      // alone. Either way the sync goes on with the next file.
      return current != nullptr && remote_time ? KeepAhead(tx, *current, *remote_time) : Status();
    });
  }

  const Context& ctx_;
  Database& db_;
  DBAttachmentSyncTarget& target_;
  const AttachmentOperation& planned_;
  const std::string global_id_;
  const std::string filename_;
};

// Numbers the calls to sync. A call takes its number after its caller's writes, and before it joins
// or starts a run.
std::atomic<uint64_t> sync_calls{0};

// `*read_after` gets the number of the last call whose writes the run has read.
Result<SyncResult> doSyncAttachments(const Context& ctx, Database& db, std::string_view global_id,
                                     DBAttachmentSyncTarget& target, uint64_t* read_after) {
  RETURN_IF_ERROR(ctx.Err());
  // The counter is loaded before the rows are read. Loaded after them, it could take in a call
  // whose caller saved in between, and that call would accept a result that lacks its save.
  const auto read_files = [&](const Reader& view) {
    *read_after = sync_calls.load();
    return view.AttachmentsForGlobalID(global_id, "", IncludeDeleted::kYes);
  };
  ASSIGN_OR_RETURN(const auto local, db.Snapshot("SyncAttachments", read_files));
  RETURN_IF_ERROR(ctx.Err());
  SyncResult result;
  // Listed before the operations run and not read again: a file newly uploaded by this run is
  // missing from `ServerList`.
  ASSIGN_OR_RETURN(result.ServerList, target.SlimAttachmentsForGlobalID(ctx, global_id, {}));
  // After a failure or a cancelled context the rest of the plan is dropped; the next sync makes a
  // new one from what both sides then hold.
  for (const auto& [filename, planned] : PlanAttachmentSync(local, result.ServerList)) {
    RETURN_IF_ERROR(ctx.Err());
    RETURN_IF_ERROR(FileSync(ctx, db, target, planned).Run(result));
  }
  return result;
}

}  // namespace

std::string SyncResult::String() const {
  return Sprintf("numUploads: %v, numDownloads: %v, numServerDels: %v, numClientDels: %v",
                 NumUploads, NumDownloads, NumServerDels, NumClientDels);
}

bool SyncResult::IsInteresting() const {
  return NumUploads > 0 || NumDownloads > 0 || NumServerDels > 0 || NumClientDels > 0;
}

// Goes by the list as it was before the run's own changes, and can repeat a name in the total of
// SyncAllAttachments, which joins the lists of several features.
std::vector<std::string> SyncResult::ActiveServerFileNames() const {
  std::vector<std::string> names;
  for (const AttachmentPtr& file : ServerList) {
    if (oqtime::IsZero(file->GetDeleted())) names.push_back(file->GetFilename());
  }
  return names;
}

// A listing that fails counts as not flagged, so DeleteOnTarget then reports its first error.
bool FlaggedAsDeleted(const Context& ctx, DBAttachmentSyncTarget& target,
                      std::string_view global_id, std::string_view filename) {
  const std::string names[] = {std::string(filename)};
  const auto listed = target.SlimAttachmentsForGlobalID(ctx, global_id, names);
  return listed && std::ranges::any_of(*listed, [&](const AttachmentPtr& file) {
           return file->GetFilename() == filename && !oqtime::IsZero(file->GetDeleted());
         });
}

// Never destroyed, so it stays usable for threads that still sync while the program exits.
task::SingleFlight<AttachmentSyncRun>& AttachmentSyncFlights() {
  static auto* const flights = new task::SingleFlight<AttachmentSyncRun>;
  return *flights;
}

Result<SyncResult> SyncAttachments(const Context& ctx, Database& db, std::string_view global_id,
                                   DBAttachmentSyncTarget& target) {
  const std::string what =
      Sprintf("syncing attachments for globalID %v to target %v", global_id, target.String());
  // Taken before joining a run, so that comparing it with `read_after` tells whether the run saw
  // this caller's writes. If call 6 joins a run that had loaded 5, it goes round again and joins
  // or starts a later one.
  const uint64_t call = ++sync_calls;
  for (;;) {
    bool ran = false;
    // The run uses the context of the call that started it, and those that share it get its
    // result, an error included.
    AttachmentSyncRun run = AttachmentSyncFlights().Do("SyncFeatureAttachments" + what, [&] {
      ran = true;
      log::Debugf("Actually %v", what);
      AttachmentSyncRun started;
      started.result = doSyncAttachments(ctx, db, global_id, target, &started.read_after);
      return started;
    });
    // A run started by this call read the files after the number was taken, so it needs no check.
    if (ran) return std::move(run.result);
    // A run that had read the feature's files before this call came knew nothing of what its
    // caller has saved or deleted since; the next one does.
    if (call <= run.read_after) {
      log::Debugf("Shared %v", what);
      return std::move(run.result);
    }
  }
}

// Takes the features one after another and stops at the first error. The totals are then lost, but
// the features already synced stay so.
Result<SyncResult> SyncAllAttachments(Database& db, DBAttachmentSyncTarget& target) {
  ASSIGN_OR_RETURN(const auto global_ids, db.GetAllGlobalIds());
  SyncResult total;
  for (const std::string& global_id : global_ids) {
    ASSIGN_OR_RETURN(const SyncResult one, SyncAttachments({}, db, global_id, target));
    total.NumUploads += one.NumUploads;
    total.NumDownloads += one.NumDownloads;
    total.NumServerDels += one.NumServerDels;
    total.NumClientDels += one.NumClientDels;
    total.ServerList.insert(total.ServerList.end(), one.ServerList.begin(), one.ServerList.end());
  }
  return total;
}

}  // namespace ovra::store
