/*
 * Gathers a Progress for each job, keyed by global id, and reduces it to a state with
 * overallJobState. The order of the passes matters: the job numbers give the first measures, the
 * activations may add more, and only then can the ids of the end reports be built from job and
 * measure.
 */
#include "devadav/joblayer/label_states.h"

#include <set>
#include <vector>

#include "base/log/log.h"
#include "base/text/lists.h"
#include "devadav/joblayer/measures.h"
#include "devadav/jobs/company.h"
#include "devadav/state/job_lists.h"
#include "model/collection/read_values.h"

namespace ovra::joblayer {
namespace {

struct Progress {
  std::vector<std::string> measures;
  std::set<std::string, std::less<>> activated;
  std::map<std::string, std::string, std::less<>> work_statuses;
};
using ProgressByGlobalId = std::map<std::string, Progress, std::less<>>;

// Only adds to jobs that are in the map already, and leaves them untouched when the list cannot be
// read.
Status AddActivations(cache::CacheRequestHandler& store, std::string_view collection,
                      ProgressByGlobalId& jobs) {
  ASSIGN_OR_RETURN(const auto activations, appstate::ReadJobList(store, appstate::kActivatedJobs));
  for (const appdoc::CacheAction& activation : activations) {
    const std::string& measure = activation.SubCollection;
    const auto job = jobs.find(activation.GlobalID);
    if (activation.Collection != collection || job == jobs.end() || measure.empty()) continue;
    Progress& progress = job->second;
    progress.activated.insert(measure);
    // A measure can be activated without standing in the job's numbers. It is added here so that
    // its activation and its end report count; the test keeps each measure single.
    if (!text::ContainsString(progress.measures, measure)) progress.measures.push_back(measure);
  }
  return {};
}

// Job "G1" and measure "UMPPlantingGeom" give "G1_UMPPlantingGeom". The request and the lookup of
// the answer both use this, so they must agree.
std::string EndReportId(std::string_view job, std::string_view measure) {
  return Sprintf("%s_%s", job, measure);
}

// It reads the stored rows, as one attribute is all that is wanted of each report.
Status AddWorkStatuses(const syncdbs::SyncDbs& dbs, std::string_view report_collection,
                       ProgressByGlobalId& jobs) {
  std::vector<std::string> report_ids;
  for (const auto& [job, progress] : jobs) {
    for (const std::string& measure : progress.measures) {
      report_ids.push_back(EndReportId(job, measure));
    }
  }
  // Without measures there is nothing to ask for, and the report collection need not exist.
  if (report_ids.empty()) return {};

  ASSIGN_OR_RETURN(const model::CollectionPtr col, dbs.CollectionNamed(report_collection));
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(report_collection));
  ASSIGN_OR_RETURN(const auto reports, client->db().GetFeaturesForGlobalIds({}, report_ids));
  for (auto& [job, progress] : jobs) {
    for (const std::string& measure : progress.measures) {
      const auto report = reports.find(EndReportId(job, measure));
      // A measure without a report gets no status, which overallJobState treats as an empty one.
      if (report == reports.end()) continue;
      progress.work_statuses[measure] =
          model::StringValueForAttrNameNoErr(*col, report->second.Values, "workStatus");
    }
  }
  return {};
}

}  // namespace

StatesByGlobalId labelStatesForFeatures(const syncdbs::SyncDbs* dbs,
                                        cache::CacheRequestHandler* store,
                                        std::string_view collection,
                                        std::span<const model::PointFeature> jobs) {
  const std::string prefix = jobs::ForestCompanyPrefix(collection);
  ProgressByGlobalId progress;
  for (const model::PointFeature& job : jobs) {
    // Jobs with a blank global id get no entry and thus no state. Of two jobs with the same id,
    // the later one's measures stand.
    if (const std::string global_id = GlobalIdOf(job.Attributes); !global_id.empty()) {
      progress[global_id].measures = subCollectionsFromJobNrs(prefix, JobNrsOf(job.Attributes));
    }
  }

  // When the activations fail, the end reports are skipped too and each job ends as not activated.
  // When only the reports fail, no status has been written yet, so the activations still count.
  if (dbs && store && AddActivations(*store, collection, progress)) {
    const std::string reports = prefix + "Sluttrapport";
    if (const Status read = AddWorkStatuses(*dbs, reports, progress); !read) {
      log::Warnf("RAravadaded ResponseRewriter: unable to batch fetch %v: %v", reports,
                 read.error());
    }
  }

  StatesByGlobalId states;
  for (const auto& [global_id, job] : progress) {
    states[global_id] = overallJobState(job.measures, job.activated, job.work_statuses);
  }
  return states;
}

}  // namespace ovra::joblayer
