// The export-reports page: tables and files of self-control ("Egenkontroll"), incidents
// ("Hendelser") and the planting season ("Planterapport") from the sync server's reports, and a
// table of the jobs whose end reports ("Sluttrapport") fall in a period, built from the synced
// collections. Tables come in the shape of the job tables, so that the host shows them alike.
//
//   exports::ReportsClientHolder holder;  // one for the service, kept for its life
//   auto table = exports::GetExportReportsTable(app, holder, configs, contractors, request);
//
// Any thread may call these. Requests to the sync server may take kReportsTimeout.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/oqtime/time.h"
#include "devadav/state/snapshot.h"
#include "sync/reports/client.h"
#include "zedavudav/contractornames/name_cache.h"
#include "zedavudav/tables/all_features.h"

namespace ovra::exports {

// How long a request to the sync server's reports may take.
inline constexpr Duration kReportsTimeout = std::chrono::seconds(120);

// The reports client of the current admin organisation, made again when the organisation changes.
// Threads may share it; when two calls make a client at once, either may be kept.
class ReportsClientHolder {
 public:
  // Fails with the store's error, or when no admin organisation is chosen.
  Result<std::shared_ptr<const syncreports::Client>> getSyncReportsClient(
      const appstate::Snapshot& app);

 private:
  std::mutex mutex_;
  std::shared_ptr<const syncreports::Client> client_;  // Knows its organisation number.
};

Result<svc::ExportReportsPeriodOptionsResponse> GetExportReportsPeriodOptions(
    const appstate::Snapshot& app, ReportsClientHolder& reports,
    const svc::ExportReportsPeriodOptionsRequest& request);

Result<svc::ExportReportsFileResponse> GetExportReportsFile(
    const appstate::Snapshot& app, ReportsClientHolder& reports,
    const svc::ExportReportsFileRequest& request);

Result<svc::TableResponse> GetExportReportsTable(const appstate::Snapshot& app,
                                                 ReportsClientHolder& reports,
                                                 std::span<const tables::TableConfig> configs,
                                                 contractornames::contractorNameCache& contractors,
                                                 const svc::ExportReportsTableRequest& request);

// --- The pieces, for tests

// The first table configuration for the export's key; none is logged.
const tables::TableConfig* getExportReportsTableConfig(std::span<const tables::TableConfig> configs,
                                                       std::string_view app_feature);

// Code list name, code, label.
using CodeLabels = std::map<std::string, std::map<std::string, std::string>>;

// The rows of all sections, newest first when the configuration sorts by creation time.
svc::TableResponse buildTableResponseFromSections(
    std::span<const syncreports::FeatureModel* const> sections, const CodeLabels* labels,
    const tables::TableConfig& config);

// The jobs with an end report in the period (both ends included), or with undated end reports
// and created in the period; their measures attached.
Result<tables::allFeatures> getTableForSluttrapportDateRange(const appstate::Snapshot& app,
                                                             const std::string& job_collection,
                                                             const tables::TableConfig& config,
                                                             Time start, Time end);

// Blanks and the characters that file names may not hold become "_".
std::string sanitizeExportReportFilenamePart(std::string_view text);

}  // namespace ovra::exports
