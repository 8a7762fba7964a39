// Keeps the attachments of features in step with their collection's bucket, which `configs` names.
//
// Any thread may call these, and they wait for the network. Those named ...Async do not: they leave
// that part to a background task, which holds on to the registry and only logs its outcome. When
// the network fails, a local change stays, and the feature's next sync catches up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/oqtime/time.h"
#include "model/agsfeature/feature.h"
#include "org/orgconfig/sync_collections.h"
#include "store/features/attachment_sync.h"
#include "sync/attachments/local.h"

namespace ovra::syncattachments {

using orgconfig::ConfigSyncCollections;
using syncdbs::SyncDbsPtr;

// --- Syncing (synced.cc)

// Both ways, for one feature. Where the collection has a field for the names of the files, the
// stored feature is then given those in the bucket.
Result<store::SyncResult> SyncAttachments(const SyncDbs& dbs, const ConfigSyncCollections& configs,
                                          std::string_view collection, std::string_view global_id);
void SyncAttachmentsAsync(SyncDbsPtr dbs, const ConfigSyncCollections& configs,
                          std::string_view collection, std::string_view global_id);

// These sync only when the list would be empty.
Result<model::Attachments> ListSlimAttachmentsAndSyncIfMissing(const SyncDbs& dbs,
                                                               const ConfigSyncCollections& configs,
                                                               std::string_view collection,
                                                               std::string_view global_id,
                                                               std::string_view prefix = {});
Result<model::Attachments> ListAttachmentsAndSyncIfMissing(const SyncDbs& dbs,
                                                           const ConfigSyncCollections& configs,
                                                           std::string_view collection,
                                                           std::string_view global_id,
                                                           std::string_view prefix = {});

Result<pb::PBAttachmentSlim> CreateAttachmentThenSync(const SyncDbs& dbs,
                                                      const ConfigSyncCollections& configs,
                                                      std::string_view collection,
                                                      std::string_view global_id,
                                                      std::string_view filename, std::string data);
Result<pb::PBAttachmentSlim> CreateAttachmentThenSyncAsync(
    SyncDbsPtr dbs, const ConfigSyncCollections& configs, std::string_view collection,
    std::string_view global_id, std::string_view filename, std::string data);

// Stores and pushes a new feature, then stores its attachments and syncs them with that bucket.
// Every failure is only logged.
void InsertAndSyncFeatureWithAttachments(const SyncDbs& dbs, std::string_view collection,
                                         std::string_view bucket_name,
                                         const model::Feature& feature,
                                         const model::Attachments& attachments);

// --- Working on the bucket itself (bucket_objects.cc). An object that is not there counts as
// deleted.

// Moves all of a feature's files to another feature, here and in the bucket. To the same feature,
// it only syncs them.
Status RenameAttachmentThenSync(const SyncDbs& dbs, const ConfigSyncCollections& configs,
                                std::string_view collection, std::string_view old_global_id,
                                std::string_view new_global_id);

// DeleteAttachment, after which the bucket is told at once.
Status DeleteAttachmentLocallyAndFromBucket(const SyncDbs& dbs,
                                            const ConfigSyncCollections& configs,
                                            std::string_view collection, std::string_view global_id,
                                            std::string_view filename);
Status DeleteAttachmentLocallyAndFromBucketAsync(SyncDbsPtr dbs,
                                                 const ConfigSyncCollections& configs,
                                                 std::string_view collection,
                                                 std::string_view global_id,
                                                 std::string_view filename);

// The newest of the feature's objects whose file name begins with `prefix`: null, and none, when
// there is none. Nothing is stored.
Result<store::AttachmentPtr> DownloadLatestAttachment(const SyncDbs& dbs,
                                                      const ConfigSyncCollections& configs,
                                                      std::string_view collection,
                                                      std::string_view global_id,
                                                      std::string_view prefix);
Result<std::optional<Time>> LatestAttachmentCreated(const SyncDbs& dbs,
                                                    const ConfigSyncCollections& configs,
                                                    std::string_view collection,
                                                    std::string_view global_id,
                                                    std::string_view prefix);

}  // namespace ovra::syncattachments
