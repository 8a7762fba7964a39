/*
 * Finds how far a job's work has come by reading one attribute of its end report, and turns that
 * status into a colour and a text. The status goes through a cache in the environment, keyed by
 * collection, sub-collection and global id. The completed checks are built on the same lookup, so
 * they share its cache and its empty result on failure.
 */
#include "devadav/jobs/work_status.h"

#include "base/language/language.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "devadav/jobs/company.h"
#include "devadav/texts/translate.h"
#include "model/collection/read_values.h"
#include "sync/features/by_global_id.h"

namespace ovra::jobs {

std::string EndReportCollection(std::string_view collection) {
  return ForestCompanyPrefix(collection) + "Sluttrapport";
}

std::string EndReportId(std::string_view job_global_id, std::string_view sub_collection) {
  // Job "job-1" with sub-collection "UMPPlantingGeom" gives "job-1_UMPPlantingGeom".
  return text::Concat({job_global_id, "_", sub_collection});
}

std::string jobWorkStatus(const appstate::Snapshot& app, std::string_view collection,
                          std::string_view sub_collection, std::string_view global_id) {
  if (collection.empty() || sub_collection.empty() || global_id.empty()) return "";
  if (app.SyncDbs() == nullptr) return "";
  appstate::WorkStatusCache& cache = app.env().jobWorkStatusCache;
  if (auto cached = cache.get(collection, sub_collection, global_id)) return *std::move(cached);

  const auto report = syncfeatures::PBFeatureForGlobalIDParams(
      *app.SyncDbs(), EndReportId(global_id, sub_collection), EndReportCollection(collection),
      {.Language = language::Current()});
  if (!report) {
    log::Warnf("Unable to get workStatus for %s/%s/%s: %v", collection, sub_collection, global_id,
               report.error());
    // Returned without being cached, so the next call tries the lookup again.
    return "";
  }
  std::string status;
  if (report->Feature) {
    status =
        model::StringValueForAttrNameNoErr(*report->Coll, report->Feature->values(), kWorkStatus);
  }
  // A missing report is cached too, as an empty status.
  cache.put(collection, sub_collection, global_id, status);
  return status;
}

bool currentJobIsCompleted(const appstate::Snapshot& app) {
  const auto job = app.env().currentJob.Get();
  return job && IsCompleted(app, *job);
}

bool IsCompleted(const appstate::Snapshot& app, const appstate::CurrentJob& job) {
  // An unknown status is empty and so counts as not completed.
  return jobWorkStatus(app, job.Collection, job.SubCollection, job.GlobalID) == kCompleted;
}

WorkStatusPresentation workStatusPresentation(std::string_view status) {
  using apptexts::Translate;
  if (status == kPaused) return {appdoc::kDanger, Translate("Oppdrag pauset")};
  if (status == kStarted) return {appdoc::kWarning, Translate("Oppdrag startet")};
  if (status == kCompleted) return {appdoc::kSuccess, Translate("Oppdrag ferdig")};
  // Whatever is not matched above ends here, the empty status and kRejected included.
  return {appdoc::kAlternative, Translate("Ikke påbegynt")};
}

}  // namespace ovra::jobs
