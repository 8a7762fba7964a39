// Reads of geometry rows and global ids.
#include <algorithm>
#include <iterator>

#include "base/text/lists.h"
#include "store/features/file.h"
#include "store/features/reader.h"
#include "store/features/rows.h"
#include "store/features/schema.h"

namespace ovra::store {
namespace {

using internal::Loan;

// A long list gives up the lock between chunks, so that it does not hold writes back.
constexpr size_t kIdsPerLock = 500;

// The ids with each object id replaced by the geometry ids that it stands for.
Result<std::vector<int64_t>> ResolveObjectIds(sqlite::Connection& connection,
                                              std::span<const int64_t> ids) {
  // The query below spells the modulus out as a number, so a change of the constant must stop the
  // build until the text is changed too.
  static_assert(kObjectIdModulus == 1'000'000'000);
  std::vector<int64_t> object_ids;
  std::vector<int64_t> exact;
  // Ids below the modulus are taken for object ids: 7 goes to the first list, 3000000007 to the
  // second.
  for (const int64_t id : ids) (id < kObjectIdModulus ? object_ids : exact).push_back(id);
  // One object id can bring several rows: 7 matches both 1000000007 and 2000000007. A geometry id
  // that is itself below the modulus is its own remainder, so it is found here too.
  ASSIGN_OR_RETURN(
      const auto matches,
      internal::SelectIntsIn(
          connection, "SELECT geometryid FROM geometry WHERE geometryid % 1000000000 IN (?*)",
          object_ids));
  // The full ids are passed on without a check that they exist; the caller's query leaves out
  // those without a row. An id given both in full and as its object id appears twice.
  exact.insert(exact.end(), matches.begin(), matches.end());
  return exact;
}

}  // namespace

// A limit of 0 or less reads all rows.
Result<DBGeometries> Reader::GetGeometries(const Context& ctx, int64_t limit) const {
  const Loan loan(*this, "GetGeometries");
  return internal::SelectGeometries(ctx, *loan, "LIMIT ?", {internal::SqlLimit(limit)});
}

// The rows are not put in the order of the ids asked, and an id without a row is left out, so
// match them by GlobalId and not by position.
Result<DBGeometries> Reader::GetGeometriesByGlobalIds(
    std::span<const std::string> global_ids) const {
  const Loan loan(*this, "GetPbGeometriesByGlobalIds");
  return internal::SelectGeometriesIn({}, *loan, "WHERE globalid IN (?*)", global_ids);
}

Result<std::vector<std::string>> Reader::GetAllGlobalIds() const {
  // The temporary Loan lives until the end of the full expression, so the lock is held until the
  // query has finished.
  return Loan(*this, "GetAllGlobalIds")->QueryTexts("SELECT globalid FROM geometry");
}

Result<int64_t> Reader::GetGeometryCount() const {
  const Loan loan(*this, "GetGeometryCount");
  ASSIGN_OR_RETURN(const auto count, loan->QueryInt("SELECT count(*) FROM geometry"));
  return count.value_or(0);
}

Result<std::vector<std::string>> Reader::GetAllTableNames() const {
  return internal::TableNames(*Loan(*this, "GetAllTableNames"));
}

// Outside a transaction this is no snapshot: for 1200 ids the lock is taken three times, for 500,
// 500 and 200, and a write may come between. On a view, as in DeleteFeatures, no lock is taken or
// given up, and all chunks see the same state. A feature asked for in two chunks is answered
// twice.
Result<DBGeometries> Reader::GetGeometriesByIds(const Context& ctx,
                                                std::span<const int64_t> ids) const {
  DBGeometries all;
  for (const auto& chunk : text::Batch(std::vector(ids.begin(), ids.end()), kIdsPerLock)) {
    RETURN_IF_ERROR(ctx.Err());
    const Loan loan(*this, "GetPbGeometriesByIds");
    // Resolving and reading share one loan, so a resolved id cannot lose its row before it is
    // read.
    ASSIGN_OR_RETURN(const auto exact, ResolveObjectIds(*loan, chunk));
    ASSIGN_OR_RETURN(auto rows,
                     internal::SelectGeometriesIn(ctx, *loan, "WHERE geometryid IN (?*)", exact));
    std::ranges::move(rows, std::back_inserter(all));
  }
  return all;
}

// Holds one lock for the whole list, however long; GetChunkedGlobalIdsForGeometryIds is the way to
// let writes in between. An object id shared by several features brings the global ids of them
// all.
Result<std::vector<std::string>> Reader::GetGlobalIdsForGeometryIds(
    std::span<const int64_t> ids) const {
  if (ids.empty()) return {};
  const Loan loan(*this, "GetGlobalIdsForGeometryIds");
  ASSIGN_OR_RETURN(const auto exact, ResolveObjectIds(*loan, ids));
  return internal::SelectTextsIn(*loan, "SELECT globalid FROM geometry WHERE geometryid IN (?*)",
                                 exact);
}

Result<std::vector<std::string>> Reader::GetChunkedGlobalIdsForGeometryIds(
    std::span<const int64_t> ids, size_t chunk_size) const {
  std::vector<std::string> all;
  for (const auto& chunk : text::Batch(std::vector(ids.begin(), ids.end()), chunk_size)) {
    // Each call takes and releases its own loan, and none is held here. An error in one chunk
    // discards the ids gathered so far.
    ASSIGN_OR_RETURN(auto global_ids, GetGlobalIdsForGeometryIds(chunk));
    std::ranges::move(global_ids, std::back_inserter(all));
  }
  return all;
}

}  // namespace ovra::store
