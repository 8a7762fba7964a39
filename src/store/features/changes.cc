// What has changed since a change id, which is what sync pushes.
#include <algorithm>
#include <limits>

#include "base/text/strings.h"
#include "store/features/file.h"
#include "store/features/rows.h"
#include "store/features/unpushed.h"
#include "store/features/writer.h"

namespace ovra::store {
namespace {

using internal::kUnpushedDelete;
using internal::kUnpushedRow;
using internal::Loan;
using internal::UnpushedParams;

// Whether a row or a delete record is unpushed and also meets `narrowing`.
Result<bool> AnyUnpushed(sqlite::Connection& connection, std::string_view narrowing,
                         const sqlite::Params& params) {
  // The delete records are queried only when no row matches. Both statements get the same
  // `params`, so `narrowing` has to start with " AND" and use a column that both tables have, as
  // `globalid` is.
  for (const std::string& sql :
       {text::Concat({"SELECT 1 FROM geometry WHERE ", kUnpushedRow, narrowing}),
        text::Concat({"SELECT 1 FROM deleted WHERE ", kUnpushedDelete, narrowing})}) {
    // What counts is whether a row came back, not its value.
    ASSIGN_OR_RETURN(const auto found, connection.QueryInt(sql, params));
    if (found) return true;
  }
  return false;
}

}  // namespace

// Rows come first and delete records after them, not in the order of `ids`. Nothing here removes
// duplicates, so an id that matches in both tables is listed twice.
Result<std::vector<std::string>> internal::UnpushedAmong(sqlite::Connection& connection,
                                                         const sqlite::IdList& ids,
                                                         const Unpushed& unpushed) {
  std::vector<std::string> found;
  for (const std::string& sql : {text::Concat({"SELECT globalid FROM geometry WHERE ", kUnpushedRow,
                                               " AND globalid IN (?*)"}),
                                 text::Concat({"SELECT globalid FROM deleted WHERE ",
                                               kUnpushedDelete, " AND globalid IN (?*)"})}) {
    RETURN_IF_ERROR(
        connection.QueryIn(sql, ids, UnpushedParams(unpushed.delimiter, unpushed.server_client_id),
                           [&](const sqlite::Row& row) { found.push_back(row.Text(0)); }));
  }
  return found;
}

// This asks the clock, not the table, so it covers delete stamps too, and after RaiseChangeClock
// it can be larger than any id in the file.
int64_t Reader::GetHighestGeometryID() const { return file_.change_clock.Last(); }

// Two calls within one millisecond still get different ids: with the last id at 1000 and the time
// at 1000, the next is 1001.
int64_t Writer::NextChangeId() { return file_.change_clock.Next(); }

// An id at or below the clock's last one changes nothing, so this can't make ids go back.
void Writer::RaiseChangeClock(int64_t id) { file_.change_clock.RaiseTo(id); }

// Ordering by id before the limit matters: what is cut off has higher ids than everything
// returned, so the last id returned can serve as the next delimiter without skipping a row.
Result<model::DBFeatures> Reader::GetFeaturesForGeometryIdDelimiter(
    int64_t delimiter, std::string_view exclude_client_id, int64_t limit) const {
  const Loan loan(*this, "GetFeaturesForGeometryIdDelimiter");
  return internal::SelectFeatures(
      {}, *loan, text::Concat({"WHERE ", kUnpushedRow, " ORDER BY geometryid LIMIT ?"}),
      UnpushedParams(delimiter, exclude_client_id, {internal::SqlLimit(limit)}));
}

// `until` is inclusive. When it is absent the largest int64 takes its place, so one statement
// serves both cases.
Result<DeletedGlobalIds> Reader::GetDeletedGlobalIds(int64_t since,
                                                     std::string_view exclude_client_id,
                                                     std::optional<int64_t> until) const {
  const Loan loan(*this, "GetDeletedGlobalIds");
  DeletedGlobalIds deleted;
  RETURN_IF_ERROR(loan->Query(text::Concat({"SELECT globalid, stamp FROM deleted WHERE ",
                                            kUnpushedDelete, " AND stamp <= ?"}),
                              UnpushedParams(since, exclude_client_id,
                                             {until.value_or(std::numeric_limits<int64_t>::max())}),
                              [&](const sqlite::Row& row) {
                                deleted.global_ids.push_back(row.Text(0));
                                // The query sets no order, so the highest stamp is gathered over
                                // all the rows and not taken from the last.
                                deleted.max_stamp = std::max(deleted.max_stamp, row.Int(1));
                              }));
  return deleted;
}

Result<bool> Reader::HasUnpushedChanges(const Unpushed& unpushed) const {
  const Loan loan(*this, "HasUnpushedChanges");
  return AnyUnpushed(*loan, "", UnpushedParams(unpushed.delimiter, unpushed.server_client_id));
}

// The global id is handed over as the extra parameter because its placeholder comes after those of
// the unpushed condition.
Result<bool> Reader::HasUnpushedChange(std::string_view global_id, const Unpushed& unpushed) const {
  const Loan loan(*this, "HasUnpushedChange");
  return AnyUnpushed(*loan, " AND globalid = ?",
                     UnpushedParams(unpushed.delimiter, unpushed.server_client_id, {global_id}));
}

// Covers saved rows only; unpushed deletes come from GetDeletedGlobalIds.
Result<std::vector<int64_t>> Reader::GetUnpushedGeometryIds(const Unpushed& unpushed) const {
  const Loan loan(*this, "GetUnpushedGeometryIds");
  return loan->QueryInts(text::Concat({"SELECT geometryid FROM geometry WHERE ", kUnpushedRow,
                                       " ORDER BY geometryid"}),
                         UnpushedParams(unpushed.delimiter, unpushed.server_client_id));
}

}  // namespace ovra::store
