// Saving features, one at a time and in bulk.
#include <algorithm>
#include <unordered_map>

#include "base/text/strings.h"
#include "geo/geometry/wkb.h"
#include "model/collection/value_texts.h"
#include "model/messages/values.h"
#include "model/presentation/styles.h"
#include "schema/wire/wire.h"
#include "store/features/file.h"
#include "store/features/index_rows.h"
#include "store/features/outline_keys.h"
#include "store/features/rows.h"
#include "store/features/unpushed.h"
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
// New features written together, under one savepoint: enough that the pages they share are copied
// aside once for many, and few enough to keep the copies small.
constexpr size_t kNewPerSavepoint = 100;

Result<bool> IsStored(const Context& ctx, const Reader& db, const model::Collection& collection,
                      std::string_view global_id, const pb::PBValues& values,
                      const geometry::Geometry* geom) {
  const internal::Loan loan(db, "GetFeatureForGlobalId");
  // A row that cannot be read equals nothing, and the save replaces it. To refuse would fail every
  // save of the feature, and every sync that brings the server's copy, with the rows after it.
  bool unreadable = false;
  const ValuesDecoder decode = [&](std::string_view bytes, model::DBFeature& feature) -> Status {
    Result<pb::PBValues> decoded = DecodeValues(bytes);
    unreadable = !decoded;
    if (decoded) feature.Values = *std::move(decoded);
    return {};
  };
  ASSIGN_OR_RETURN(const auto stored, loan.view().GetFeatureForGlobalId(ctx, global_id, decode));
  if (!stored) return false;
  const model::DBGeometry& row = stored->Geometry;
  if (unreadable || (row.Geometry() == nullptr && !row.GeomBytes.empty())) {
    log::Warnf("Replacing the unreadable row of %v", global_id);
    return false;
  }
  if (!geometry::Equals(row.Geometry(), geom) ||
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

// Runs `insert` with "VALUES (?,..),(?,..)" for `count` rows of `width` parameters, which
// `add(row, params)` appends, many rows to a statement: each statement costs the engine a journal
// of its own. They come in a few sizes, so that each is prepared once and kept.
template <class Add>
Status InsertMany(sqlite::Connection& tx, std::string_view insert, size_t width, size_t count,
                  const Add& add) {
  constexpr size_t kRowsPerStatement[] = {64, 16, 4, 1};
  const std::string row = text::Concat({"(", text::Repeat("?,", width - 1), "?)"});
  for (size_t done = 0; done < count;) {
    const size_t rows =
        *std::ranges::find_if(kRowsPerStatement, [&](size_t size) { return size <= count - done; });
    sqlite::Params params;
    params.reserve(rows * width);
    for (size_t i = done; i < done + rows; ++i) add(i, params);
    RETURN_IF_ERROR(tx.Exec(
        text::Concat({insert, " VALUES ", text::Repeat(row + ",", rows - 1), row}), params));
    done += rows;
  }
  return {};
}

// The ids are new. Were one not, failing is right: to replace would remove another feature.
Status InsertRows(sqlite::Connection& tx, std::span<const FeatureRows> features,
                  std::span<const int64_t> ids) {
  RETURN_IF_ERROR(InsertMany(
      tx, "INSERT INTO geometry (geometryid, globalid, geom, styleid, clientid)", 5,
      features.size(), [&](size_t i, sqlite::Params& params) {
        const FeatureRows& rows = features[i];
        const sqlite::Param geom =
            rows.wkb.empty() ? sqlite::Param(nullptr) : sqlite::Param(sqlite::Blob{rows.wkb});
        params.insert(params.end(), {ids[i], rows.global_id, geom, rows.style_id, rows.client_id});
      }));
  std::vector<std::pair<int64_t, std::string_view>> keys;
  for (size_t i = 0; i < features.size(); ++i) {
    for (const std::string& key : features[i].cache_keys) keys.emplace_back(ids[i], key);
  }
  RETURN_IF_ERROR(InsertMany(tx, "INSERT OR REPLACE INTO cachekey (geometryid, cachekey)", 2,
                             keys.size(), [&](size_t i, sqlite::Params& params) {
                               params.insert(params.end(), {keys[i].first, keys[i].second});
                             }));
  return InsertMany(tx, "INSERT OR REPLACE INTO attributes (geometryid, attributes)", 2,
                    features.size(), [&](size_t i, sqlite::Params& params) {
                      params.insert(params.end(), {ids[i], sqlite::Blob{features[i].value_bytes}});
                    });
}

Status CheckSavable(std::string_view global_id, std::string_view client_id,
                    const model::CollectionPtr& collection) {
  if (client_id.empty()) return Errorf("clientId not set");
  if (global_id.empty()) return Errorf("globalId not set");
  if (!collection) return Errorf("collection not set");
  return {};
}

// What the file holds of the features that a batch of items saves, read in the batch's transaction
// before the first of them is saved: a few queries for the batch in place of several for each item.
// It speaks only for the first item of each feature, as a later one finds what the first wrote.
class Known {
 public:
  struct Feature {
    bool stored = false;    // It has a row or a delete record.
    bool unpushed = false;  // It has a change that the batch's `spare` picks out.
  };

  static Result<Known> Read(const Reader& tx, std::span<const InsertOrUpdateItem> items,
                            const std::optional<Unpushed>& spare);

  // Null for an item whose feature came before it in the batch.
  const Feature* For(size_t item) const { return firsts_[item]; }

 private:
  // Marks the features among `found` as `mark` says, and answers their ids.
  std::vector<std::string_view> Mark(const std::vector<std::string>& found, bool Feature::* mark);

  std::unordered_map<std::string_view, Feature> features_;
  std::vector<const Feature*> firsts_;
};

Result<Known> Known::Read(const Reader& tx, std::span<const InsertOrUpdateItem> items,
                          const std::optional<Unpushed>& spare) {
  Known known;
  known.firsts_.reserve(items.size());
  std::vector<std::string_view> ids;
  for (const InsertOrUpdateItem& item : items) {
    const auto [place, first] = known.features_.try_emplace(item.GlobalId);
    known.firsts_.push_back(first ? &place->second : nullptr);
    if (first) ids.push_back(place->first);
  }
  const internal::Loan loan(tx, "GetFeatureForGlobalId");
  std::vector<std::string_view> stored;
  for (const std::string_view sql : {"SELECT globalid FROM geometry WHERE globalid IN (?*)",
                                     "SELECT globalid FROM deleted WHERE globalid IN (?*)"}) {
    ASSIGN_OR_RETURN(const auto found, internal::SelectTextsIn(*loan, sql, ids));
    const std::vector<std::string_view> marked = known.Mark(found, &Feature::stored);
    stored.insert(stored.end(), marked.begin(), marked.end());
  }
  // Only what is stored can have a change to push.
  if (spare && !stored.empty()) {
    ASSIGN_OR_RETURN(const auto unpushed, internal::UnpushedAmong(*loan, stored, *spare));
    known.Mark(unpushed, &Feature::unpushed);
  }
  return known;
}

std::vector<std::string_view> Known::Mark(const std::vector<std::string>& found,
                                          bool Feature::* mark) {
  std::vector<std::string_view> ids;
  for (const std::string& id : found) {
    const auto place = features_.find(std::string_view(id));
    if (place == features_.end()) continue;
    place->second.*mark = true;
    ids.push_back(place->first);
  }
  return ids;
}

}  // namespace

Status Writer::ReplaceFeature(const FeatureRows& rows) {
  bool begun = false;
  const Status saved = InTransaction("InsertOrUpdateGeometry", [&](Writer& tx) -> Status {
    begun = true;
    RETURN_IF_ERROR(RemoveOldRows(*tx.connection_, rows.global_id));
    return tx.InsertNewFeatures(std::span(&rows, 1));
  });
  return begun ? saved : Logged(saved, "Unable to create transaction for new geometry");
}

Status Writer::InsertNewFeatures(std::span<const FeatureRows> features) {
  // Under the lock, or the features would be missing from an index that is being made.
  ASSIGN_OR_RETURN(const auto indexes, SharedIndexes());
  pending_->features_changed = true;
  std::vector<int64_t> ids;
  ids.reserve(features.size());
  for (size_t i = 0; i < features.size(); ++i) ids.push_back(NextChangeId());
  RETURN_IF_ERROR(Logged(InsertRows(*connection_, features, ids), "Failed executing query: "));
  for (size_t i = 0; i < features.size(); ++i) {
    RETURN_IF_ERROR(
        internal::txInsertIndexedAttributes(*connection_, ids[i], features[i].values, *indexes));
  }
  return {};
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
  RETURN_IF_ERROR(CheckSavable(global_id, client_id, collection));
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
  // Saves new features [begin, end), whose rows are written together: their statements and
  // savepoint would otherwise cost each of them the same work again. When the writing fails, each
  // is written again in a savepoint of its own, up to the one that fails, and the first failure
  // tells the reason. One that cannot be saved ends them, as it would one at a time.
  const auto save_new = [&](Writer& tx, size_t begin, size_t end, BulkResult& counts) -> Status {
    ASSIGN_OR_RETURN(const model::CollectionPtr collection, tx.GetTheCollection());
    std::vector<FeatureRows> features;
    features.reserve(end - begin);
    Status refused;
    for (size_t place = begin; place < end && refused; ++place) {
      const InsertOrUpdateItem& item = items[place];
      // An ended context stops the batch here, as it stops a save that compares.
      refused = ctx.Err();
      if (refused) refused = CheckSavable(item.GlobalId, item.ClientId, collection);
      if (!refused) break;
      FeatureRows& rows = features.emplace_back(FeatureRows{
          .global_id = item.GlobalId, .client_id = item.ClientId, .values = item.Values});
      refused = Prepare(rows, item.Geometry ? &*item.Geometry : nullptr, *collection, item.Origin);
      if (!refused) features.pop_back();
    }
    if (features.empty()) return refused;
    const Status together =
        tx.InSavepoint([&](Writer& run) { return run.InsertNewFeatures(features); });
    if (together) {
      counts.saved += features.size();
      return refused;
    }
    for (const FeatureRows& rows : features) {
      if (!tx.InSavepoint(
              [&](Writer& one) { return one.InsertNewFeatures(std::span(&rows, 1)); })) {
        return together;
      }
      ++counts.saved;
    }
    return refused;
  };
  // Saves items [begin, end) through `tx`, and stops at the first that fails, which has been
  // undone.
  const auto save_batch = [&](Writer& tx, size_t begin, size_t end, BulkResult& counts) -> Status {
    ASSIGN_OR_RETURN(const Known known, Known::Read(tx, items.subspan(begin, end - begin), spare));
    const auto is_new = [&](size_t place) {
      const Known::Feature* feature = known.For(place - begin);
      return feature && !feature->stored;
    };
    for (size_t place = begin; place < end;) {
      if (is_new(place)) {
        size_t run_end = place + 1;
        while (run_end < end && run_end - place < kNewPerSavepoint && is_new(run_end)) ++run_end;
        RETURN_IF_ERROR(save_new(tx, place, run_end, counts));
        place = run_end;
        continue;
      }
      const InsertOrUpdateItem& item = items[place];
      // A feature that is stored, or came before in the batch, may have a change to keep.
      if (spare) {
        const Known::Feature* feature = known.For(place - begin);
        bool unpushed = feature && feature->unpushed;
        if (!feature) {
          ASSIGN_OR_RETURN(unpushed, tx.HasUnpushedChange(item.GlobalId, *spare));
        }
        if (unpushed) {
          counts.spared.push_back(place++);
          continue;
        }
      }
      ASSIGN_OR_RETURN(const InsertResult result, tx.InsertOrUpdate(ctx, item));
      ++(result == InsertResult::kSaved ? counts.saved : counts.equal);
      ++place;
    }
    return {};
  };

  if (pending_ != nullptr) {
    // A part of the caller's transaction. A savepoint around the items would only make the release
    // of each item's own savepoint slower, the more so the more items came before it.
    BulkResult saved;
    saved.status = save_batch(*this, 0, items.size(), saved);
    return saved;
  }
  BulkResult on_disk;
  for (size_t begin = 0; begin < items.size() && on_disk.status; begin += kRowsPerTransaction) {
    const size_t end = std::min(items.size(), begin + kRowsPerTransaction);
    BulkResult with_batch = on_disk;
    const Status committed = InTransaction("InsertOrUpdateGeometry", [&](Writer& tx) -> Status {
      // On a failure, the rows before it are committed.
      with_batch.status = save_batch(tx, begin, end, with_batch);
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
