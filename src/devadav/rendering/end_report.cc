/*
 * Reads a job's end report and derives from it the status, the texts and the status choices that a
 * screen shows. loadSluttrapportSnapshot reads the report once, and the other functions take that
 * snapshot by pointer. Given null, they read the report themselves where the destination allows
 * it, so several such calls mean several reads. A snapshot is final: one without a feature means
 * that there is no report, and leads to no new read. The loader returns its failures, while the
 * rest turn them into no result or no status.
 */
#include "devadav/rendering/end_report.h"

#include <utility>

#include "base/language/language.h"
#include "base/log/log.h"
#include "model/collection/read_values.h"
#include "sync/features/by_global_id.h"

namespace ovra::rendering {
namespace {

struct EndReport {
  std::optional<pb::PBFeature> Feature;
  model::CollectionPtr Coll;
};

// The report's id and collection are derived from the job's destination. This fails without sync
// databases or when the lookup fails; a report that does not exist is an empty Feature instead.
Result<EndReport> ReadEndReport(const appstate::Snapshot& app,
                                const appdoc::Destination& destination, std::string language) {
  ASSIGN_OR_RETURN(auto dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(
      auto found,
      syncfeatures::PBFeatureForGlobalIDParams(
          *dbs, jobs::EndReportId(destination.GlobalID, destination.SubCollection),
          jobs::EndReportCollection(destination.Collection), {.Language = std::move(language)}));
  return EndReport{std::move(found.Feature), std::move(found.Coll)};
}

std::string StatusOf(const EndReport& report) {
  // Coll is used only when there is a feature, so it may be null without one.
  if (!report.Feature) return "";
  return model::StringValueForAttrNameNoErr(*report.Coll, report.Feature->values(),
                                            jobs::kWorkStatus);
}

// Without a snapshot, a failed read counts as no status.
std::string CurrentStatus(const appstate::Snapshot& app, const appdoc::Destination& destination,
                          const SluttrapportSnapshot* snapshot) {
  if (snapshot != nullptr) return snapshot->WorkStatus;
  if (destination.Collection.size() < 2) return "";
  auto report = ReadEndReport(app, destination, language::Current());
  return report ? StatusOf(*report) : "";
}

// The end report names the work team's workers and holds what they wrote: the log gets only how
// much it holds.
model::AttributeTexts TextsOf(const model::Collection& coll, const pb::PBFeature& feature) {
  model::AttributeTexts texts = model::KeyValueTexts(coll, feature.values());
  log::Debugf("sluttrapport: %d attributes", texts.size());
  return texts;
}

}  // namespace

Result<std::optional<SluttrapportSnapshot>> loadSluttrapportSnapshot(
    const appstate::Snapshot& app, const appdoc::Destination* destination) {
  if (destination == nullptr || destination->Collection.size() < 2) return std::nullopt;
  ASSIGN_OR_RETURN(EndReport report, ReadEndReport(app, *destination, language::Current()));
  // The status is read before the moves below, which take the feature and the collection out of
  // the report.
  SluttrapportSnapshot snapshot{.WorkStatus = StatusOf(report)};
  snapshot.Feature = std::move(report.Feature);
  snapshot.Coll = std::move(report.Coll);
  // A failed read has returned above, so it leaves the cached status as it was.
  app.env().jobWorkStatusCache.put(destination->Collection, destination->SubCollection,
                                   destination->GlobalID, snapshot.WorkStatus);
  return snapshot;
}

std::optional<model::AttributeTexts> sluttrapport(const appstate::Snapshot& app,
                                                  const appdoc::Destination& destination,
                                                  const SluttrapportSnapshot* snapshot) {
  if (destination.Collection.size() < 2) return std::nullopt;
  if (snapshot != nullptr) {
    if (!snapshot->Feature || !snapshot->Coll) {
      log::Warnf("No sluttrapport created for %v_%v", destination.GlobalID,
                 destination.SubCollection);
      return std::nullopt;
    }
    return TextsOf(*snapshot->Coll, *snapshot->Feature);
  }
  // A failed read and a missing report both give none here; the log tells them apart, as an error
  // and a warning.
  auto report = ReadEndReport(app, destination, "");
  if (!report) {
    log::Errorf("Unable to get sluttrapport feature: %v", report.error());
    return std::nullopt;
  }
  if (!report->Feature) {
    log::Warnf("No sluttrapport created for %v",
               jobs::EndReportId(destination.GlobalID, destination.SubCollection));
    return std::nullopt;
  }
  return TextsOf(*report->Coll, *report->Feature);
}

std::optional<model::AttributeTexts> customMappings(const appstate::Snapshot& app,
                                                    const appdoc::Destination& destination,
                                                    const SluttrapportSnapshot* snapshot) {
  // Stays empty without a snapshot when the collection is too short to have a prefix, and the next
  // status is then kStarted.
  std::string current;
  if (snapshot != nullptr) {
    current = snapshot->WorkStatus;
  } else if (destination.Collection.size() >= 2) {
    auto report = ReadEndReport(app, destination, language::Current());
    if (!report) {
      log::Warnf("customMappings: unable to read Sluttrapport workStatus for %v/%v/%v: %v",
                 destination.Collection, destination.SubCollection, destination.GlobalID,
                 report.error());
      return std::nullopt;
    }
    current = StatusOf(*report);
  }
  // Only a started job goes on to kPaused. Any other status, none included, leads to kStarted.
  std::string next = current == jobs::kStarted ? jobs::kPaused : jobs::kStarted;
  return model::AttributeTexts{{"workStatus_CurrentValue", std::move(current)},
                               {"workStatus_NewValue", std::move(next)}};
}

std::vector<appdoc::JobStatusTypes> populateCurrentWorkStatus(
    const appstate::Snapshot& app, const appdoc::Destination& destination,
    const std::vector<appdoc::JobStatusTypes>& statuses, const SluttrapportSnapshot* snapshot) {
  // Read once before the loop, so the entries are compared with the same status. The caller's list
  // is copied and stays as it is.
  const std::string current = CurrentStatus(app, destination, snapshot);
  std::vector<appdoc::JobStatusTypes> shown = statuses;
  for (appdoc::JobStatusTypes& status : shown) {
    if (status.WorkStatusID == current) status.Selected = true;
  }
  return shown;
}

jobs::WorkStatusPresentation jobWorkStatusPresentation(const appstate::Snapshot& app,
                                                       const appdoc::Destination* destination,
                                                       const SluttrapportSnapshot* snapshot) {
  // Without a destination there is no job to present, so a snapshot is not looked at either.
  if (destination == nullptr) return jobs::workStatusPresentation("");
  return jobs::workStatusPresentation(CurrentStatus(app, *destination, snapshot));
}

}  // namespace ovra::rendering
