/*
 * Works out the values of custom table columns that a job does not simply hold as an attribute.
 * The constructor loads the end reports of the table's jobs, and the lookups then read only those
 * and the job values handed in. A job is matched to its reports by global id, and where several
 * collections have one, they are tried in the order of the sync configuration. The signing status
 * needs no report: it comes from the job's own attributes.
 */
#include "zedavudav/tables/custom_values.h"

#include <algorithm>
#include <utility>

#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/text/strings.h"
#include "devadav/jobs/company.h"
#include "model/collection/read_values.h"

namespace ovra::tables {
namespace {

constexpr std::string_view kEndReportPrefix = "__sluttrapport";

// Both "__sluttrapport_modified_Date" and "__sluttrapportmodified_Date" become "_modified_Date":
// the underscore is added only when it is missing.
std::string DateAttribute(std::string_view column) {
  const std::string_view rest = text::TrimPrefix(column, kEndReportPrefix);
  return text::Concat({rest.starts_with('_') ? "" : "_", rest});
}

// Tells whether any custom column can draw on this collection, so that reports no column would
// show are not fetched. A prefixed name is enough by itself; another name counts only if the
// collection has the matching attribute.
bool Needs(const TableConfig& config, const model::Collection& end_reports) {
  return std::ranges::any_of(config.Fields, [&](const TableConfigField& column) {
    return column.Custom && (column.Name.starts_with(kEndReportPrefix) ||
                             end_reports.FieldForName(DateAttribute(column.Name)) != nullptr);
  });
}

// Signed is tested before sent, so a job that is both shows as signed. One mark of either kind is
// enough, whether set by hand or verified, and a mark counts as set when its number is above 0.
CustomValue SigningStatus(const model::Collection& jobs, const pb::PBValues& job) {
  const auto is_set = [&](std::string_view name) {
    return jobs.FieldForName(name) != nullptr &&
           model::DoubleValueForAttrNameNoErr(jobs, job, name) > 0;
  };
  if (is_set("_manualSigned_Date") || is_set("_verifiedSigned_Boolean")) {
    return {"Signert", svc::TableCell::GREEN};
  }
  if (is_set("_manualSent_Date") || is_set("_verifiedSent_Date")) {
    return {"Sent, ikke signert", svc::TableCell::GRAY};
  }
  return {"Ikke sendt", svc::TableCell::RED};
}

}  // namespace

CustomValues::CustomValues(const Context& ctx, const appstate::Snapshot& app,
                           const allFeatures& jobs)
    : jobs_(jobs.col) {
  const std::string company = jobs::ForestCompanyPrefix(jobs.col->Name);
  for (const pb::ConfigSyncCollection& configured : app.login().SyncConfig) {
    const std::string& name = configured.name();
    if (!name.starts_with(company) || !name.contains("Sluttrapport")) continue;
    const auto client = app.GetSyncDb(name);
    if (!client) continue;
    const auto col = (*client)->db().GetTheCollection();
    if (!col) log::Debugf("getSluttrapportFieldValue: error getting collection: %v", col.error());
    // Checked in this order because the collection can be looked into only once it has been read
    // and is not null.
    if (!col || !*col || !Needs(jobs.config, **col)) continue;
    // A failed fetch leaves the collection out, and its jobs then look as if they had no report
    // there.
    if (auto reports = (*client)->db().GetFeaturesForGlobalIds(ctx, jobs.globalIDs())) {
      end_reports_.push_back({*col, *std::move(reports)});
    }
  }
}

CustomValue CustomValues::CustomValueForField(std::string_view name,
                                              const pb::PBValues& job) const {
  // This column shows a status in place of the date its name speaks of, so it has to be caught
  // before the prefix test, which would give it an empty value.
  if (name == "_verifiedSent_Date") return SigningStatus(*jobs_, job);
  const auto attribute = text::CutPrefix(name, kEndReportPrefix);
  if (!attribute) return {};
  const std::string id = JobId(job);
  log::Debugf("CustomValueForField: processing sluttrapport field '%s' for globalId='%s'",
              *attribute, id);
  return {getSluttrapportFieldValue(id, *attribute)};
}

double CustomValues::getSluttrapportDateAsTimestamp(const pb::PBValues& job,
                                                    std::string_view name) const {
  // Without reports the answer is 0 at once, and the job's id is not even read.
  return end_reports_.empty() ? 0 : FirstDate(JobId(job), DateAttribute(name));
}

std::string CustomValues::JobId(const pb::PBValues& job) const {
  return model::StringValueForAttrNameNoErr(*jobs_, job, "_globalId");
}

double CustomValues::FirstDate(std::string_view job_id, std::string_view attribute) const {
  for (const auto& [col, by_job] : end_reports_) {
    const auto report = by_job.find(job_id);
    if (report == by_job.end()) continue;
    const double date = model::DoubleValueForAttrNameNoErr(*col, report->second.Values, attribute);
    // A report without the date does not end the search: a later collection may still have one for
    // the same job.
    if (date > 0) return date;
  }
  return 0;
}

std::string CustomValues::getSluttrapportFieldValue(std::string_view job_id,
                                                    std::string_view attribute) const {
  // These two are stored as numbers and need turning into a day. They also search on past a report
  // that lacks the date, whereas the other attributes below take the first report found, even if
  // its text is empty.
  if (attribute == "_created_Date" || attribute == "_modified_Date") {
    const double date = FirstDate(job_id, attribute);
    return date > 0 ? oqtime::DeviceLocationDateString(oqtime::TimeFromEpochD(date)) : "";
  }
  for (const auto& [col, by_job] : end_reports_) {
    const auto report = by_job.find(job_id);
    if (report == by_job.end()) continue;
    return model::StringValueForAttrNameNoErr(*col, report->second.Values, attribute);
  }
  return "";
}

}  // namespace ovra::tables
