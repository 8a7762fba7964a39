// The operations that work on a bucket's objects directly, and not through a two-way sync.
#include <memory>
#include <utility>

#include "base/log/log.h"
#include "base/task/task.h"
#include "store/features/attachment_sync.h"
#include "store/features/db_attachment.h"
#include "sync/attachments/moves.h"
#include "sync/attachments/synced.h"

namespace ovra::syncattachments {
namespace {

Result<std::shared_ptr<store::DBAttachmentSyncTarget>> attachmentTargetForCollection(
    const SyncDbs& dbs, const ConfigSyncCollections& configs, std::string_view collection) {
  const std::string bucket = orgconfig::AttachmentBucketName(configs, collection);
  if (bucket.empty()) return Errorf("bucket config missing for attachment sync %v", collection);
  if (!dbs.AttachmentTargets()) {
    return Errorf("attachment target provider not configured for %v", collection);
  }
  auto target = dbs.AttachmentTargets()->AttachmentTarget(bucket);
  if (!target) return Errorf("unable to initialize attachment target for %v", collection);
  return target;
}

// Removes the row of a file whose object has been flagged as deleted. A file that has been saved
// under the same name in the meantime stays, and is made later than the flag so that it wins the
// next sync.
Status ForgetDeleted(store::Writer& db, std::string_view global_id, std::string_view filename) {
  return db.Transact("ForgetDeletedAttachment", [&](store::Writer& tx) -> Status {
    ASSIGN_OR_RETURN(const auto live, tx.SlimAttachmentsForGlobalID(global_id, filename));
    if (live.empty()) return tx.DeleteAttachmentFromDB(global_id, filename);

    store::DBAttachment stamps(std::string(global_id), std::string(filename), "",
                               live.front()->GetCreated());
    stamps.Modified = tx.clock().Now() + 1ms;
    return tx.UpdateAttachmentStamps(stamps);
  });
}

Status deleteAttachmentLocallyAndFromBucket(const SyncDbs& dbs,
                                            const ConfigSyncCollections& configs,
                                            std::string_view collection, std::string_view global_id,
                                            std::string_view filename) {
  ASSIGN_OR_RETURN(const auto target, attachmentTargetForCollection(dbs, configs, collection));
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection));
  Status flagged = MissingCountsAsDeleted(target->FlagDeleted({}, global_id, filename));
  if (!flagged && store::FlaggedAsDeleted({}, *target, global_id, filename)) flagged = {};
  if (!flagged) {
    log::Warnf("Unable to delete from bucket %v: %v", filename, flagged.error());
    return flagged;
  }
  if (const Status forgotten = ForgetDeleted(client->db(), global_id, filename)) {
    log::Debugf("%v deleted from both server and local", filename);
  } else {
    log::Warnf("Unable to delete from local db %v: %v", filename, forgotten.error());
  }
  return {};
}

}  // namespace

Status RenameAttachmentThenSync(const SyncDbs& dbs, const ConfigSyncCollections& configs,
                                std::string_view collection, std::string_view old_global_id,
                                std::string_view new_global_id) {
  // Nothing moves. Deleting the objects to upload them again would put the device's copies in
  // place of the newer ones that others have stored meanwhile.
  if (old_global_id == new_global_id) {
    RETURN_IF_ERROR(SyncAttachments(dbs, configs, collection, new_global_id));
    return {};
  }
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection));
  RETURN_IF_ERROR(client->db().Transact("RenameAttachments", [&](store::Writer& tx) -> Status {
    ASSIGN_OR_RETURN(const auto moved, tx.SlimAttachmentsForGlobalID(old_global_id));
    RETURN_IF_ERROR(tx.RenameAttachmentsGlobalID(old_global_id, new_global_id));
    return NoteLeftBehind(tx, old_global_id, new_global_id, moved);
  }));
  ASSIGN_OR_RETURN(const auto target, attachmentTargetForCollection(dbs, configs, collection));

  // The old objects go once every file is stored under the new id, by the sync that stores them:
  // when this one fails they stay, and the next sync of the new feature sends what is missing and
  // then deletes them. Whatever that sync failed to delete is tried once more, and told.
  RETURN_IF_ERROR(SyncAttachments(dbs, configs, collection, new_global_id));
  return DeleteLeftBehind(client->db(), *target, new_global_id);
}

Status DeleteAttachmentLocallyAndFromBucket(const SyncDbs& dbs,
                                            const ConfigSyncCollections& configs,
                                            std::string_view collection, std::string_view global_id,
                                            std::string_view filename) {
  RETURN_IF_ERROR(DeleteAttachment(dbs, collection, global_id, filename));
  return deleteAttachmentLocallyAndFromBucket(dbs, configs, collection, global_id, filename);
}

Status DeleteAttachmentLocallyAndFromBucketAsync(SyncDbsPtr dbs,
                                                 const ConfigSyncCollections& configs,
                                                 std::string_view collection,
                                                 std::string_view global_id,
                                                 std::string_view filename) {
  RETURN_IF_ERROR(DeleteAttachment(*dbs, collection, global_id, filename));
  task::Spawn([dbs = std::move(dbs), configs, collection = std::string(collection),
               global_id = std::string(global_id), filename = std::string(filename)] {
    if (const Status deleted =
            deleteAttachmentLocallyAndFromBucket(*dbs, configs, collection, global_id, filename)) {
      log::Debugf("%v deleted from both server and local", filename);
    } else {
      log::Warnf("Unable to delete %v: %v", filename, deleted.error());
    }
  });
  return {};
}

Result<store::AttachmentPtr> DownloadLatestAttachment(const SyncDbs& dbs,
                                                      const ConfigSyncCollections& configs,
                                                      std::string_view collection,
                                                      std::string_view global_id,
                                                      std::string_view prefix) {
  ASSIGN_OR_RETURN(const auto target, attachmentTargetForCollection(dbs, configs, collection));
  return target->DownloadLatest({}, global_id, prefix);
}

Result<std::optional<Time>> LatestAttachmentCreated(const SyncDbs& dbs,
                                                    const ConfigSyncCollections& configs,
                                                    std::string_view collection,
                                                    std::string_view global_id,
                                                    std::string_view prefix) {
  ASSIGN_OR_RETURN(const auto target, attachmentTargetForCollection(dbs, configs, collection));
  return target->LatestCreated({}, global_id, prefix);
}

}  // namespace ovra::syncattachments
