#include "zedavudav/tables/response.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "base/task/for_each.h"
#include "zedavudav/tables/cells.h"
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

// Where a row's bytes lie in the chunk of its task.
struct RowBytes {
  size_t offset = 0;
  size_t size = 0;
};

// The rows of each task go into a chunk of their own, through one row message that is cleared for
// each, so that a table of thousands of rows costs a few allocations a task rather than dozens a
// row, and no row message outlives its encoding.
class RowEncoder {
 public:
  RowEncoder(size_t rows, std::optional<int64_t> sort_column)
      : chunks_(TaskCount(rows)), places_(rows), sort_column_(sort_column) {
    if (sort_column_) keys_.resize(rows);
  }

  Status Fill(const Context& ctx, const JobRowBuilder& builder, size_t task,
              std::span<const PendingRow> rows) {
    std::string& chunk = chunks_[task];
    svc::TableRow row;
    for (size_t i = 0; i < rows.size(); ++i) {
      const size_t index = task * kTableRowsPerTask + i;
      row.Clear();
      RETURN_IF_ERROR(builder.createTableRowGeom(ctx, *rows[i].job, *rows[i].measure, row));
      if (sort_column_) keys_[index] = SortKey(row, *sort_column_);
      const size_t offset = chunk.size();
      RETURN_IF_ERROR(wire::AppendField(kRowsField, row, chunk));
      places_[index] = {offset, chunk.size() - offset};
    }
    return {};
  }

  // The rows in the order that the sort gives.
  wire::Pieces Sorted() && {
    std::vector<size_t> order(places_.size());
    if (sort_column_) {
      order = SortOrder(keys_);
    } else {
      std::iota(order.begin(), order.end(), size_t{0});
    }
    wire::Pieces pieces;
    for (std::string& chunk : chunks_) pieces.AddChunk(std::move(chunk));
    for (const size_t index : order) {
      pieces.Add(index / kTableRowsPerTask, places_[index].offset, places_[index].size);
    }
    return pieces;
  }

 private:
  std::vector<std::string> chunks_;
  std::vector<RowBytes> places_;
  std::optional<int64_t> sort_column_;
  std::vector<double> keys_;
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
  ASSIGN_OR_RETURN(const std::vector<PendingRow> pending, PendingRows(ctx, jobs));
  RowEncoder rows(pending.size(), SortColumn(jobs.config));
  const auto fill = [&](size_t task, std::span<const PendingRow> share) {
    return rows.Fill(ctx, builder, task, share);
  };
  RETURN_IF_ERROR(FillInTasks(ctx, pending, fill));
  RETURN_IF_ERROR(Cancelled(ctx, "before sorting SilviCultureJobs rows"));
  EncodedTable table;
  AddHeaders(jobs.config, table.frame);
  filterButtons(table.frame);
  table.rows = std::move(rows).Sorted();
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
