// Everything that changes a collection's database.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error/error.h"
#include "base/sqlite/values.h"
#include "base/task/context.h"
#include "model/logic/write_values.h"
#include "store/features/reader.h"
#include "store/features/types.h"

namespace ovra::store {
namespace internal {
struct FeatureRows;
}

// A Writer is a Database, where each call is a transaction of its own, or the view that Transact()
// hands to a function, where it is a part of that one. Either way a call that fails changes
// nothing, unless it says that it works in batches.
class Writer : public Reader {
 public:
  // Answers `write(tx)`, a Status or Result, and commits what it did through `tx` unless it failed.
  // It must not use the Database itself, whose lock is not re-entrant. Inside a transaction this is
  // a savepoint. `name` is for the log.
  //
  //   return db.Transact("Retire", [&](Writer& tx) -> Status {
  //     ASSIGN_OR_RETURN(auto ids, tx.GetGeometryIdsByIndexAttributeValues(field_id, order));
  //     RETURN_IF_ERROR(tx.DeleteGeometriesNoSyncByGeometryIds(ids, unpushed));
  //     return tx.InsertValueForKey("filter", bytes);
  //   });
  template <class Write>
  auto Transact(std::string_view name, Write&& write) {
    using Answer = std::invoke_result_t<Write&, Writer&>;
    std::optional<Answer> answer;
    const Status status = InTransaction(name, [&](Writer& tx) -> Status {
      RETURN_IF_ERROR(answer.emplace(write(tx)));
      return {};
    });
    return status ? *std::move(answer) : Answer(std::unexpect, status.error());
  }

  // --- The collection record and key/values (collection_record.cc, key_values.cc)

  Status InsertCollection(model::CollectionPtr collection);
  Status InsertValueForKey(std::string_view key, std::string_view value);

  // The id that local changes are attributed to. It is made the first time it is asked for.
  Result<std::string> GetClientId();
  // Always stores the id. Without `overwrite`, replacing another one is logged.
  Status SetClientId(std::string_view client_id, bool overwrite = false);

  // --- The change clock (changes.cc). Neither takes a lock, nor is undone by a rollback.

  // Draws an id that no row or delete record will get.
  int64_t NextChangeId();
  // Makes every later id larger than `id`. The largest int64, which nothing can pass, is ignored.
  void RaiseChangeClock(int64_t id);

  // --- Saving (saves.cc). A save replaces the feature's rows and delete record, and gives it a new
  // change id. The geometry is a Point, MultiLineString or MultiPolygon, or null.

  // These use the database's collection record, and fail when there is none.
  Result<InsertResult> InsertOrUpdate(const Context& ctx, const InsertOrUpdateItem& item);
  Result<InsertResult> InsertOrUpdateGeometry(const Context& ctx, std::string_view global_id,
                                              const pb::PBValues& values,
                                              const geometry::Geometry* geom,
                                              std::string_view client_id);
  // With the record that the caller gives.
  Result<InsertResult> insertOrUpdateGeometry(const Context& ctx, std::string_view global_id,
                                              const pb::PBValues& values,
                                              const geometry::Geometry* geom,
                                              std::string_view client_id,
                                              const model::CollectionPtr& collection);

  // Saves the items in order, some hundreds to a transaction (or all in the caller's), and stops at
  // the first that fails; those before it stay saved. An item whose feature has a change that
  // `spare` picks out is skipped, which is decided in the transaction that would have saved it.
  BulkResult BulkSave(const Context& ctx, std::span<const InsertOrUpdateItem> items,
                      const std::optional<Unpushed>& spare = std::nullopt);

  // --- Changing attributes in place (attribute_writes.cc)

  // As a change of this file's own client.
  Result<InsertResult> SetValueForKey(std::string_view global_id, std::string_view name,
                                      model::InputValue value);

  // Gives every feature whose indexed field holds `old_value` the new value. When it is the
  // global-id field the feature moves to that id, and the old one is recorded as deleted. A feature
  // that fails is left as it was, the others are changed, and the failures are answered joined.
  Status SetAttributeValueForAttribute(std::string_view field_name, std::string_view old_value,
                                       std::string_view new_value, std::string_view client_id,
                                       IndexKind kind = IndexKind::kPlain);

  // --- Deleting (deletes.cc). Features with a change that `spare` picks out are left alone, which
  // is decided in the deleting transaction.

  // Removes the features and records that, for sync to push. An empty client id means this file's
  // own. It works in batches of 100, and those before a failure stay done. Answers the ids that it
  // did not spare, in order.
  Result<std::vector<std::string>> SetDeleteds(const Context& ctx,
                                               std::span<const std::string> global_ids,
                                               std::string_view client_id,
                                               const std::optional<Unpushed>& spare = std::nullopt);
  Status SetDeleted(std::string_view global_id, std::string_view client_id);

  // The same by geometry id or object id. When an object id stands for several features, it fails
  // and deletes nothing. Answers the global ids of those deleted.
  Result<std::vector<std::string>> DeleteFeatures(std::span<const int64_t> ids,
                                                  std::string_view client_id);

  // These only forget rows: no delete record is written, so the server never learns of it. They
  // answer how many they removed. The ids are exact, and so is the text.
  Result<int64_t> DeleteGeometriesNoSyncByGeometryIds(
      std::span<const int64_t> geometry_ids, const std::optional<Unpushed>& spare = std::nullopt);
  Result<int64_t> RemoveRowsNoSync(std::string_view field_name, std::string_view text,
                                   const std::optional<Unpushed>& spare = std::nullopt);
  Result<int64_t> RemoveAllRowsNoSync(const std::optional<Unpushed>& spare);

  // --- Indexes (indexes.cc)

  // Makes the index and fills it from the stored features, unless it exists. Saves keep it up.
  Status CreateAttributeIndex(const pb::PBField& field, IndexKind kind = IndexKind::kPlain);
  Status CreateAttributeIndexForFieldName(std::string_view field_name,
                                          IndexKind kind = IndexKind::kPlain);
  // Writes every stored feature's row into an existing index again.
  Status RebuildAttributeIndex(const Index& index);

  // --- Attachments (attachments.cc). That no row matches is never an error.

  // Replaces the feature's file of that name.
  Status InsertAttachment(const model::Attachment& attachment);
  // Sets only the times of creation and modification.
  Status UpdateAttachmentStamps(const model::Attachment& attachment);
  // Marks the file as deleted now, or just after the row's own times where those are later. The
  // next attachment sync tells the target and removes the row.
  Status SetAttachmentDeleteFlag(std::string_view global_id, std::string_view filename);
  Status DeleteAttachmentFromDB(std::string_view global_id, std::string_view filename);
  // Moves the files of one feature to another. The target holds none of them under the new id yet,
  // so each is dated as unsent (see Reader::HasUnsentAttachments) until a sync stores it there.
  Status RenameAttachmentsGlobalID(std::string_view old_global_id, std::string_view new_global_id);

  // The clock that the database was opened with.
  const Clock& clock() const;

 private:
  friend class Database;

  explicit Writer(internal::File& file) : Reader(file) {}
  Writer(internal::File& file, internal::Pending& pending);

  Result<InsertResult> SaveFeature(const Context& ctx, std::string_view global_id,
                                   const pb::PBValues& values, const geometry::Geometry* geom,
                                   std::string_view client_id,
                                   const model::CollectionPtr& collection, Origin origin);

  Status InTransaction(std::string_view name, const std::function<Status(Writer&)>& write);
  Status InOwnTransaction(std::string_view name, const std::function<Status(Writer&)>& write);
  Status InSavepoint(const std::function<Status(Writer&)>& write);

  // For a write of one statement. Answers how many rows it changed.
  Result<int64_t> Execute(std::string_view name, std::string_view sql,
                          const sqlite::Params& params);
  Status ReplaceFeature(const internal::FeatureRows& rows);
  // Writes the rows of features that have none, in a transaction, under new change ids.
  Status InsertNewFeatures(std::span<const internal::FeatureRows> features);
};

}  // namespace ovra::store
