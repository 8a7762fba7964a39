#include "zedavudav/tables/response.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "base/task/for_each.h"
#include "zedavudav/tables/cells.h"
#include "zedavudav/tables/job_row_builder.h"
#include "zedavudav/tables/plant_rows.h"

namespace ovra::tables {
namespace {

// Enough work to be worth a thread of its own.
constexpr size_t kRowsPerTask = 1000;

struct PendingRow {
  const featureWithChildren& job;
  const colFeatures& measure;
  svc::TableRow& row;
};

Status Cancelled(const Context& ctx, std::string_view when) {
  if (ctx.Done()) log::Debugf("table response cancelled %v", when);
  return ctx.Err();
}

// Adds the rows, still empty, in their order before the sort.
Result<std::vector<PendingRow>> AddRows(const Context& ctx, const allFeatures& jobs,
                                        svc::TableResponse& response) {
  std::vector<PendingRow> pending;
  for (const featureWithChildren& job : jobs.features) {
    RETURN_IF_ERROR(Cancelled(ctx, "while building SilviCultureJobs rows"));
    for (const auto& [name, measure] : job.children) {
      RETURN_IF_ERROR(Cancelled(ctx, "while building SilviCultureJobs child rows"));
      if (IsMeasureCollection(name)) pending.push_back({job, measure, *response.add_rows()});
    }
  }
  return pending;
}

Status FillRows(const Context& ctx, const JobRowBuilder& builder,
                std::span<const PendingRow> rows) {
  const auto fill = [&](const Context&, size_t task) -> Status {
    const auto rest = rows.subspan(task * kRowsPerTask);
    for (const PendingRow& pending : rest.first(std::min(rest.size(), kRowsPerTask))) {
      RETURN_IF_ERROR(builder.createTableRowGeom(ctx, pending.job, pending.measure, pending.row));
    }
    return {};
  };
  const Status filled =
      task::ForEachIndex(ctx, (rows.size() + kRowsPerTask - 1) / kRowsPerTask, fill);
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

}  // namespace

Result<svc::TableResponse> toTableResponseSilviCultureJobsContext(
    const Context& ctx, const appstate::Snapshot& app,
    contractornames::contractorNameCache& contractors, const allFeatures& jobs,
    const LateNamesHook& on_late_names) {
  const JobRowBuilder builder(ctx, app, contractors, jobs, on_late_names);
  svc::TableResponse response;
  ASSIGN_OR_RETURN(const auto rows, AddRows(ctx, jobs, response));
  RETURN_IF_ERROR(FillRows(ctx, builder, rows));
  RETURN_IF_ERROR(Cancelled(ctx, "before sorting SilviCultureJobs rows"));
  AddHeadersAndSort(jobs.config, response);
  filterButtons(response);
  return response;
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

}  // namespace ovra::tables
