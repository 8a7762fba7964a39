// Everything that can be read from a collection's database.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error/error.h"
#include "base/task/context.h"
#include "base/value/value.h"
#include "model/collection/collection.h"
#include "model/stored/attachment.h"
#include "model/stored/db_feature.h"
#include "org/gridkeys/cache_keys.h"
#include "store/features/types.h"

namespace ovra::sqlite {
class Connection;
}

namespace ovra::store {
namespace internal {
class File;
class Loan;
struct Pending;
}  // namespace internal

using DBGeometries = std::vector<model::DBGeometry>;
using FeaturesByGlobalId = std::map<std::string, model::DBFeature, std::less<>>;

// Fills a feature's values from the bytes of its attributes row, once its geometry row is in; a
// failure ends the read, and the decoder logs it. Reads that take one decode the values as it
// does, and otherwise whole: a caller that keeps only some of them need never make the others.
using ValuesDecoder = std::function<Status(std::string_view attributes, model::DBFeature& feature)>;

// The values that an attributes row holds, decoded whole. A failure is logged.
Result<pb::PBValues> DecodeValues(std::string_view attributes);

// A Reader is a Database, where each call locks for itself, or the view that Snapshot() or
// Transact() hands to a function. Code that takes a `const Reader&` works on any of them.
//
// Lists of ids may have any length. Rows come in no particular order unless one is named, and their
// ClientId is not filled. A `ctx` that ends stops the read; pass `{}` when there is none.
class Reader : public gridkeys::CacheKeySource {
 public:
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Answers `read(view)`, and lets no write come between the reads that it makes through the view.
  // It must not use the Database itself, whose lock is not re-entrant. `name` is for the log.
  template <class Read>
  auto Snapshot(std::string_view name, Read&& read) const {
    std::optional<std::invoke_result_t<Read&, const Reader&>> answer;
    InSnapshot(name, [&](const Reader& view) { answer.emplace(read(view)); });
    return *std::move(answer);
  }

  const std::string& DbPath() const;

  // --- The collection record and key/values (collection_record.cc, key_values.cc)

  // Null while the file has none. It is read once and then held.
  Result<model::CollectionPtr> GetTheCollection() const override;
  // The held record, without touching the file: null until it has been read or written.
  model::CollectionPtr CachedCollection() const;
  // The name in the file; empty when there is none.
  Result<std::string> GetCollectionName() const;

  Result<std::optional<KeyValue>> ValueForKey(std::string_view key) const;

  // --- Geometry rows (geometry_reads.cc)

  Result<DBGeometries> GetGeometries(const Context& ctx, int64_t limit = kNoLimit) const;
  Result<DBGeometries> GetGeometriesByGlobalIds(std::span<const std::string> global_ids) const;
  Result<std::vector<std::string>> GetAllGlobalIds() const;
  Result<int64_t> GetGeometryCount() const;
  Result<std::vector<std::string>> GetAllTableNames() const;

  // An id below kObjectIdModulus is an object id, and finds every row that has it.
  Result<DBGeometries> GetGeometriesByIds(const Context& ctx, std::span<const int64_t> ids) const;
  Result<std::vector<std::string>> GetGlobalIdsForGeometryIds(std::span<const int64_t> ids) const;
  Result<std::vector<std::string>> GetChunkedGlobalIdsForGeometryIds(std::span<const int64_t> ids,
                                                                     size_t chunk_size) const;

  // --- Grid cells (cell_reads.cc)

  // Each geometry once, at its first cell. A cell is kept in memory until the next write.
  Result<DBGeometries> GetGeometriesForCacheKeys(std::span<const std::string> keys) const;
  // What is kept of a cell; null when it is not.
  std::shared_ptr<const DBGeometries> CachedGeometriesForCacheKey(std::string_view key) const;
  void SetCachedGeometriesForCacheKey(std::string key, DBGeometries rows) const;

  // A geometry comes once for each of the keys that it has.
  Result<std::vector<int64_t>> GeometryIdsForCacheKey(std::span<const std::string> keys) const;
  Result<std::vector<std::string>> GetCacheKeys() const override;
  Result<std::vector<CacheKeyRow>> GetCacheKeyRows() const;

  // --- Features (feature_reads.cc). One without an attributes row has empty values.

  Result<std::optional<pb::PBValues>> GetValues(int64_t geometry_id) const;
  // The rows with their values, in the order given. To be sure that a row has not been replaced
  // since it was read, do both in one Snapshot().
  Result<model::DBFeatures> getFeaturesForGeometries(const Context& ctx, DBGeometries rows,
                                                     const ValuesDecoder& decode = {}) const;

  Result<std::optional<model::DBFeature>> GetFeatureForGlobalId(std::string_view global_id) const;
  Result<std::optional<model::DBFeature>> GetFeatureForGlobalId(
      const Context& ctx, std::string_view global_id, const ValuesDecoder& decode = {}) const;
  Result<FeaturesByGlobalId> GetFeaturesForGlobalIds(const Context& ctx,
                                                     std::span<const std::string> global_ids,
                                                     const ValuesDecoder& decode = {}) const;
  // Newest first.
  Result<model::DBFeatures> GetLatestFeatures(const Context& ctx, int64_t limit = kNoLimit) const;

  // --- Changes (changes.cc)

  // The last change id that was handed out. It takes no lock.
  int64_t GetHighestGeometryID() const;

  // The rows above `delimiter`, oldest first. Where `exclude_client_id` is not empty, that client's
  // rows are left out, and so are those without a client.
  Result<model::DBFeatures> GetFeaturesForGeometryIdDelimiter(int64_t delimiter,
                                                              std::string_view exclude_client_id,
                                                              int64_t limit = kNoLimit) const;
  // The same for delete records, up to and including the stamp `until`.
  Result<DeletedGlobalIds> GetDeletedGlobalIds(int64_t since, std::string_view exclude_client_id,
                                               std::optional<int64_t> until = std::nullopt) const;

  // Whether there is such a row or delete record: at all, or for one feature.
  Result<bool> HasUnpushedChanges(const Unpushed& unpushed) const;
  Result<bool> HasUnpushedChange(std::string_view global_id, const Unpushed& unpushed) const;
  // The ids of such rows, ascending.
  Result<std::vector<int64_t>> GetUnpushedGeometryIds(const Unpushed& unpushed) const;

  // --- Indexes (indexes.cc)

  Result<std::vector<Index>> GetIndexes() const;
  Result<bool> AttributeIndexExists(const pb::PBField& field, IndexKind kind) const;
  Result<bool> AttributeIndexExistsForName(std::string_view field_name, IndexKind kind) const;
  // The number of rows in the field's plain index.
  Result<int64_t> GetAttributeIndexCount(const pb::PBField& field) const;

  // --- Lookups by indexed value (index_lookups.cc)
  //
  // Null finds nothing. In a plain index a list of texts finds what equals one of them, and
  // anything else what equals it: a "%" or a "_" is no wildcard. In a full-text index all words
  // are required, the last as a beginning. A missing index of that kind is the engine's error.

  Result<std::vector<int64_t>> GetGeometryIdsByIndexedAttributeValue(
      const Context& ctx, int32_t field_id, const Value& value, IndexKind kind = IndexKind::kPlain,
      int64_t limit = kNoLimit) const;
  Result<DBGeometries> GetGeometriesByIndexedAttributeValue(const Context& ctx, int32_t field_id,
                                                            const Value& value,
                                                            IndexKind kind = IndexKind::kPlain,
                                                            int64_t limit = kNoLimit) const;
  Result<std::vector<std::string>> GetGlobalIdsByIndexAttributeValue(
      std::string_view field_name, const Value& value, IndexKind kind = IndexKind::kPlain,
      int64_t limit = kNoLimit) const;

  // For these two, a field without an index of that kind is a warning and finds nothing. The
  // second needs no index to find a feature by its global-id field.
  Result<DBGeometries> GetGeometriesByIndexedAttribute(const Context& ctx,
                                                       std::string_view field_name,
                                                       const Value& value,
                                                       IndexKind kind = IndexKind::kPlain,
                                                       int64_t limit = kNoLimit) const;
  Result<model::DBFeatures> GetFeaturesByIndexedAttribute(const Context& ctx,
                                                          std::string_view field_name,
                                                          const Value& value,
                                                          IndexKind kind = IndexKind::kPlain,
                                                          int64_t limit = kNoLimit,
                                                          const ValuesDecoder& decode = {}) const;

  // Equality alone: "%" is no wildcard here. The empty text finds nothing.
  Result<std::vector<int64_t>> GetGeometryIdsByIndexAttributeValues(int32_t field_id,
                                                                    std::string_view text) const;
  // From `min` up, the largest value first.
  Result<std::vector<int64_t>> GetGeometryIdsByIndexedAttributeMin(int32_t field_id, double min,
                                                                   int64_t limit = kNoLimit) const;

  // --- Attachments (attachments.cc), oldest first. An empty `filename` means all of the feature's.

  Result<model::Attachments> AttachmentsForGlobalID(
      std::string_view global_id, std::string_view filename = {},
      IncludeDeleted deleted = IncludeDeleted::kNo) const;
  // Without their data.
  Result<model::Attachments> SlimAttachmentsForGlobalID(
      std::string_view global_id, std::string_view filename = {},
      IncludeDeleted deleted = IncludeDeleted::kNo) const;
  // Whether a live file of any feature was saved here after the stamps that the storage gave it,
  // or was never stamped by it: the storage dates an object it stores with one time for both, and
  // a sync copies them onto the row, while a local save dates the row's modification later.
  Result<bool> HasUnsentAttachments() const;

 private:
  friend class Database;
  friend class Writer;
  friend class internal::Loan;

  explicit Reader(internal::File& file, sqlite::Connection* connection = nullptr,
                  internal::Pending* pending = nullptr)
      : file_(file), connection_(connection), pending_(pending) {}

  void InSnapshot(std::string_view name, const std::function<void(const Reader&)>& read) const;
  // What is held of the key; none when it has to be read. (key_values.cc)
  std::optional<std::optional<KeyValue>> HeldValue(std::string_view key) const;
  void HoldValue(std::string_view key, std::optional<KeyValue> value) const;
  Result<std::shared_ptr<const std::vector<Index>>> SharedIndexes() const;

  internal::File& file_;
  sqlite::Connection* const connection_;  // Set in a snapshot or transaction, which holds the lock.
  internal::Pending* const pending_;      // Set in a transaction.
};

}  // namespace ovra::store
