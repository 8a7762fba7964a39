/*
 * Builds the JSON of a job's screen. populatedViewModel takes the view model by name, reads the
 * end report, adjusts the model to the job and turns it into JSON, which then serves as a Mustache
 * template for the job's values. The order matters: the model must be adjusted before the JSON is
 * made, and the attributes must be enriched before the fixed values are derived from them.
 * valueForSource reads the job's own row. NewByteResVM is a separate path that routes a given view
 * model and returns its bytes or an error.
 */
#include "devadav/rendering/populated.h"

#include <optional>
#include <utility>
#include <vector>

#include "base/language/language.h"
#include "base/log/log.h"
#include "base/task/timer.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "base/value/json_util.h"
#include "devadav/completion/completion.h"
#include "devadav/jobs/company.h"
#include "devadav/jobs/read_only.h"
#include "devadav/jobs/work_status.h"
#include "devadav/rendering/end_report.h"
#include "devadav/rendering/json_template.h"
#include "devadav/routing/routify.h"
#include "devadav/state/sync_db_children.h"
#include "devadav/texts/translate.h"
#include "model/collection/value_texts.h"
#include "model/records/job_types.h"
#include "sync/features/lookup.h"

namespace ovra::rendering {
namespace {

// Ends with "done" however the function that holds it ends.
class TimerDone {
 public:
  explicit TimerDone(std::string message) : timer_(std::move(message)) {}
  ~TimerDone() { timer_.Inform("done"); }
  // A copy would report "done" a second time.
  TimerDone(const TimerDone&) = delete;
  TimerDone& operator=(const TimerDone&) = delete;

 private:
  task::Timer timer_;
};

// For a collection with the prefix EH or EV the sub-collection decides: one that ends in
// GjodslingGeom gets the fertilising log, others the soil preparation log. Every other prefix, and
// a name shorter than two characters, gets the last template.
std::string DefaultTrackingTemplate(const appdoc::Destination& destination) {
  const std::string_view prefix = std::string_view(destination.Collection).substr(0, 2);
  if (destination.Collection.size() >= 2 && (prefix == "EH" || prefix == "EV")) {
    return destination.SubCollection.ends_with("GjodslingGeom") ? "Sporlogg, gjødsling"
                                                                : "Sporlogg, markberedning";
  }
  return "Gravemaskin/markberedning";
}

appdoc::MapImageIdentification MapImageOf(const appdoc::Destination& destination) {
  return {.GlobalID = destination.GlobalID, .SubCollection = destination.SubCollection};
}

// Adjusts one part at most, tried in the order report, map and job menu. A report that already has
// NewFeatureDefaults is left alone, and the later parts are tried.
void AdjustForJob(const appstate::Snapshot& app, appdoc::ViewModel& view_model,
                  const appdoc::Destination& destination, const SluttrapportSnapshot* snapshot,
                  bool completed) {
  if (view_model.Report && view_model.Report->ProtoDestination &&
      !view_model.Report->ProtoDestination->NewFeatureDefaults) {
    // Works on a copy, since the destination belongs to the caller. A completed job has the
    // readonly flag added unless it is there already, and the list of flags is created first when
    // there is none.
    appdoc::Destination own = destination;
    if (completed) {
      if (!own.Flags) own.Flags.emplace();
      if (std::ranges::find(*own.Flags, "readonly") == own.Flags->end()) {
        own.Flags->push_back("readonly");
      }
    }
    view_model.Report->ProtoDestination->NewFeatureDefaults = own.NewFeatureDefaults;
    view_model.Report->ProtoDestination->Flags = own.Flags;
    return;
  }
  if (view_model.Map) {
    view_model.Map->DefaultTrackingTemplateName = DefaultTrackingTemplate(destination);
    view_model.Map->MapImageIdentification = MapImageOf(destination);
    return;
  }
  if (view_model.JobMenu) {
    appdoc::JobMenu& menu = *view_model.JobMenu;
    menu.MapImageIdentification = MapImageOf(destination);
    // Both the status part and its list may be missing from the model, and a missing list counts
    // as an empty one.
    if (!menu.WorkStatus) menu.WorkStatus.emplace();
    menu.WorkStatus->Title = apptexts::Translate("TR(Status)");
    menu.WorkStatus->StatusList = populateCurrentWorkStatus(
        app, destination,
        menu.WorkStatus->StatusList.value_or(std::vector<appdoc::JobStatusTypes>{}), snapshot);
    jobs::applyCompletedReadOnlyToJobMenu(menu, completed);
  }
}

Value TextsValue(const model::AttributeTexts& texts) {
  ValueMap map;
  for (const auto& [key, text] : texts) map.emplace(key, text);
  return map;
}

}  // namespace

Result<SourceValues> valueForSource(const appstate::Snapshot& app, std::string_view global_id,
                                    std::string_view collection) {
  // An id with exactly one underscore is cut at it, so 12_UMPPlantingGeom is looked up as 12. With
  // none or several, the whole id is used.
  const std::vector<std::string> parts = text::Split(global_id, "_");
  const std::string id = parts.size() == 2 ? parts[0] : std::string(global_id);
  ASSIGN_OR_RETURN(auto db, app.GetSyncDb(collection));
  SourceValues source{.Db = std::move(db)};
  // Without an id there is no row to look up, but the caller still gets the database.
  if (id.empty()) return source;
  ASSIGN_OR_RETURN(auto found,
                   syncfeatures::PBSlimFeatureForGlobalID(*app.SyncDbs(), id, collection,
                                                          {.Language = language::Current()}));
  source.Coll = std::move(found.Coll);
  source.Values = std::move(*found.Feature.mutable_values());
  return source;
}

Result<std::string> populatedViewModel(const appstate::Snapshot& app, std::string_view name,
                                       const appdoc::Destination& destination) {
  const TimerDone timer(Sprintf("populatedViewModel %v", name));
  std::optional<appdoc::ViewModel> view_model = app.config().GetViewModel(name);
  if (!view_model) return Errorf("unknown view model %v", name);

  std::optional<SluttrapportSnapshot> snapshot;
  // A failed read does not stop the screen: `held` stays null, and the helpers below read the
  // report for themselves.
  if (auto loaded = loadSluttrapportSnapshot(app, &destination); loaded) {
    snapshot = *std::move(loaded);
  } else {
    log::Warnf("populatedViewModel: unable to load sluttrapport snapshot for %v/%v/%v: %v",
               destination.Collection, destination.SubCollection, destination.GlobalID,
               loaded.error());
  }
  const SluttrapportSnapshot* held = snapshot ? &*snapshot : nullptr;
  const bool completed =
      held != nullptr ? held->WorkStatus == jobs::kCompleted
                      : jobs::jobWorkStatus(app, destination.Collection, destination.SubCollection,
                                            destination.GlobalID) == jobs::kCompleted;
  AdjustForJob(app, *view_model, destination, held, completed);

  const jobs::WorkStatusPresentation presentation =
      jobWorkStatusPresentation(app, &destination, held);
  // Made after the adjustment, so that placeholders in what was set there are filled in too.
  auto json = ToJson(*view_model);
  if (!json) return Errorf("unable to create view model %v: %v", name, json.error());

  ASSIGN_OR_RETURN(SourceValues source,
                   valueForSource(app, destination.GlobalID, destination.Collection));
  if (!source.Db) return Errorf("unknown collection %v", destination.Collection);
  model::AttributeTexts attributes;
  if (source.Coll) attributes = model::KeyValueTexts(*source.Coll, source.Values);
  appstate::enrichKvStrings(attributes, destination.Collection, destination.SubCollection);

  const auto mappings = customMappings(app, destination, held);
  // The key is built from the sub-collection, such as _UMPPlantingGeom_status.
  const auto status = attributes.find("_" + destination.SubCollection + "_status");
  ValueMap fixed{
      {"_globalId", destination.GlobalID},
      {"_job_nr", model::GetJobNr(attributes, destination.SubCollection, destination.Collection)},
      {"_parentGlobalId", destination.ParentGlobalID},
      {"collection", destination.Collection},
      {"jobType", model::JobTypeFromString(destination.SubCollection).String()},
      {"forestCompany",
       destination.Collection.size() >= 2 ? destination.Collection.substr(0, 2) : std::string()},
      {"status", status != attributes.end() ? status->second : std::string()},
      {"customWorkStatusColor", presentation.color},
      {"subCollection", destination.SubCollection},
      {"workStatus_CurrentLabel", presentation.text},
  };
  // The report's texts are nested under one name, so they do not mix with the job's own
  // attributes. Without a report the name is absent.
  if (auto report = sluttrapport(app, destination, held)) {
    fixed.emplace("sluttrapport", TextsValue(*report));
  }
  const auto validations =
      completion::getAllValidations(app, {.GlobalID = destination.GlobalID,
                                          .Collection = destination.Collection,
                                          .SubCollection = destination.SubCollection});
  ValueMap checks;
  for (const auto& [key, text] : validations) checks.emplace(key, text);

  // The order sets the precedence: a job attribute called status hides the fixed one. A null value
  // takes the place of mappings that could not be read, and the others keep their order.
  const Value contexts[] = {TextsValue(attributes), mappings ? TextsValue(*mappings) : Value(),
                            Value(std::move(fixed)), Value(std::move(checks))};
  return renderJSONTemplate(*json, contexts);
}

results::PBByteResult NewByteResVM(const appstate::Snapshot& app,
                                   const Result<appdoc::ViewModel>& view_model) {
  // The error texts differ by step, so the message tells whether the view model, the routing or
  // the conversion to JSON failed.
  if (!view_model) return results::NewByteResultErr(view_model.error(), "Navigeringsfeil");
  auto routed = routing::routifyObj(app, *view_model);
  if (!routed) return results::NewByteResultErr(routed.error(), "Navigeringsfeil 2");
  auto json = ToJson(*routed);
  if (!json) {
    return results::NewByteResultErr(
        json.error(), "Noe gikk feil ved konvertering til JSON av '%v'", DebugStruct(*routed));
  }
  return {.Bytes = *std::move(json)};
}

}  // namespace ovra::rendering
