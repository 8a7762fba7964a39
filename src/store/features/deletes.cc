// Deleting features, with and without a record for sync to push.
#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "base/text/lists.h"
#include "base/text/strings.h"
#include "store/features/file.h"
#include "store/features/rows.h"
#include "store/features/unpushed.h"
#include "store/features/writer.h"

namespace ovra::store {
namespace {

using GlobalIds = std::vector<std::string>;

// Outside a transaction each batch commits on its own, so this bounds how long one batch holds the
// exclusive lock. For 250 ids there are three commits, of 100, 100 and 50.
constexpr size_t kDeletesPerBatch = 100;

// Keeps the order of the ids, and hands the list back whole when nothing is to be spared.
// SetDeleteds calls it in the transaction that deletes, so no other write can make a change
// unpushed between the check and the delete.
Result<GlobalIds> WithoutUnpushed(const Reader& tx, const GlobalIds& global_ids,
                                  const std::optional<Unpushed>& spare) {
  if (!spare || global_ids.empty()) return global_ids;
  const internal::Loan loan(tx, "HasUnpushedChange");
  ASSIGN_OR_RETURN(const GlobalIds unpushed, internal::UnpushedAmong(*loan, global_ids, *spare));
  // The views point into the strings of `unpushed`, which must stay alive and unaltered while the
  // set is in use.
  const std::set<std::string_view> spared(unpushed.begin(), unpushed.end());
  GlobalIds rest;
  for (const std::string& global_id : global_ids) {
    if (!spared.contains(global_id)) rest.push_back(global_id);
  }
  return rest;
}

// An id that has a record already keeps it, with its stamp.
Status RecordDeletes(sqlite::Connection& tx, const GlobalIds& global_ids, int64_t stamp,
                     std::string_view client_id) {
  constexpr std::string_view kFind = "SELECT globalid FROM deleted WHERE globalid IN (?*)";
  constexpr std::string_view kInsert =
      "INSERT INTO deleted (globalid, stamp, clientid) VALUES(?,?,?)";
  // The records are looked up once for the whole list, so the loop below needs no query for each
  // id.
  const auto existing = internal::SelectTextsIn(tx, kFind, global_ids);
  if (!existing) {
    return log::Failuref(existing.error(), "Invalid query for already deleted global ids '%v'",
                         kFind);
  }
  std::set<std::string_view> recorded(existing->begin(), existing->end());
  for (const std::string& global_id : global_ids) {
    // One insert into the set catches both an id with a record and a repeat within the list. For
    // a, b, a with b already recorded, only the first a reaches the INSERT.
    if (!recorded.insert(global_id).second) continue;
    if (const Status inserted = tx.Exec(kInsert, {global_id, stamp, client_id}); !inserted) {
      return log::Failuref(inserted.error(), "Unable to insert deleted ids: %v", kInsert);
    }
  }
  return {};
}

// An id below the modulus may be an object id, the remainder of a geometry id, and several
// features can share it. If 7 is asked for and rows 1000000007 and 2000000007 come back, that is
// an error. If 1000000007 itself is asked for, its remainder 7 is not among the ids asked, and the
// row passes.
Status CheckUnambiguous(std::span<const int64_t> ids, const DBGeometries& rows) {
  const std::set<int64_t> asked(ids.begin(), ids.end());
  std::map<int64_t, int64_t> first_match;
  for (const model::DBGeometry& row : rows) {
    const int64_t object_id = row.GeometryId % kObjectIdModulus;
    if (!asked.contains(object_id)) continue;
    // emplace leaves an earlier entry alone and returns it, so each row is compared with the first
    // that had its object id. The same row fetched twice has an equal geometry id and is no
    // conflict.
    if (first_match.emplace(object_id, row.GeometryId).first->second != row.GeometryId) {
      return Errorf("object id %d matches more than one feature", object_id);
    }
  }
  return {};
}

// A statement that removes the rows which are not to be spared, and its parameters.
std::string RemovalSql(std::string_view narrowing) {
  // IS NOT TRUE also holds where the condition is NULL, so such a row is removed, while a plain
  // NOT would leave it. `narrowing` is appended as it is and must bring its own leading " AND".
  return text::Concat(
      {"DELETE FROM geometry WHERE ", internal::kUnpushedRow, " IS NOT TRUE", narrowing});
}

// The statement has the same placeholders whether or not anything is to be spared, so parameters
// have to be bound in both cases.
sqlite::Params RemovalParams(const std::optional<Unpushed>& spare) {
  return spare ? internal::UnpushedParams(spare->delimiter, spare->server_client_id)
               : internal::UnpushedParams(std::numeric_limits<int64_t>::max(), "");
}

}  // namespace

// Answers the ids that were recorded as deleted or had a record already, whether or not a row
// existed for them; spared and empty ids are left out. Called outside a transaction, it commits
// batch by batch: if the third batch fails, the first two stay deleted although the caller gets
// only the error. Within a transaction the batches are savepoints, and the outer transaction
// decides over all of them.
Result<GlobalIds> Writer::SetDeleteds(const Context& ctx, std::span<const std::string> global_ids,
                                      std::string_view client_id,
                                      const std::optional<Unpushed>& spare) {
  std::string deleter(client_id);
  if (deleter.empty()) {
    ASSIGN_OR_RETURN(deleter, GetClientId());
  }
  // No feature is saved under an empty id, and a record of it would ask the server to delete an id
  // that it never issued.
  GlobalIds asked;
  std::ranges::copy_if(global_ids, std::back_inserter(asked),
                       [](const std::string& global_id) { return !global_id.empty(); });
  GlobalIds deleted;
  for (const GlobalIds& batch : text::Batch(asked, kDeletesPerBatch)) {
    // The context is checked between batches, before a transaction is opened, so an ended context
    // does not interrupt a batch here.
    RETURN_IF_ERROR(ctx.Err());
    ASSIGN_OR_RETURN(
        GlobalIds doomed, Transact("SetDeleteds", [&](Writer& tx) -> Result<GlobalIds> {
          ASSIGN_OR_RETURN(GlobalIds doomed, WithoutUnpushed(tx, batch, spare));
          // The record and the removal of the row share a transaction, so a failure cannot leave a
          // row gone with nothing for sync to push. All new records of a batch get the same stamp.
          RETURN_IF_ERROR(RecordDeletes(*tx.connection_, doomed, tx.NextChangeId(), deleter));
          ASSIGN_OR_RETURN(
              const int64_t removed,
              tx.connection_->ExecIn("DELETE FROM geometry WHERE globalid IN (?*)", doomed));
          // This flag makes the commit empty the cache of cells. Records alone alter no geometry
          // row, so the cache is kept when nothing was removed.
          if (removed > 0) tx.pending_->features_changed = true;
          return doomed;
        }));
    deleted.insert(deleted.end(), std::make_move_iterator(doomed.begin()),
                   std::make_move_iterator(doomed.end()));
  }
  return deleted;
}

// An id without a row still gets a record. An empty id is dropped by SetDeleteds and leaves
// nothing recorded.
Status Writer::SetDeleted(std::string_view global_id, std::string_view client_id) {
  RETURN_IF_ERROR(SetDeleteds({}, GlobalIds{std::string(global_id)}, client_id));
  return {};
}

// Takes geometry ids and object ids mixed. The outer transaction joins the lookup, the check and
// all batches, so one ambiguous id or one failed batch undoes everything. Ids that match no row
// are passed over and get no record.
Result<GlobalIds> Writer::DeleteFeatures(std::span<const int64_t> ids, std::string_view client_id) {
  if (ids.empty()) return GlobalIds{};
  return Transact("SetDeleteds", [&](Writer& tx) -> Result<GlobalIds> {
    ASSIGN_OR_RETURN(const DBGeometries rows, tx.GetGeometriesByIds({}, ids));
    RETURN_IF_ERROR(CheckUnambiguous(ids, rows));
    GlobalIds global_ids;
    for (const model::DBGeometry& row : rows) global_ids.push_back(row.GlobalId);
    // The call goes through `tx`, which turns the batches into savepoints. On a writer outside the
    // transaction it would ask for the exclusive lock that this one already holds.
    return tx.SetDeleteds({}, global_ids, client_id);
  });
}

// Leaves no record in `deleted`, so sync has nothing to push for these rows. The ids are compared
// as full geometry ids; an object id is not resolved here as it is in DeleteFeatures.
Result<int64_t> Writer::DeleteGeometriesNoSyncByGeometryIds(std::span<const int64_t> geometry_ids,
                                                            const std::optional<Unpushed>& spare) {
  if (geometry_ids.empty()) return 0;
  return Transact("DeleteGeometriesNoSync", [&](Writer& tx) {
    // Set before the outcome is known, which costs at most a needless refill of the cache. If the
    // statement fails, the flag is dropped with the rest of the pending state.
    tx.pending_->features_changed = true;
    return internal::Logged(tx.connection_->ExecIn(RemovalSql(" AND geometryid IN (?*)"),
                                                   geometry_ids, RemovalParams(spare)),
                            "Failed preparing delete query: ");
  });
}

Result<int64_t> Writer::RemoveAllRowsNoSync(const std::optional<Unpushed>& spare) {
  return Transact("DeleteGeometriesNoSync", [&](Writer& tx) {
    tx.pending_->features_changed = true;
    return internal::Logged(tx.connection_->ExecCount(RemovalSql(""), RemovalParams(spare)),
                            "Failed preparing delete query: ");
  });
}

// The rows are found through the index table named after the field's id, so the field must be
// indexed as well as exist. An empty `text` finds no ids, and the answer is then 0 rather than an
// error.
Result<int64_t> Writer::RemoveRowsNoSync(std::string_view field_name, std::string_view text,
                                         const std::optional<Unpushed>& spare) {
  ASSIGN_OR_RETURN(const model::CollectionPtr collection, GetTheCollection());
  // `field` points into the collection, which the shared pointer above keeps alive until the
  // transaction has ended.
  const pb::PBField* field = collection ? collection->FieldForName(field_name) : nullptr;
  if (field == nullptr) {
    return Errorf("field %s does not exist in collection %s", field_name,
                  collection ? collection->Name : "");
  }
  // Search and removal share a transaction, so no other write can give a row a different value
  // between them.
  return Transact("RemoveRowsNoSync", [&](Writer& tx) -> Result<int64_t> {
    ASSIGN_OR_RETURN(const auto ids,
                     tx.GetGeometryIdsByIndexAttributeValues(field->fieldid(), text));
    return tx.DeleteGeometriesNoSyncByGeometryIds(ids, spare);
  });
}

}  // namespace ovra::store
