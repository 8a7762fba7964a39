// The documents of an order: attachments of the job-assignment collection under the order's id,
// synced with the cloud-storage bucket of the environment.
#include <utility>

#include "base/error/kinds.h"
#include "base/http/media_types.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/task/task.h"
#include "base/text/unicode.h"
#include "rireroro/attachments/attachments.h"
#include "rireroro/oqclient/oq_client.h"
#include "store/features/attachment_sync.h"
#include "store/features/db_attachment.h"

namespace ovra::oqclient {
namespace {

// A file's name may hold a forest owner's name, as a filed forest-fire form's does, and a query
// for one the seller's: a log line or an error text keeps its place and says only whether there was
// one.
std::string Blanked(std::string_view value) { return value.empty() ? "" : "<redacted>"; }

// Local time with milliseconds and no zone, as the trade system writes the times of its files.
constexpr std::string_view kFileTime = "2006-01-02T15:04:05.000";

// Norway's time on the file's own date: a file of the winter keeps its winter time when it is
// listed in summer.
std::string FileTime(Time t) { return oqtime::Format(t, kFileTime, oqtime::NorwayLocationAt(t)); }

// A file saved here is dated as created just before its save until a sync stores it (see
// store::UnsentCreated); it was created when it was saved.
Time CreatedAt(const model::Attachment& file) {
  const Time created = file.GetCreated();
  const Time unsent = store::UnsentCreated(file.GetModified());
  return oqtime::ToUnixMilli(created) == oqtime::ToUnixMilli(unsent) ? file.GetModified() : created;
}

SDAttachmentInfo InfoFor(const model::Attachment& file, std::string_view order_id) {
  return {.FileID = file.GetFilename(),
          .OrderID = std::string(order_id),
          .Filename = file.GetFilename(),
          .LastModified = FileTime(file.GetModified()),
          .Created = FileTime(CreatedAt(file))};
}

// An operation on the current purchase order's files without one.
Error NoCurrentOrder() {
  return NewLocalizedError({.Norwegian = "Mangler gjeldende innkjøpsordre",
                            .English = "missing current purchase order"});
}

// A listing in one of these modes syncs with the bucket first.
bool SyncsFirst(const OptParms& parms) {
  return !parms || parms->Mode == tradeclient::kWebThenCache ||
         parms->Mode == tradeclient::kWebNoCache;
}

Result<syncdbs::SyncClientDatabasePtr> JobAssignmentsDb(const syncdbs::SyncDbs& dbs) {
  return dbs.GetSyncDb(kJobAssignments);
}

Result<std::shared_ptr<store::DBAttachmentSyncTarget>> BucketTarget(const syncdbs::SyncDbs& dbs,
                                                                    std::string_view bucket) {
  const std::shared_ptr<bucket::AttachmentTargetProvider>& targets = dbs.AttachmentTargets();
  std::shared_ptr<store::DBAttachmentSyncTarget> target =
      targets ? targets->AttachmentTarget(bucket) : nullptr;
  if (!target) return Errorf("no attachment target for the bucket %v", bucket);
  return target;
}

Result<store::SyncResult> SyncWithBucket(const syncdbs::SyncDbs& dbs, std::string_view bucket,
                                         std::string_view global_id) {
  ASSIGN_OR_RETURN(const syncdbs::SyncClientDatabasePtr db, JobAssignmentsDb(dbs));
  ASSIGN_OR_RETURN(const std::shared_ptr<store::DBAttachmentSyncTarget> target,
                   BucketTarget(dbs, bucket));
  return store::SyncAttachments(Context(), db->db(), global_id, *target);
}

}  // namespace

std::string OqClient::jobAssignmentsBucket() const {
  return fromPlanner_->GetEnv().empty() ? "oqpjobassignment" : "oqpjobassignment-test";
}

Status OqClient::syncAttachments(std::string_view global_id) const {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, syncDbs());
  const std::string bucket = jobAssignmentsBucket();
  const Result<store::SyncResult> synced = SyncWithBucket(*dbs, bucket, global_id);
  log::Debugf("OQCL Sync attachments for %v %v: %v", bucket, global_id,
              synced ? synced->String() : synced.error().text());
  if (!synced) return synced.error();
  return {};
}

Result<WithBody<SDAttachmentInfos>> OqClient::AttachmentsForContractorOrderID(
    std::string_view order_id, const OptParms& parms) const {
  if (order_id.empty()) return Errorf("OQCL AttachmentsForContractorOrderID: no order id");
  if (SyncsFirst(parms)) (void)syncAttachments(order_id);  // The local copy answers regardless.
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, syncDbs());
  ASSIGN_OR_RETURN(const syncdbs::SyncClientDatabasePtr db, JobAssignmentsDb(*dbs));
  ASSIGN_OR_RETURN(const model::Attachments files, db->db().SlimAttachmentsForGlobalID(order_id));
  WithBody<SDAttachmentInfos> answer;
  for (const auto& file : files) answer.value.push_back(InfoFor(*file, order_id));
  return answer;
}

Status OqClient::UploadAttachment(const rireroro::SDAttachmentUpload& upload) const {
  log::Debugf("OQCL UploadAttachment %v", rireroro::String(upload));
  if (upload.OrderID.empty() || upload.Filename.empty()) {
    return Errorf("OQCL UploadAttachment: the order id and the file name are needed");
  }
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, syncDbs());
  ASSIGN_OR_RETURN(const syncdbs::SyncClientDatabasePtr db, JobAssignmentsDb(*dbs));
  // Saved here in place of its namesake, and unsent until the sync below stores it.
  store::DBAttachment file(upload.OrderID, upload.Filename, upload.Data, dbs->clock().Now());
  const Status inserted = db->db().Transact("UploadAttachment", [&](store::Writer& tx) -> Status {
    ASSIGN_OR_RETURN(const auto rows, tx.SlimAttachmentsForGlobalID(upload.OrderID, upload.Filename,
                                                                    store::IncludeDeleted::kYes));
    if (!rows.empty()) file.Modified = store::ModifiedAfter(*rows.front(), file.Modified);
    file.Created = store::UnsentCreated(file.Modified);
    return tx.InsertAttachment(file);
  });
  // The task owns what it uses; a file that does not reach the bucket now goes with the next sync.
  task::Spawn([dbs, bucket = jobAssignmentsBucket(), id = upload.OrderID] {
    if (const Result<store::SyncResult> synced = SyncWithBucket(*dbs, bucket, id); !synced) {
      log::Errorf("OQCL Unable to sync attachments for %v, %v: %v", bucket, id, synced.error());
    }
  });
  return inserted;
}

Result<SDAttachmentDownload> OqClient::DownloadAttachment(std::string_view /*order_id*/,
                                                          std::string_view file_id,
                                                          const OptParms& /*parms*/) const {
  log::Debugf("OQCL DownloadAttachment %v", Blanked(file_id));
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, syncDbs());
  ASSIGN_OR_RETURN(const syncdbs::SyncClientDatabasePtr db, JobAssignmentsDb(*dbs));
  const std::optional<purchaseorder::SDPurchaseOrder> current = currentOrder();
  if (!current) {
    log::Error("OQCL DownloadAttachment: No current purchase order");
    // An empty answer would be saved by the app as a file without a name or bytes.
    return NoCurrentOrder();
  }
  if (file_id.empty())
    return NewEmptyResult(Sprintf("attachment missing for %v", Blanked(file_id)));
  ASSIGN_OR_RETURN(const model::Attachments files,
                   db->db().AttachmentsForGlobalID(current->Head.PurchaseHeadID, file_id));
  if (files.empty()) return NewEmptyResult(Sprintf("attachment missing for %v", Blanked(file_id)));
  const model::Attachment& file = *files.front();
  return SDAttachmentDownload{.Filename = file.GetFilename(),
                              .ContentType = std::string(http::MediaTypeForFilename(file_id)),
                              .Data = file.GetData()};
}

Status OqClient::deleteAttachment(std::string_view global_id, std::string_view file_id) const {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, syncDbs());
  ASSIGN_OR_RETURN(const syncdbs::SyncClientDatabasePtr db, JobAssignmentsDb(*dbs));
  return db->db().SetAttachmentDeleteFlag(global_id, file_id);
}

Status OqClient::DeleteAttachment(std::string_view file_id) const {
  log::Debugf("OQCL DeleteAttachment %v", Blanked(file_id));
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, syncDbs());
  RETURN_IF_ERROR(JobAssignmentsDb(*dbs));
  const std::optional<purchaseorder::SDPurchaseOrder> current = currentOrder();
  if (!current) return NoCurrentOrder();
  return deleteAttachment(current->Head.PurchaseHeadID, file_id);
}

Status OqClient::DeleteAttachmentsWithPrefix(std::string_view order_id,
                                             std::string_view prefix) const {
  log::Debugf("OQCL DeleteAttachmentsWithPrefix %v %v", order_id, Blanked(prefix));
  if (prefix.empty()) return Errorf("prefix missing");
  ASSIGN_OR_RETURN(const WithBody<SDAttachmentInfos> listed,
                   AttachmentsForContractorOrderID(
                       order_id, tradeclient::ReqParms{.Mode = tradeclient::kCacheThenWeb}));
  for (const SDAttachmentInfo& info : listed.value) {
    if (!text::HasPrefixFold(info.Filename, prefix)) continue;
    // By the order's own id: the files listed are that order's, whichever order is open.
    if (const Status deleted = deleteAttachment(order_id, info.FileID); !deleted) {
      return log::Failuref(deleted.error(), "OQCL Unable to delete attachment %v",
                           Blanked(info.Filename));
    }
    log::Debugf("Deleted attachment OK: %v", Blanked(info.Filename));
  }
  return {};
}

Result<std::optional<SDAttachmentInfo>> OqClient::NewestAttachmentMatching(
    std::string_view order_id, const rireroro::AttachmentQuery& query,
    const OptParms& parms) const {
  log::Debugf("OQCL NewestAttachmentMatching %v %v %v", order_id, query.Ors.size(),
              parms ? parms->Mode : "");
  ASSIGN_OR_RETURN(const WithBody<SDAttachmentInfos> listed,
                   AttachmentsForContractorOrderID(order_id, parms));
  std::optional<SDAttachmentInfo> best;
  Time best_time = oqtime::kZeroTime;
  for (const SDAttachmentInfo& info : listed.value) {
    const std::string name = text::ToLower(info.Filename);
    const Time modified = rireroro::GetModified(info);
    for (const rireroro::AttachmentQueryPrimitive& alternative : query.Ors) {
      if (!alternative.Contains.empty() &&
          name.find(text::ToLower(alternative.Contains)) != std::string::npos &&
          modified > best_time) {
        log::Debugf("OQCL SD Found newest attachment contains %v in %v",
                    Blanked(alternative.Contains), Blanked(info.Filename));
        best = info;
        best_time = modified;
      }
      if (!alternative.Prefix.empty() && name.starts_with(text::ToLower(alternative.Prefix)) &&
          modified > best_time) {
        log::Debugf("OQCL SD Found newest attachment prefix %v in %v", Blanked(alternative.Prefix),
                    Blanked(info.Filename));
        best = info;
        best_time = modified;
      }
    }
  }
  return best;
}

}  // namespace ovra::oqclient
