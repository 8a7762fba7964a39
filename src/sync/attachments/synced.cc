/*
 * Syncs a feature's files between the device and its bucket, and writes the resulting file names
 * to a field of the feature. SyncAttachments is the centre: it checks its input, finds the
 * database and the bucket, lets the store sync, clears what earlier moves left behind and then
 * updates the field. The listing and creating functions combine it with the local operations, and
 * the asynchronous ones run it in a spawned task. InsertAndSyncFeatureWithAttachments takes its
 * own path, with a bucket name from the caller and a direct call to the store.
 */
#include "sync/attachments/synced.h"

#include <memory>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "base/task/task.h"
#include "base/text/strings.h"
#include "store/features/ags_writes.h"
#include "store/features/db_attachment.h"
#include "store/queries/collection_reads.h"
#include "sync/attachments/moves.h"
#include "sync/features/set_values.h"

namespace ovra::syncattachments {
namespace {

using store::DBAttachmentSyncTarget;
using store::SyncResult;

// Null when there is none.
std::shared_ptr<DBAttachmentSyncTarget> TargetFor(const SyncDbs& dbs, std::string_view bucket) {
  // A missing provider and a provider that gives no target look the same to the callers, which
  // report both as one error.
  const auto& provider = dbs.AttachmentTargets();
  return provider ? provider->AttachmentTarget(bucket) : nullptr;
}

// The result's listing was taken before the sync, and is out of date if that changed the bucket.
Result<std::vector<std::string>> FileNamesAfter(SyncResult result, DBAttachmentSyncTarget& target,
                                                std::string_view global_id) {
  // After 2 uploads the old listing lacks those files, so the bucket is asked again. A sync that
  // only downloaded leaves both counts at 0, and the listing is used without another request. The
  // result is a copy, so the caller's own keeps the earlier listing.
  if (result.NumUploads > 0 || result.NumClientDels > 0) {
    ASSIGN_OR_RETURN(result.ServerList, target.SlimAttachmentsForGlobalID({}, global_id, {}));
  }
  return result.ActiveServerFileNames();
}

Status StoreFileNames(const SyncDbs& dbs, const syncdbs::SyncClientDatabase& client,
                      std::string_view global_id, const std::string& field,
                      const std::vector<std::string>& names) {
  // SetValues would make a blank feature, whose push would wipe out or bring back the server's.
  ASSIGN_OR_RETURN(const auto feature, client.db().GetFeatureForGlobalId(global_id));
  // This counts as success: the files are synced, and there is only no feature to hold their
  // names.
  if (!feature) return {};

  // The names "a.jpg" and "b.jpg" become "a.jpg,b.jpg". No names give an empty text, which is
  // still written, so that the field does not go on naming files that are gone.
  const std::string joined = text::Join(names, ",");
  log::Debugf("Updating attachment file list field %v in %v to '%v'", field, client.Collection,
              joined);
  const Status status = syncfeatures::SetValue(dbs, client.Collection, global_id, field, joined);
  if (!status) {
    log::Errorf("Unable to set set value for %v in %v: %v", global_id, client.Collection,
                status.error());
  }
  return status;
}

using Listing = decltype(ListAttachments);

// Takes either of the two local listings, as both have the same signature. Only an empty answer
// leads to a sync: one local file with the prefix is enough to return what the device has, even
// where the bucket holds more.
Result<model::Attachments> SyncIfMissing(Listing& list, const SyncDbs& dbs,
                                         const ConfigSyncCollections& configs,
                                         std::string_view collection, std::string_view global_id,
                                         std::string_view prefix) {
  ASSIGN_OR_RETURN(model::Attachments files, list(dbs, collection, global_id, prefix));
  if (!files.empty()) return files;
  // The sync covers the whole feature, not just the prefix. When it fails the caller gets its
  // error and not an empty list.
  RETURN_IF_ERROR(SyncAttachments(dbs, configs, collection, global_id));
  // This may still be empty, which then means that the sync brought no file with the prefix.
  return list(dbs, collection, global_id, prefix);
}

// None, with a log line, when the feature has none.
std::optional<std::string> GlobalIdOf(const model::Feature& feature,
                                      const syncdbs::SyncClientDatabase& client) {
  const featurelayer::FeatureAttributes& attributes = feature.GetAttributes();
  if (attributes.empty()) {
    log::Errorf("Unable to get attributes for %v", feature);
    return std::nullopt;
  }
  // The collection's definition tells which attribute holds the id. A definition that can't be
  // read and a value that is not text both end at the log line below.
  if (const auto col = store::RequireCollection(client.db())) {
    const Value& global_id = featurelayer::GetValue(attributes, (*col)->GlobalIdField);
    if (const std::string* text = global_id.IfText()) return *text;
  }
  log::Errorf("Unable to get global id for %v", client.Collection);
  return std::nullopt;
}

}  // namespace

Result<SyncResult> SyncAttachments(const SyncDbs& dbs, const ConfigSyncCollections& configs,
                                   std::string_view collection, std::string_view global_id) {
  log::Debugf("SyncAttachments(collection %v, globalID %v)", collection, global_id);
  // Checked before anything is opened, and the message tells which of the three was empty.
  if (configs.empty() || collection.empty() || global_id.empty()) {
    return Errorf(
        "syncAttachments got invalid input: orgCollectionConfigs == nil: %v, "
        "collection == \"\": %v, globalID == \"\": %v",
        configs.empty(), collection.empty(), global_id.empty());
  }
  const auto client = dbs.GetSyncDb(collection);
  if (!client) {
    log::Warnf("Unable to get existing sync db for collection %v: %v", collection, client.error());
    return client.error();
  }
  const std::string bucket = orgconfig::AttachmentBucketName(configs, collection);
  if (bucket.empty()) {
    log::Debugf("Unable to get bucketName for collection %v", collection);
    return Errorf("missing bucket for %v", collection);
  }
  const auto target = TargetFor(dbs, bucket);
  if (!target) {
    log::Debugf("Unable to initialize sync bucket");
    return Errorf("unable to initialize sync bucket");
  }

  // An error has to return before the deletion below. That step presumes that every file is stored
  // under this id, and after a partial sync it could remove the only object a file has in the
  // bucket.
  Result<SyncResult> result = store::SyncAttachments({}, (*client)->db(), global_id, *target);
  if (!result) {
    log::Debugf("Unable to sync attachments for collection %v: %v", collection, result.error());
    return result;
  }
  // Every file is stored under this id now; one that a failed move left under another goes. The
  // failure is logged, and the next sync tries again.
  (void)DeleteLeftBehind((*client)->db(), *target, global_id);
  // The field is optional. Without one the work ends here, and the bucket is not listed again.
  const std::string field = orgconfig::AttachmentFilenamesFieldName(configs, collection);
  if (field.empty()) {
    log::Debugf("Sync to attachment bucket %v for %v/%v done", target->String(), collection,
                global_id);
    return result;
  }
  // From here an error is returned although the files themselves are synced; only the field is
  // behind, and another call writes it anew.
  ASSIGN_OR_RETURN(const auto names, FileNamesAfter(*result, *target, global_id));
  RETURN_IF_ERROR(StoreFileNames(dbs, **client, global_id, field, names));
  return result;
}

void SyncAttachmentsAsync(SyncDbsPtr dbs, const ConfigSyncCollections& configs,
                          std::string_view collection, std::string_view global_id) {
  // The task can outlive the caller's buffers, so the views are copied into strings and the
  // configuration is copied too. The task also holds the databases' pointer for as long as it
  // runs.
  task::Spawn([dbs = std::move(dbs), configs, collection = std::string(collection),
               global_id = std::string(global_id)] {
    // The outcome goes to the log alone, as the caller has returned by then.
    if (const auto result = SyncAttachments(*dbs, configs, collection, global_id)) {
      log::Debugf("Async attachment sync success %v", result->String());
    } else {
      log::Infof("Unable to sync attachment for %v in %v: %v", global_id, collection,
                 result.error());
    }
  });
}

Result<model::Attachments> ListSlimAttachmentsAndSyncIfMissing(const SyncDbs& dbs,
                                                               const ConfigSyncCollections& configs,
                                                               std::string_view collection,
                                                               std::string_view global_id,
                                                               std::string_view prefix) {
  return SyncIfMissing(ListSlimAttachments, dbs, configs, collection, global_id, prefix);
}

Result<model::Attachments> ListAttachmentsAndSyncIfMissing(const SyncDbs& dbs,
                                                           const ConfigSyncCollections& configs,
                                                           std::string_view collection,
                                                           std::string_view global_id,
                                                           std::string_view prefix) {
  return SyncIfMissing(ListAttachments, dbs, configs, collection, global_id, prefix);
}

Result<pb::PBAttachmentSlim> CreateAttachmentThenSync(const SyncDbs& dbs,
                                                      const ConfigSyncCollections& configs,
                                                      std::string_view collection,
                                                      std::string_view global_id,
                                                      std::string_view filename, std::string data) {
  // Saved on the device first. If the sync then fails, the caller gets an error but the file stays
  // in the database, ready for the feature's next sync.
  ASSIGN_OR_RETURN(auto attachment,
                   CreateAttachment(dbs, collection, global_id, filename, std::move(data)));
  RETURN_IF_ERROR(SyncAttachments(dbs, configs, collection, global_id));
  return attachment;
}

Result<pb::PBAttachmentSlim> CreateAttachmentThenSyncAsync(
    SyncDbsPtr dbs, const ConfigSyncCollections& configs, std::string_view collection,
    std::string_view global_id, std::string_view filename, std::string data) {
  // An error here means that the file was not saved. A failure of the sync that follows is only
  // logged, so a returned attachment does not tell that the bucket has it.
  ASSIGN_OR_RETURN(auto attachment,
                   CreateAttachment(*dbs, collection, global_id, filename, std::move(data)));
  // Moves the pointer away, so the save above, which reads through it, has to come first.
  SyncAttachmentsAsync(std::move(dbs), configs, collection, global_id);
  return attachment;
}

// Returns nothing: each failure is logged, and decides whether the rest goes on. The feature is
// saved and pushed before its files are.
void InsertAndSyncFeatureWithAttachments(const SyncDbs& dbs, std::string_view collection,
                                         std::string_view bucket_name,
                                         const model::Feature& feature,
                                         const model::Attachments& attachments) {
  const auto found = dbs.GetSyncDb(collection);
  if (!found) {
    log::Errorf("Unable to open db for %v: %v", collection, found.error());
    return;
  }
  syncdbs::SyncClientDatabase& client = **found;
  // Without the saved feature nothing else is done, so no files are inserted for a feature the
  // device lacks.
  if (const Status saved = store::InsertAgsFeature(client.db(), feature, nullptr, dbs.ClientId());
      !saved) {
    log::Errorf("Unable to insert  feature for %v: %v", collection, saved.error());
    return;
  }
  // A failed push does not stop the files. The feature is already in the local database, and the
  // steps below do not use the push's result.
  if (const auto pushed = client.SyncOnce({}); !pushed) {
    log::Warnf("Unable to sync feature for %v: %v", collection, pushed.error());
  }
  for (const store::AttachmentPtr& attachment : attachments) {
    // Saved here, and unsent until the sync below stores it.
    store::DBAttachment file(attachment->GetGlobalID(), attachment->GetFilename(),
                             attachment->GetData(), attachment->GetModified());
    // The given modification time is kept as it is, and the creation stamp is derived from it.
    file.Created = store::UnsentCreated(file.Modified);
    // A file passed in as deleted is inserted with its flag, and not as a live file.
    file.Deleted = attachment->GetDeleted();
    // One file that fails is logged and skipped, and the others are still inserted.
    if (const Status saved = client.db().InsertAttachment(file); !saved) {
      log::Warnf("Unable to insert attachment for %v: %v", collection, saved.error());
    }
  }

  const std::optional<std::string> global_id = GlobalIdOf(feature, client);
  // The feature and its files are saved by now, so returning here or below leaves only the bucket
  // sync undone.
  if (!global_id) return;
  const auto target = TargetFor(dbs, bucket_name);
  if (!target) {
    log::Errorf("Unable to initialize sync bucket %v", bucket_name);
    return;
  }
  // Syncs the files of this one id; an attachment inserted above with another id is not part of
  // it. Calling the store directly also means that no file name field is updated here.
  if (const auto synced = store::SyncAttachments({}, client.db(), *global_id, *target); !synced) {
    log::Infof("Unable to sync attachments for %v: %v", collection, synced.error());
  }
}

}  // namespace ovra::syncattachments
