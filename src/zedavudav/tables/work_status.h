// How far the work on a measure has come, as the contractor's end report says.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/task/context.h"
#include "devadav/state/snapshot.h"
#include "zedavudav/tables/all_features.h"

namespace ovra::tables {

// The statuses of all measures of a table, read at once. Threads may share it.
class WorkStatuses {
 public:
  WorkStatuses() = default;
  // End reports that cannot be read count as missing.
  WorkStatuses(const Context& ctx, const appstate::Snapshot& app, const allFeatures& jobs);

  // Never the empty text.
  std::optional<std::string> getWorkStatus(const model::Collection& jobs, const pb::PBValues& job,
                                           std::string_view measure) const;

 private:
  std::unordered_map<std::string, std::string> by_report_id_;
};

}  // namespace ovra::tables
