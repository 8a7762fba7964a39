/*
 * Fills in the cells of a jobs list from a JSON template and the values of each job, and computes
 * those values: status, title, icon, area, priority and distance. The template is parsed once into
 * a prototype. Each job is then rendered through it, its intents are routified, and the resulting
 * JSON is read into a cell that may get a lock icon. The status comes from the end reports first,
 * and from the picker's job lists when they have none. A separate path makes key and value rows
 * from a job's child features.
 */
#include "devadav/jobslist/cells.h"

#include <cmath>
#include <utility>

#include "base/language/language.h"
#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "devadav/jobs/company.h"
#include "devadav/jobs/job_feature.h"
#include "devadav/jobs/work_status.h"
#include "devadav/jobslist/titles.h"
#include "devadav/rendering/json_template.h"
#include "devadav/routing/routify.h"
#include "devadav/texts/translate.h"
#include "model/collection/value_texts.h"
#include "model/records/job_types.h"
#include "org/geomjobtypes/job_types.h"

namespace ovra::jobslist {
namespace {

constexpr std::string_view kPickerMode = "addNewJobPicker";
constexpr std::string_view kReadOnlyFlag = "readonly";

// The torso of a measure collection: "UMPPlantingGeom" gives "Planting".
std::string JobIcon(std::string_view sub_collection) {
  // Three leading and four trailing characters are cut, so a shorter name has no torso, and
  // without this test the unsigned length would wrap around. "UMPPlantingGeom" has 15 characters,
  // which leaves 8 from position 3.
  if (sub_collection.size() < 7) return {};
  return std::string(sub_collection.substr(3, sub_collection.size() - 7));
}

bool IsReadOnly(const appdoc::JobsListCell& cell) {
  // An absent intent and an absent destination both end up as null, and so as not read-only.
  const appdoc::Destination* destination = cell.Intent ? cell.Intent->Destination.get() : nullptr;
  return destination != nullptr && destination->Flags &&
         std::ranges::count(*destination->Flags, kReadOnlyFlag) > 0;
}

Value TextsValue(const model::AttributeTexts& texts) {
  ValueMap map;
  for (const auto& [key, text] : texts) map.emplace(key, text);
  return map;
}

}  // namespace

Result<CellPrototype> ParseCellPrototype(std::string text) {
  ASSIGN_OR_RETURN(mustache::Template parsed, mustache::Template::Parse(text),
                   "unable to render values for %v", text);
  // The text is moved only now, because the error message above still needs it. It is kept for the
  // messages of later renderings.
  return CellPrototype{.text = std::move(text), .parsed = std::move(parsed)};
}

// The caller passes in the end reports and the status context, so rendering a cell looks neither
// of them up itself. Any step that fails gives an error for this cell and no half-filled one.
Result<appdoc::JobsListCell> renderJobsListCell(const appstate::Snapshot& app,
                                                const CellPrototype& prototype,
                                                const appstate::ColAttrs& job,
                                                bool several_companies,
                                                const jobsListStatusContext& context,
                                                const assignment::Assignments& reports) {
  const WorkStatus status = workStatus(job, context, reports);
  const std::string title = JobTypeWithSubType(
      app, job, jobTypeAliasForCollection(job.subCollection, language::Current()));
  const Value values = ValueMap{
      {"collection", job.collection},
      {"subCollection", job.subCollection},
      {"jobType", model::JobTypeFromString(job.subCollection).Code},
      {"jobTypeTitle", title},
      {"subType", title},
      {"customWorkStatusColor", status.color},
      {"workStatus_CurrentValue", status.text},
      {"customJobIcon", JobIcon(job.subCollection)},
      {"forestCompany", jobs::ForestCompanyPrefix(job.collection)},
      {"orderPrioNum", orderPrioNum(job)},
      {"forestCompanyIfMultiple", several_companies && job.subCollection.size() >= 2
                                      ? job.subCollection.substr(0, 2)
                                      : std::string()},
      {"sumArea", sumArea(job)},
  };
  // The job's own attributes go along as a second context, so a template can name them without
  // their being listed above.
  const Value contexts[] = {values, TextsValue(job.attributes)};
  ASSIGN_OR_RETURN(const std::string rendered,
                   rendering::renderJSONTemplate(prototype.parsed, contexts),
                   "unable to render values for %v", prototype.text);
  auto routed = routing::routifyIntentJSON(app, rendered);
  // The filled-in cell holds the job's values, the owner's name among them: the job's id will do.
  if (!routed) {
    return Errorf("unable to routify the cell of %v %v: %w", job.subCollection,
                  job.Attribute("_globalId"), routed.error());
  }
  appdoc::JobsListCell cell;
  RETURN_IF_ERROR(ReadJson(*routed, cell));
  // IsReadOnly looks at the finished cell, so it sees flags that came from the template. The
  // status text is the second reason for a lock, and workStatus sets it from an end report and not
  // from a fallback.
  if (cell.Status && (IsReadOnly(cell) || status.status == "Completed")) {
    cell.Status->Icon = kLockIcon;
  }
  return cell;
}

WorkStatus workStatus(const appstate::ColAttrs& job, const jobsListStatusContext& context,
                      const assignment::Assignments& reports) {
  const auto report =
      reports.find(jobs::EndReportId(job.Attribute("_globalId"), job.subCollection));
  std::string status = report != reports.end() ? report->second.WorkStatus : std::string();
  // A job without a report and a report without a status are treated alike. Outside the picker
  // there is no fallback, and the empty status goes on to workStatusPresentation, which shows it
  // as not begun.
  if (status.empty()) {
    if (auto fallback = jobsListStatusFallback(&job, context)) {
      return {.color = std::move(fallback->color), .text = std::move(fallback->text)};
    }
  }
  jobs::WorkStatusPresentation shown = jobs::workStatusPresentation(status);
  return {.color = std::move(shown.color), .text = std::move(shown.text), .status = status};
}

std::optional<StatusFallback> jobsListStatusFallback(const appstate::ColAttrs* job,
                                                     const jobsListStatusContext& context) {
  if (job == nullptr || context.mode != kPickerMode) return std::nullopt;
  const std::string key = JobKey(*job);
  // Completed is tested before activated, so a job in both lists shows as completed. A set that is
  // missing counts as not holding the job.
  if (context.completed && context.completed->contains(key)) {
    jobs::WorkStatusPresentation shown = jobs::workStatusPresentation("Completed");
    return StatusFallback{.color = std::move(shown.color), .text = std::move(shown.text)};
  }
  const bool added = context.activated && context.activated->contains(key);
  return StatusFallback{.color = appdoc::kAlternative,
                        .text = apptexts::Translate(added ? "Lagt til" : "Tilgjengelig")};
}

std::vector<appdoc::KeyValue> additionalChildCells(
    const appstate::Snapshot& app, std::string_view global_id, std::string_view collection,
    std::string_view sub_collection, const std::vector<appdoc::ChildDetail>& details) {
  // Returns before the job is read, so a list without child details costs no lookup.
  if (details.empty()) return {};
  const auto job = jobs::ReadJobFeature(app, global_id, collection, sub_collection);
  if (!job) {
    log::Debugf("Unable to get job feature for %v in %v: %v", global_id, sub_collection,
                job.error());
    return {};
  }
  std::vector<appdoc::KeyValue> rows;
  // The rows are grouped by detail and then by child: two details and three children give at most
  // six rows, the first detail's rows first.
  for (const appdoc::ChildDetail& detail : details) {
    for (const pb::PBSlimFeature& child : job->ChildFeatures.features()) {
      if (auto row = createKeyValue(*job->ChildColl, child, detail))
        rows.push_back(*std::move(row));
    }
  }
  return rows;
}

std::optional<appdoc::KeyValue> createKeyValue(const model::Collection& child_collection,
                                               const pb::PBSlimFeature& child,
                                               const appdoc::ChildDetail& detail) {
  // An empty suffix accepts every child collection.
  if (!detail.CollectionSuffix.empty() &&
      !child_collection.Name.ends_with(detail.CollectionSuffix)) {
    return std::nullopt;
  }
  const model::AttributeTexts texts = model::KeyValueStrings(child_collection, child.values());
  const Value values = TextsValue(texts);
  auto key = mustache::Render(detail.Key, values);
  // A failed key is carried over as the value's error, so the one test below covers both
  // renderings.
  auto value = key ? mustache::Render(detail.Value, values) : Result<std::string>(key.error());
  if (!value) {
    // The values may name the forest owner or the workers: the line names their collection.
    log::Errorf("Unable to render %v: %v", child_collection.Name, value.error());
    return std::nullopt;
  }
  // A row without a value is dropped, while an empty key does not drop it.
  if (value->empty()) return std::nullopt;
  // Translated after rendering, so words that came from the child's values are looked up as well
  // as those of the template.
  return appdoc::KeyValue{.Key = apptexts::translateSubstrings(*key),
                          .Value = apptexts::translateSubstrings(*value),
                          .Multiline = detail.Multiline};
}

std::optional<double> distanceMetersToJob(const std::optional<geometry::Point>& position,
                                          const appstate::ColAttrs* job) {
  if (!position || job == nullptr || !job->geometry) return std::nullopt;
  // Held in a local so that the geometry outlives the call that gets its bare pointer.
  const auto geometry = job->geometry->GeometryNotKept();
  return distanceMetersToGeometryBoundsCenter(position, geometry.get());
}

// A straight line to the middle of the bounding box, which need not lie inside the geometry. From
// (0, 0) to bounds reaching from (0, 0) to (6, 8), the centre is (3, 4) and the distance 5. Both
// must be in the same coordinate system with metres as its unit for the result to be metres.
std::optional<double> distanceMetersToGeometryBoundsCenter(
    const std::optional<geometry::Point>& point, const geometry::Geometry* geometry) {
  if (!point || geometry == nullptr) return std::nullopt;
  const geometry::Bounds bounds = geometry->GetBounds();
  // Empty bounds have no centre to measure to.
  if (bounds.IsEmpty()) return std::nullopt;
  const geometry::Point center = bounds.Center();
  return std::hypot(point->x - center.x, point->y - center.y);
}

std::string sumArea(const appstate::ColAttrs& job) {
  const Result<double> area = text::ParseFiniteDouble(job.Attribute("sumArea"));
  if (!area || *area <= 0) return {};
  // Small areas keep one decimal: 12.34 gives "12.3daa" and 150.6 gives "151daa". The choice is
  // made before rounding, so 19.96 gives "20.0daa".
  return *area < 20 ? Sprintf("%.1fdaa", *area) : Sprintf("%.0fdaa", *area);
}

std::string orderPrioNum(const appstate::ColAttrs& job) {
  // The attribute's name ends in the short form of the job's own sub-collection, so each kind of
  // job reads its own priority. A priority of "0" is shown as nothing.
  const std::string_view value =
      job.Attribute("orderPrioNum" + geomjobtypes::ShortFormForCollection(job.subCollection));
  return value == "0" ? std::string() : std::string(value);
}

}  // namespace ovra::jobslist
