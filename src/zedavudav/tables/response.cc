#include "zedavudav/tables/response.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "base/task/for_each.h"
#include "zedavudav/tables/cells.h"
#include "zedavudav/tables/chunk_reserve.h"
#include "zedavudav/tables/job_row_builder.h"
#include "zedavudav/tables/plant_rows.h"

namespace ovra::tables {
namespace {

constexpr int kRowsField = svc::TableResponse::kRowsFieldNumber;

// A row of the jobs table before it is made: one for each measure of each job.
struct PendingRow {
  const featureWithChildren* job;
  const colFeatures* measure;
};

Status Cancelled(const Context& ctx, std::string_view when) {
  if (ctx.Done()) log::Debugf("table response cancelled %v", when);
  return ctx.Err();
}

// The rows in their order before the sort.
Result<std::vector<PendingRow>> PendingRows(const Context& ctx, const allFeatures& jobs) {
  std::vector<PendingRow> pending;
  for (const featureWithChildren& job : jobs.features) {
    RETURN_IF_ERROR(Cancelled(ctx, "while building SilviCultureJobs rows"));
    for (const auto& [name, measure] : job.children) {
      RETURN_IF_ERROR(Cancelled(ctx, "while building SilviCultureJobs child rows"));
      if (IsMeasureCollection(name)) pending.push_back({&job, &measure});
    }
  }
  return pending;
}

size_t TaskCount(size_t rows) { return (rows + kTableRowsPerTask - 1) / kTableRowsPerTask; }

// Calls `fill(task, rows)` for each task's share of the rows, several at once. A share is
// kTableRowsPerTask rows from task * kTableRowsPerTask on, or what is left.
using FillTask = std::function<Status(size_t task, std::span<const PendingRow> rows)>;
Status FillInTasks(const Context& ctx, std::span<const PendingRow> rows, const FillTask& fill) {
  const auto run = [&](const Context&, size_t task) -> Status {
    const auto rest = rows.subspan(task * kTableRowsPerTask);
    return fill(task, rest.first(std::min(rest.size(), kTableRowsPerTask)));
  };
  const Status filled = task::ForEachIndex(ctx, TaskCount(rows.size()), run);
  if (filled) return {};
  // Each task adds its own failure; the context's error is the one to answer.
  Status reason = ctx.Err();
  if (reason) return filled;
  log::Debugf("table response cancelled while creating SilviCultureJobs row: %v", reason.error());
  return reason;
}

void filterButtons(svc::TableResponse& response) {
  using ColumnAndValue = std::pair<const char*, const char*>;
  const auto add = [&](const char* title, std::initializer_list<ColumnAndValue> values) {
    svc::FilterButton& button = *response.add_filterbuttons();
    button.set_title(title);
    for (const auto& [column, pretty] : values) {
      svc::FilterValue& value = *button.add_filtervalues();
      value.set_tablecellindex(IndexForField(response, column));
      value.set_prettyvalue(pretty);
    }
  };
  add("Til fakturering",
      {{"Status ordre", "Arbeidsinstruks sendt"}, {"Status arbeid", "Completed"}});
  add("Ikke arkiverte", {{"Status ordre", "!Arkivert"}});
  add("Kansellerte", {{"Status ordre", "Kansellert"}});
}

// The rows in the order of the sort: the cell of its column is made for each row first, several
// tasks at once, so that the rows can then be encoded in the order that the host gets them.
Result<std::vector<PendingRow>> Sorted(const Context& ctx, const JobRowBuilder& builder,
                                       std::vector<PendingRow> rows,
                                       std::optional<int64_t> column) {
  if (!column) return rows;
  std::vector<double> keys(rows.size());
  const auto key = [&](size_t task, std::span<const PendingRow> share) -> Status {
    svc::TableRow cell;
    for (size_t i = 0; i < share.size(); ++i) {
      RETURN_IF_ERROR(ctx.Err());
      keys[task * kTableRowsPerTask + i] =
          builder.SortKeyOf(*share[i].job, *share[i].measure, *column, cell);
    }
    return {};
  };
  RETURN_IF_ERROR(FillInTasks(ctx, rows, key));
  std::vector<PendingRow> sorted;
  sorted.reserve(rows.size());
  for (const size_t row : SortOrder(keys)) sorted.push_back(rows[row]);
  return sorted;
}

// The rows of each task go into a chunk of their own, through one row message that is cleared for
// each, so that a table of thousands of rows costs a few allocations a task rather than dozens a
// row, and no row message outlives its encoding. The rows come in their order, and so the chunks
// hold consecutive parts of the table, each of which is let go of once it is written.
class RowEncoder {
 public:
  explicit RowEncoder(size_t rows) : chunks_(TaskCount(rows)) {}

  Status Fill(const Context& ctx, const JobRowBuilder& builder, size_t task,
              std::span<const PendingRow> rows) {
    std::string& chunk = chunks_[task];
    svc::TableRow row;
    for (size_t i = 0; i < rows.size(); ++i) {
      row.Clear();
      RETURN_IF_ERROR(builder.createTableRowGeom(ctx, *rows[i].job, *rows[i].measure, row));
      RETURN_IF_ERROR(wire::AppendField(kRowsField, row, chunk));
      if (i + 1 == kRowsToEstimateAChunk) {
        chunk.reserve(ChunkBytesToReserve(chunk.size(), rows.size()));
      }
    }
    return {};
  }

  wire::Pieces TakePieces() && {
    wire::Pieces pieces;
    for (std::string& chunk : chunks_) pieces.Append(std::move(chunk));
    return pieces;
  }

 private:
  // A chunk that grew by doubling would leave the smaller buffers behind it freed but resident in
  // the arena of its thread while the table is written, some megabytes in all. The first rows of a
  // task tell how large its chunk will be, and it grows once more only when that was too little.
  std::vector<std::string> chunks_;
};

}  // namespace

Result<svc::TableResponse> toTableResponseSilviCultureJobsContext(
    const Context& ctx, const appstate::Snapshot& app,
    contractornames::contractorNameCache& contractors, const allFeatures& jobs,
    const LateNamesHook& on_late_names) {
  const JobRowBuilder builder(ctx, app, contractors, jobs, on_late_names);
  ASSIGN_OR_RETURN(const std::vector<PendingRow> pending, PendingRows(ctx, jobs));
  svc::TableResponse response;
  response.mutable_rows()->Reserve(static_cast<int>(pending.size()));
  for (size_t i = 0; i < pending.size(); ++i) response.add_rows();
  const auto fill = [&](size_t task, std::span<const PendingRow> rows) -> Status {
    for (size_t i = 0; i < rows.size(); ++i) {
      svc::TableRow& row = *response.mutable_rows(static_cast<int>(task * kTableRowsPerTask + i));
      RETURN_IF_ERROR(builder.createTableRowGeom(ctx, *rows[i].job, *rows[i].measure, row));
    }
    return {};
  };
  RETURN_IF_ERROR(FillInTasks(ctx, pending, fill));
  RETURN_IF_ERROR(Cancelled(ctx, "before sorting SilviCultureJobs rows"));
  AddHeadersAndSort(jobs.config, response);
  filterButtons(response);
  return response;
}

Result<EncodedTable> toEncodedTableSilviCultureJobsContext(
    const Context& ctx, const appstate::Snapshot& app,
    contractornames::contractorNameCache& contractors, const allFeatures& jobs,
    const LateNamesHook& on_late_names) {
  const JobRowBuilder builder(ctx, app, contractors, jobs, on_late_names);
  ASSIGN_OR_RETURN(std::vector<PendingRow> unsorted, PendingRows(ctx, jobs));
  ASSIGN_OR_RETURN(const std::vector<PendingRow> pending,
                   Sorted(ctx, builder, std::move(unsorted), SortColumn(jobs.config)));
  RowEncoder rows(pending.size());
  const auto fill = [&](size_t task, std::span<const PendingRow> share) {
    return rows.Fill(ctx, builder, task, share);
  };
  RETURN_IF_ERROR(FillInTasks(ctx, pending, fill));
  RETURN_IF_ERROR(Cancelled(ctx, "before sorting SilviCultureJobs rows"));
  EncodedTable table;
  AddHeaders(jobs.config, table.frame);
  filterButtons(table.frame);
  table.rows = std::move(rows).TakePieces();
  return table;
}

Result<svc::TableResponse> toTableResponseContext(const Context& ctx, const appstate::Snapshot& app,
                                                  contractornames::contractorNameCache& contractors,
                                                  const allFeatures& table,
                                                  svc::DetailsPageType page,
                                                  const LateNamesHook& on_late_names) {
  switch (page) {
    case svc::SilviCultureJobs:
      return toTableResponseSilviCultureJobsContext(ctx, app, contractors, table, on_late_names);
    case svc::SilviCulturePlantStorages:
      return toTableResponsePlantStorageContext(ctx, app, table);
    default:
      return toTableResponsePlantDeltasContext(ctx, app, table);
  }
}

Result<EncodedTable> toEncodedTableContext(const Context& ctx, const appstate::Snapshot& app,
                                           contractornames::contractorNameCache& contractors,
                                           const allFeatures& table, svc::DetailsPageType page,
                                           const LateNamesHook& on_late_names) {
  if (page == svc::SilviCultureJobs) {
    return toEncodedTableSilviCultureJobsContext(ctx, app, contractors, table, on_late_names);
  }
  // The tables of plant storage are small.
  ASSIGN_OR_RETURN(svc::TableResponse whole,
                   toTableResponseContext(ctx, app, contractors, table, page, on_late_names));
  return EncodedTable{.frame = std::move(whole)};
}

Result<wire::Encoded<svc::TableResponse>> Encode(EncodedTable table) {
  // The fields in the order of their numbers: the headers, the rows, then the rest.
  svc::TableResponse headers;
  headers.mutable_headers()->Swap(table.frame.mutable_headers());
  ASSIGN_OR_RETURN(std::string head, wire::Encode(headers));
  ASSIGN_OR_RETURN(std::string tail, wire::Encode(table.frame));
  if (head.size() + table.rows.size() + tail.size() > wire::kMaxEncodedBytes) {
    return Errorf("%s is too large to encode", table.frame.GetTypeName());
  }
  wire::Encoded<svc::TableResponse> encoded;
  encoded.pieces.Append(std::move(head));
  encoded.pieces.Append(std::move(table.rows));
  encoded.pieces.Append(std::move(tail));
  return encoded;
}

}  // namespace ovra::tables
