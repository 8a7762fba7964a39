// Saving features, one at a time and in bulk.
#include <algorithm>

#include "geo/geometry/wkb.h"
#include "model/collection/value_texts.h"
#include "model/messages/values.h"
#include "model/presentation/styles.h"
#include "schema/wire/wire.h"
#include "store/features/file.h"
#include "store/features/index_rows.h"
#include "store/features/outline_keys.h"
#include "store/features/writer.h"

namespace ovra::store {

// A feature in the form in which it is written, which is made before the write lock is taken.
struct internal::FeatureRows {
  std::string_view global_id;
  std::string_view client_id;
  const pb::PBValues& values;
  std::string value_bytes = {};
  std::string wkb = {};  // Empty for no geometry.
  std::vector<std::string> cache_keys = {};
  int32_t style_id = 0;
};

namespace {

using internal::FeatureRows;
using internal::Logged;

// Enough to make the cost of a commit small, and few enough not to keep an edit or the map waiting.
constexpr size_t kRowsPerTransaction = 500;

Result<bool> IsStored(const Context& ctx, const Reader& db, const model::Collection& collection,
                      std::string_view global_id, const pb::PBValues& values,
                      const geometry::Geometry* geom) {
  const internal::Loan loan(db, "GetFeatureForGlobalId");
  ASSIGN_OR_RETURN(const auto stored, loan.view().GetFeatureForGlobalId(ctx, global_id));
  if (!stored || !geometry::Equals(stored->Geometry.Geometry(), geom) ||
      !model::KeyValuesEquals(collection, stored->Values, values)) {
    return false;
  }
  // An older file may hold a deletion that was cut short: a delete record beside the row. Only a
  // write removes the record, which sync would otherwise push.
  ASSIGN_OR_RETURN(const auto record,
                   loan->QueryInt("SELECT 1 FROM deleted WHERE globalid = ?", {global_id}));
  return !record;
}

Result<std::string> EncodeByFieldId(const pb::PBValues& values, std::string_view collection_name) {
  const auto out_of_order = [](const pb::PBValue& a, const pb::PBValue& b) {
    return a.fieldid() >= b.fieldid();
  };
  if (std::ranges::adjacent_find(values.values(), out_of_order) == values.values().end()) {
    return wire::Encode(values);
  }
  if (const auto repeated = model::FieldIdDuplicates(values); !repeated.empty()) {
    log::Warnf("Got field ID duplicates for field(s) %v in update for col %v", repeated,
               collection_name);
  }
  pb::PBValues sorted = values;
  std::stable_sort(
      sorted.mutable_values()->pointer_begin(), sorted.mutable_values()->pointer_end(),
      [](const pb::PBValue* a, const pb::PBValue* b) { return a->fieldid() < b->fieldid(); });
  return wire::Encode(sorted);
}

// A geometry that the server sends is stored, even when its outline is too large to be found
// everywhere on the map; one saved here is refused.
Result<std::vector<std::string>> GridKeysFor(const FeatureRows& rows,
                                             const geometry::Geometry* geom, Origin origin) {
  Result<GridKeys> keys = cacheKeysForGeoColl(geom);
  if (!keys) return log::Failure(keys.error(), "Unable to build cache keys");
  if (keys->cut && origin == Origin::kLocal) {
    log::Warnf("Refusing to save %v: its outline is too large for its grid keys", rows.global_id);
    return OutlineTooLarge();
  }
  if (keys->cut) {
    log::Warnf("Storing %v with the first %v of its grid keys: its outline is too large for all",
               rows.global_id, keys->keys.size());
  }
  return std::move(keys->keys);
}

Status Prepare(FeatureRows& rows, const geometry::Geometry* geom,
               const model::Collection& collection, Origin origin) {
  ASSIGN_OR_RETURN(rows.cache_keys, GridKeysFor(rows, geom, origin));
  auto bytes = EncodeByFieldId(rows.values, collection.Name);
  if (!bytes) return log::Failure(bytes.error(), "Failed marshaling attribute names: ");

  rows.value_bytes = *std::move(bytes);
  rows.style_id = model::StyleFromAttributes(rows.values, collection);
  if (geom != nullptr && !geom->IsEmpty()) rows.wkb = geometry::MarshalWkb(*geom);
  return {};
}

// The cascades take the feature's attributes, grid keys and index rows along.
Status RemoveOldRows(sqlite::Connection& tx, std::string_view global_id) {
  RETURN_IF_ERROR(tx.Exec("DELETE FROM deleted WHERE globalid = ?", {global_id}));
  return tx.Exec("DELETE FROM geometry WHERE globalid = ?", {global_id});
}

// The id is new. Were it not, failing is right: to replace would remove another feature.
Status InsertRows(sqlite::Connection& tx, int64_t id, const FeatureRows& rows) {
  const sqlite::Param geom =
      rows.wkb.empty() ? sqlite::Param(nullptr) : sqlite::Param(sqlite::Blob{rows.wkb});
  RETURN_IF_ERROR(tx.Exec(
      "INSERT INTO geometry (geometryid, globalid, geom, styleid, clientid) VALUES(?,?,?,?,?)",
      {id, rows.global_id, geom, rows.style_id, rows.client_id}));
  for (const std::string& key : rows.cache_keys) {
    RETURN_IF_ERROR(
        tx.Exec("INSERT OR REPLACE INTO cachekey (geometryid, cachekey) VALUES(?,?)", {id, key}));
  }
  return tx.Exec("INSERT OR REPLACE INTO attributes (geometryid, attributes) VALUES(?,?)",
                 {id, sqlite::Blob{rows.value_bytes}});
}

Status SaveAndCount(const Context& ctx, Writer& tx, const InsertOrUpdateItem& item, size_t place,
                    const std::optional<Unpushed>& spare, BulkResult& counts) {
  if (spare) {
    ASSIGN_OR_RETURN(const bool unpushed, tx.HasUnpushedChange(item.GlobalId, *spare));
    if (unpushed) {
      counts.spared.push_back(place);
      return {};
    }
  }
  ASSIGN_OR_RETURN(const InsertResult result, tx.InsertOrUpdate(ctx, item));
  ++(result == InsertResult::kSaved ? counts.saved : counts.equal);
  return {};
}

}  // namespace

Status Writer::ReplaceFeature(const FeatureRows& rows) {
  bool begun = false;
  const Status saved = InTransaction("InsertOrUpdateGeometry", [&](Writer& tx) -> Status {
    begun = true;
    // Under the lock, or the feature would be missing from an index that is being made.
    ASSIGN_OR_RETURN(const auto indexes, tx.SharedIndexes());
    tx.pending_->features_changed = true;
    RETURN_IF_ERROR(RemoveOldRows(*tx.connection_, rows.global_id));
    const int64_t id = tx.NextChangeId();
    RETURN_IF_ERROR(Logged(InsertRows(*tx.connection_, id, rows), "Failed executing query: "));
    return internal::txInsertIndexedAttributes(*tx.connection_, id, rows.values, *indexes);
  });
  return begun ? saved : Logged(saved, "Unable to create transaction for new geometry");
}

Result<InsertResult> Writer::insertOrUpdateGeometry(const Context& ctx, std::string_view global_id,
                                                    const pb::PBValues& values,
                                                    const geometry::Geometry* geom,
                                                    std::string_view client_id,
                                                    const model::CollectionPtr& collection) {
  return SaveFeature(ctx, global_id, values, geom, client_id, collection, Origin::kLocal);
}

Result<InsertResult> Writer::SaveFeature(const Context& ctx, std::string_view global_id,
                                         const pb::PBValues& values, const geometry::Geometry* geom,
                                         std::string_view client_id,
                                         const model::CollectionPtr& collection, Origin origin) {
  if (client_id.empty()) return Errorf("clientId not set");
  if (global_id.empty()) return Errorf("globalId not set");
  if (!collection) return Errorf("collection not set");

  ASSIGN_OR_RETURN(const bool equal, IsStored(ctx, *this, *collection, global_id, values, geom));
  if (equal) return InsertResult::kEqual;

  FeatureRows rows{.global_id = global_id, .client_id = client_id, .values = values};
  RETURN_IF_ERROR(Prepare(rows, geom, *collection, origin));
  RETURN_IF_ERROR(ReplaceFeature(rows));
  return InsertResult::kSaved;
}

Result<InsertResult> Writer::InsertOrUpdateGeometry(const Context& ctx, std::string_view global_id,
                                                    const pb::PBValues& values,
                                                    const geometry::Geometry* geom,
                                                    std::string_view client_id) {
  ASSIGN_OR_RETURN(const model::CollectionPtr collection, GetTheCollection());
  return insertOrUpdateGeometry(ctx, global_id, values, geom, client_id, collection);
}

Result<InsertResult> Writer::InsertOrUpdate(const Context& ctx, const InsertOrUpdateItem& item) {
  ASSIGN_OR_RETURN(const model::CollectionPtr collection, GetTheCollection());
  return SaveFeature(ctx, item.GlobalId, item.Values, item.Geometry ? &*item.Geometry : nullptr,
                     item.ClientId, collection, item.Origin);
}

BulkResult Writer::BulkSave(const Context& ctx, std::span<const InsertOrUpdateItem> items,
                            const std::optional<Unpushed>& spare) {
  if (pending_ != nullptr) {
    // A part of the caller's transaction. A savepoint around the items would only make the release
    // of each item's own savepoint slower, the more so the more items came before it.
    BulkResult saved;
    for (size_t i = 0; i < items.size() && saved.status; ++i) {
      saved.status = SaveAndCount(ctx, *this, items[i], i, spare, saved);
    }
    return saved;
  }
  BulkResult on_disk;
  for (size_t begin = 0; begin < items.size() && on_disk.status; begin += kRowsPerTransaction) {
    const auto batch = items.subspan(begin, std::min(items.size() - begin, kRowsPerTransaction));

    BulkResult with_batch = on_disk;
    const Status committed = InTransaction("InsertOrUpdateGeometry", [&](Writer& tx) -> Status {
      for (size_t i = 0; i < batch.size(); ++i) {
        with_batch.status = SaveAndCount(ctx, tx, batch[i], begin + i, spare, with_batch);
        if (!with_batch.status) break;  // Its savepoint has undone it; commit the rows before it.
      }
      return {};
    });
    if (committed) {
      on_disk = with_batch;
    } else {
      // A full disk fails the row and ends the transaction; the row's failure tells the reason.
      on_disk.status = with_batch.status ? committed : with_batch.status;
    }
  }
  return on_disk;
}

}  // namespace ovra::store
