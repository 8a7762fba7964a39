// The table of attachments.
#include "store/features/db_attachment.h"
#include "store/features/file.h"
#include "store/features/writer.h"

namespace ovra::store {
namespace {

using oqtime::ToUnixMilli;

// Zero in the table stands for no time. Converted like other values it would become the start of
// 1970, which is a real time.
Time StoredTime(int64_t milliseconds) {
  return milliseconds == 0 ? oqtime::kZeroTime : oqtime::FromUnixMilli(milliseconds);
}

// `data_column` is "data", or "NULL" to leave it out.
Result<model::Attachments> SelectAttachments(const Reader& db, std::string_view data_column,
                                             std::string_view global_id, std::string_view filename,
                                             IncludeDeleted deleted) {
  // Only fixed text is formatted into the statement; the id and the file name are bound. An empty
  // file name leaves out its condition, and the files of the feature come back oldest first.
  const std::string sql = Sprintf(
      "SELECT filename, %s, created, modified, deleted FROM attachments WHERE globalid = ?%s "
      "ORDER BY created",
      data_column, filename.empty() ? "" : " AND filename = ?");
  sqlite::Params params = {global_id};
  if (!filename.empty()) params.emplace_back(filename);

  model::Attachments attachments;
  const internal::Loan loan(db, "AttachmentsForGlobalID");
  RETURN_IF_ERROR(loan->Query(sql, params, [&](const sqlite::Row& row) -> Status {
    // This check comes before the deletion filter, so a deleted row without times also fails the
    // read, even for a caller who did not ask for deleted rows.
    if (row.IsNull(2) || row.IsNull(3)) {
      return Errorf("attachment %v/%v has no time stamps", global_id, row.View(0));
    }
    // Only a value above zero is a deletion time, the same test that the statements below make
    // with IFNULL(deleted, 0) <= 0.
    const bool is_deleted = row.Int(4) > 0;
    if (is_deleted && deleted == IncludeDeleted::kNo) return {};
    auto attachment = std::make_shared<DBAttachment>(std::string(global_id), row.Text(0),
                                                     row.Text(1), StoredTime(row.Int(2)));
    attachment->Modified = StoredTime(row.Int(3));
    if (is_deleted) attachment->Deleted = StoredTime(row.Int(4));
    attachments.push_back(std::move(attachment));
    return {};
  }));
  return attachments;
}

// Both halves of the key are required. A row with an empty file name could never be read alone,
// since reads take an empty name to mean all files.
Status Validate(const model::Attachment& attachment) {
  if (attachment.GetGlobalID().empty() || attachment.GetFilename().empty()) {
    return Errorf("invalid attachment");
  }
  return {};
}

}  // namespace

Result<model::Attachments> Reader::AttachmentsForGlobalID(std::string_view global_id,
                                                          std::string_view filename,
                                                          IncludeDeleted deleted) const {
  return SelectAttachments(*this, "data", global_id, filename, deleted);
}

Result<model::Attachments> Reader::SlimAttachmentsForGlobalID(std::string_view global_id,
                                                              std::string_view filename,
                                                              IncludeDeleted deleted) const {
  return SelectAttachments(*this, "NULL", global_id, filename, deleted);
}

// A modification time later than the creation time marks a file as not yet sent: created 999 and
// modified 1000 counts, 1000 and 1000 does not. Deleted rows are left out, so a deletion still to
// be sent does not show here.
Result<bool> Reader::HasUnsentAttachments() const {
  const internal::Loan loan(*this, "HasUnsentAttachments");
  ASSIGN_OR_RETURN(const auto found,
                   loan->QueryInt("SELECT 1 FROM attachments WHERE IFNULL(deleted, 0) <= 0 "
                                  "AND modified > created LIMIT 1"));
  return found.has_value();
}

// An existing row of the same feature and file name is replaced whole, its deletion time included.
// Saving a file over a flagged row therefore undoes the deletion.
Status Writer::InsertAttachment(const model::Attachment& attachment) {
  constexpr std::string_view kSql =
      "INSERT OR REPLACE INTO attachments (globalid, filename, data, created, modified, deleted) "
      "VALUES(?,?,?,?,?,?)";
  RETURN_IF_ERROR(Validate(attachment));
  const auto rows =
      Execute("InsertAttachment", kSql,
              {attachment.GetGlobalID(), attachment.GetFilename(),
               sqlite::Blob{attachment.GetData()}, ToUnixMilli(attachment.GetCreated()),
               ToUnixMilli(attachment.GetModified()), ToUnixMilli(attachment.GetDeleted())});
  if (!rows) return log::Failuref(rows.error(), "Unable to %s", kSql);
  return {};
}

// Data and deletion time stay as they are. A file without a row is no error; the count of 0 only
// shows in the debug log.
Status Writer::UpdateAttachmentStamps(const model::Attachment& attachment) {
  constexpr std::string_view kSql =
      "UPDATE attachments set created = ?, modified = ? WHERE globalid = ? AND filename = ?";
  RETURN_IF_ERROR(Validate(attachment));
  const std::string global_id = attachment.GetGlobalID();
  const std::string filename = attachment.GetFilename();
  const auto rows = Execute("UpdateAttachmentStamps", kSql,
                            {ToUnixMilli(attachment.GetCreated()),
                             ToUnixMilli(attachment.GetModified()), global_id, filename});
  if (!rows) return log::Failuref(rows.error(), "Unable to %s", kSql);
  log::Debugf("Updated %v attachment stamps for %v/%v", *rows, global_id, filename);
  return {};
}

// The row and its data stay, so that the next sync can pass the deletion on. With the device at
// 5000 and a row modified at 8000, the deletion is dated 8001. The IFNULL calls are needed because
// SQLite's MAX of several values is NULL as soon as one of them is.
Status Writer::SetAttachmentDeleteFlag(std::string_view global_id, std::string_view filename) {
  // A synced row carries the storage's times. With the device's clock behind the storage's, a
  // deletion dated by the device alone would be older than the copy that it deletes, and the next
  // sync would take that copy for a later change and bring it back.
  constexpr std::string_view kSql =
      "UPDATE attachments SET deleted = MAX(?, IFNULL(created, 0) + 1, IFNULL(modified, 0) + 1) "
      "WHERE globalid = ? AND filename = ?";
  const auto rows =
      Execute("SetAttachmentDeleteFlag", kSql, {oqtime::EpochMs(clock()), global_id, filename});
  if (!rows) return log::Failuref(rows.error(), "Unable to %s", kSql);
  log::Debugf("Attachments marked %v rows as deleted for %v/%v", *rows, global_id, filename);
  return {};
}

// This removes the row itself and leaves no trace of a deletion. If the target still holds the
// file, the next sync sees it as new and downloads it; a deletion by the user goes through
// SetAttachmentDeleteFlag instead.
Status Writer::DeleteAttachmentFromDB(std::string_view global_id, std::string_view filename) {
  constexpr std::string_view kSql = "DELETE FROM attachments WHERE globalid = ? AND filename = ?";
  const auto rows = Execute("DeleteAttachmentFromDB", kSql, {global_id, filename});
  if (!rows) return log::Failuref(rows.error(), "Unable to %s", kSql);
  if (*rows > 0) log::Debugf("Attachment deleted %v rows for %v %v", *rows, global_id, filename);
  return {};
}

// The target knows the files under the old id, so under the new one they must count as unsent.
// Created is set just below modified for that: 1000 and 1000 become 999 and 1000, which
// HasUnsentAttachments then finds. Rows already modified after their creation keep their times,
// and so do deleted ones.
Status Writer::RenameAttachmentsGlobalID(std::string_view old_global_id,
                                         std::string_view new_global_id) {
  ASSIGN_OR_RETURN(
      const int64_t rows,
      Execute("RenameAttachmentsGlobalID",
              "UPDATE attachments SET globalid = ?, created = CASE WHEN IFNULL(deleted, 0) <= 0 "
              "AND created >= modified THEN modified - 1 ELSE created END WHERE globalid = ?",
              {new_global_id, old_global_id}));
  log::Infof("Renamed attachment globalid from %v to %v affected %v rows", old_global_id,
             new_global_id, rows);
  return {};
}

}  // namespace ovra::store
