/*
 * Keeps a feature's files in the device's own database and reads them back. Each function first
 * gets the collection's database from GetSyncDb and returns that error before it reads or writes.
 * Listings come whole from the store and are narrowed by name here. Writes only leave their mark
 * on the row, a later stamp or a delete flag, which a later attachment sync acts on.
 */
#include "sync/attachments/local.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "store/features/db_attachment.h"

namespace ovra::syncattachments {
namespace {

// Takes the list by value and erases in place, so the store's order is kept. An empty prefix
// matches every name, which is why the default argument lists all files. With "photo",
// "photo_1.jpg" stays and "my_photo.jpg" goes.
model::Attachments WithPrefix(model::Attachments files, std::string_view prefix) {
  std::erase_if(files, [&](const auto& file) { return !file->GetFilename().starts_with(prefix); });
  return files;
}

}  // namespace

Result<model::Attachments> ListSlimAttachments(const SyncDbs& dbs, std::string_view collection,
                                               std::string_view global_id,
                                               std::string_view prefix) {
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection));
  ASSIGN_OR_RETURN(auto files, client->db().SlimAttachmentsForGlobalID(global_id));
  return WithPrefix(std::move(files), prefix);
}

Result<model::Attachments> ListAttachments(const SyncDbs& dbs, std::string_view collection,
                                           std::string_view global_id, std::string_view prefix) {
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection));
  // The data of every file is loaded before the prefix is applied, so a narrow prefix does not
  // make this cheaper. Callers that need names alone have the slim listing.
  ASSIGN_OR_RETURN(auto files, client->db().AttachmentsForGlobalID(global_id));
  return WithPrefix(std::move(files), prefix);
}

Result<pb::PBAttachment> GetAttachment(const SyncDbs& dbs, std::string_view collection,
                                       std::string_view global_id, std::string_view filename) {
  log::Debugf("GetAttachment(collection: %v, parentFeatureId: %v, filename: %v)", collection,
              global_id, filename);
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection));
  if (global_id.empty()) return Errorf("ukjent objekt");
  // Without a name the store would read every file of the feature.
  if (filename.empty()) return Errorf("vedlegget mangler");
  ASSIGN_OR_RETURN(const auto files, client->db().AttachmentsForGlobalID(global_id, filename));
  // A row without data counts as missing too. The emptiness test must come first, since front()
  // needs a row.
  if (files.empty() || files.front()->GetData().empty()) return Errorf("vedlegget mangler");

  const model::Attachment& file = *files.front();
  log::Debugf("GetAttachment(collection: %v, parentFeatureId: %v, filename: %v) returning %v bytes",
              collection, global_id, filename, file.GetData().size());
  pb::PBAttachment attachment;
  attachment.set_collection(std::string(collection));
  attachment.set_globalid(file.GetGlobalID());
  attachment.set_filename(file.GetFilename());
  attachment.set_data(file.GetData());
  return attachment;
}

Result<pb::PBAttachmentSlim> CreateAttachment(const SyncDbs& dbs, std::string_view collection,
                                              std::string_view global_id, std::string_view filename,
                                              std::string data) {
  log::Debugf("CreateAttachment col %v parentFeatureId %v fileName %v size %v", collection,
              global_id, filename, data.size());
  if (data.empty() || collection.empty() || filename.empty()) {
    return Errorf("missing data, collection or fileType");
  }
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection));
  store::DBAttachment file(std::string(global_id), std::string(filename), std::move(data),
                           dbs.clock().Now());
  RETURN_IF_ERROR(client->db().Transact("CreateAttachment", [&](store::Writer& tx) -> Status {
    // Rows flagged as deleted count here as well, so a file made again after a deletion is dated
    // against the deleted one. Reading and inserting in one transaction keeps another writer from
    // changing the row in between.
    ASSIGN_OR_RETURN(const auto rows, tx.SlimAttachmentsForGlobalID(global_id, filename,
                                                                    store::IncludeDeleted::kYes));
    // The clock alone is not enough: a row stamped 10:05 by a device whose clock runs ahead would
    // beat a file saved here at 10:00.
    if (!rows.empty()) file.Modified = store::ModifiedAfter(*rows.front(), file.Modified);
    // Derived from Modified, so it has to follow the adjustment above.
    file.Created = store::UnsentCreated(file.Modified);
    return tx.InsertAttachment(file);
  }));

  pb::PBAttachmentSlim attachment;
  attachment.set_collection(std::string(collection));
  attachment.set_globalid(file.GlobalID);
  attachment.set_filename(file.Filename);
  return attachment;
}

Status DeleteAttachment(const SyncDbs& dbs, std::string_view collection, std::string_view global_id,
                        std::string_view filename) {
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection));
  // The row stays, flagged, so that the sync still has something to tell the bucket about.
  return client->db().SetAttachmentDeleteFlag(global_id, filename);
}

}  // namespace ovra::syncattachments
