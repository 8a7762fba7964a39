// The computed columns of the jobs tables: the contract's e-signing status ("_verifiedSent_Date"),
// and attributes of the job's end report ("__sluttrapport" followed by the attribute's name).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/task/context.h"
#include "devadav/state/snapshot.h"
#include "zedavudav/tables/all_features.h"

namespace ovra::tables {

struct CustomValue {
  std::string text;
  svc::TableCell::StateColor color = svc::TableCell::NONE;
};

// The constructor reads the end reports that the table's columns need, and passes over what cannot
// be read. After that threads may share it.
class CustomValues {
 public:
  CustomValues(const Context& ctx, const appstate::Snapshot& app, const allFeatures& jobs);

  // Empty for a name that is neither of the above.
  CustomValue CustomValueForField(std::string_view name, const pb::PBValues& job) const;

  // The first such date among the job's end reports, in seconds since 1970; 0 when there is none.
  double getSluttrapportDateAsTimestamp(const pb::PBValues& job, std::string_view name) const;

 private:
  struct EndReports {
    model::CollectionPtr col;
    store::FeaturesByGlobalId by_job;
  };

  std::string JobId(const pb::PBValues& job) const;
  double FirstDate(std::string_view job_id, std::string_view attribute) const;
  std::string getSluttrapportFieldValue(std::string_view job_id, std::string_view attribute) const;

  const model::CollectionPtr jobs_;
  std::vector<EndReports> end_reports_;  // In the order of the sync configuration.
};

}  // namespace ovra::tables
