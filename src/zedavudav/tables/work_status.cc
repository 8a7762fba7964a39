#include "zedavudav/tables/work_status.h"

#include <map>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "base/task/for_each.h"
#include "devadav/jobs/work_status.h"
#include "model/collection/read_values.h"

namespace ovra::tables {
namespace {

using Statuses = std::unordered_map<std::string, std::string>;

Status ReadStatuses(const Context& ctx, const appstate::Snapshot& app,
                    const std::string& collection, const std::vector<std::string>& ids,
                    Statuses& statuses) {
  ASSIGN_OR_RETURN(const auto client, app.GetSyncDb(collection));
  ASSIGN_OR_RETURN(const auto col, client->db().GetTheCollection());
  if (!col) return {};
  ASSIGN_OR_RETURN(const auto reports, client->db().GetFeaturesForGlobalIds(ctx, ids));
  for (const auto& [id, report] : reports) {
    std::string status = model::StringValueForAttrNameNoErr(*col, report.Values, jobs::kWorkStatus);
    if (!status.empty()) statuses[id] = std::move(status);
  }
  return {};
}

}  // namespace

WorkStatuses::WorkStatuses(const Context& ctx, const appstate::Snapshot& app,
                           const allFeatures& jobs) {
  std::map<std::string, std::vector<std::string>> ids_by_collection;
  for (const featureWithChildren& job : jobs.features) {
    const Result<std::string> id = model::GlobalIdFromValues(*jobs.col, job.feature.Values);
    if (!id) continue;
    for (const auto& [measure, features] : job.children) {
      if (!IsMeasureCollection(measure)) continue;
      ids_by_collection[jobs::EndReportCollection(measure)].push_back(
          jobs::EndReportId(*id, measure));
    }
  }
  // Each collection has its own database, so they are read at once.
  std::vector<const std::pair<const std::string, std::vector<std::string>>*> collections;
  for (const auto& collection : ids_by_collection) collections.push_back(&collection);
  std::vector<Statuses> read(collections.size());
  const auto read_one = [&](const Context& item_ctx, size_t i) -> Status {
    const auto& [collection, ids] = *collections[i];
    static_cast<void>(ReadStatuses(item_ctx, app, collection, ids, read[i]));
    return {};
  };
  static_cast<void>(task::ForEachIndex(ctx, collections.size(), read_one));
  for (Statuses& statuses : read) by_report_id_.merge(statuses);
}

std::optional<std::string> WorkStatuses::getWorkStatus(const model::Collection& jobs,
                                                       const pb::PBValues& job,
                                                       std::string_view measure) const {
  const Result<std::string> id = model::GlobalIdFromValues(jobs, job);
  if (!id) {
    // The row's values may name landowners and workers: the line keeps its place, not them.
    log::Warnf("Unable to get globalID for row %v: %v", "(values left out)", id.error());
    return std::nullopt;
  }
  const auto found = by_report_id_.find(jobs::EndReportId(*id, measure));
  if (found == by_report_id_.end()) return std::nullopt;
  return found->second;
}

}  // namespace ovra::tables
