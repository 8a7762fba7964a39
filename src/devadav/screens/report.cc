/*
 * Answers the host with a report's screen as routed JSON and with the report's record as a
 * protobuf message. For the record, the destination is decoded and looked up, and the outcome
 * depends on whether the record exists and whether it may be changed: it is returned, newly made,
 * refused or given as a blank. Parent defaults are put into the destination before a new record is
 * filled. Projected values and attachments are added last, to whichever record came out.
 */
#include "devadav/screens/report.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/http/url.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "base/value/json.h"
#include "base/value/json_util.h"
#include "devadav/controlcounts/collections.h"
#include "devadav/features/new_feature.h"
#include "devadav/jobs/edit_config.h"
#include "devadav/jobs/read_only.h"
#include "devadav/jobs/work_status.h"
#include "devadav/plantstorage/delta_sign.h"
#include "devadav/projections/projections.h"
#include "devadav/rendering/populated.h"
#include "devadav/routing/routify.h"
#include "devadav/standlink/stand_link.h"
#include "model/collection/read_values.h"
#include "sync/attachments/local.h"
#include "sync/features/by_global_id.h"

namespace ovra::screens {
namespace {

using results::NewByteResultErr;

// A destination without a flag list has none of the flags.
bool HasFlag(const appdoc::Destination& destination, std::string_view flag) {
  return destination.Flags &&
         std::ranges::find(*destination.Flags, flag) != destination.Flags->end();
}

// Fills a record that does not exist yet. Its failure is the host's answer.
Status NewRecord(const appstate::Snapshot& app, appdoc::Destination& destination,
                 const model::Collection& col, pb::PBFeature& feature) {
  log::Debugf("Creating new feature for %v", destination.Collection);
  // Comes first because setCommonFields, at the end, is given this same destination with its
  // defaults.
  ensureReportNewFeatureParentDefaults(&destination, destination.Collection);
  ASSIGN_OR_RETURN(feature, appfeatures::newFeature_PBFeature(app, destination.Collection, "",
                                                              destination.GlobalID));
  // A geometry that the new record already has is kept; the position is used only to fill an empty
  // one.
  if (HasFlag(destination, "gpslocation") && feature.geometry().geom().empty()) {
    if (col.GeometryType == pb::POINT) {
      if (Status placed = appfeatures::setGeometryBasedOnGps(app, col, feature); !placed) {
        // For these collections a count without a position is refused. For others the record is
        // still made, without a geometry, and the failure is only logged.
        if (controlcounts::RequiresStrictGpsForTelling(destination.Collection)) {
          return standlink::StrictGpsError();
        }
        log::Warnf("Unable to set geometry based on gps: %v", placed.error());
      }
    } else {
      log::Errorf("Bad config, col %v not using point geometry, unable to use gps location",
                  destination.Collection);
    }
  }
  // If both flags are set, adding wins.
  if (HasFlag(destination, "delta_type_add")) {
    plantstorage::setDeltaFieldToAdding(feature);
  } else if (HasFlag(destination, "delta_type_subtract")) {
    plantstorage::setDeltaFieldToSubtracting(feature);
  }
  appfeatures::setCommonFields(app, col, feature, &destination);
  return {};
}

}  // namespace

// Fills gaps only: a default that is already set to some text stays. The parent is the
// destination's ParentGlobalID if there is one, and otherwise the destination's own id, but only
// for a typed sluttrapport. If neither applies, no parent is set.
void ensureReportNewFeatureParentDefaults(appdoc::Destination* destination,
                                          std::string_view collection) {
  if (destination == nullptr) return;
  if (!destination->NewFeatureDefaults) destination->NewFeatureDefaults.emplace();
  auto& defaults = *destination->NewFeatureDefaults;
  // Looked up without adding: an empty default would still be written into the new record.
  const auto unset = [&](const std::string& name) {
    const auto found = defaults.find(name);
    // A default that is present but empty counts as missing and is replaced.
    return found == defaults.end() || found->second.empty();
  };
  if (unset("_parentGlobalId")) {
    if (!destination->ParentGlobalID.empty()) {
      defaults["_parentGlobalId"] = destination->ParentGlobalID;
    } else if (isTypedSluttrapportReportDestination(collection, destination)) {
      defaults["_parentGlobalId"] = destination->GlobalID;
    }
  }
  if (unset("_subCollection") && !destination->SubCollection.empty()) {
    defaults["_subCollection"] = destination->SubCollection;
  }
}

// True for a collection whose name goes on after "Sluttrapport": "abSluttrapportPlanting" passes,
// while "abSluttrapport" and "abSluttrapportTelling" do not. The match is case-sensitive, and both
// the id and the sub-collection must be set.
bool isTypedSluttrapportReportDestination(std::string_view collection,
                                          const appdoc::Destination* destination) {
  if (destination == nullptr || destination->GlobalID.empty() ||
      destination->SubCollection.empty()) {
    return false;
  }
  return collection.contains("Sluttrapport") && !collection.ends_with("Sluttrapport") &&
         !collection.contains("Telling");
}

// The route's view model mainly supplies a name. If the configuration knows that name, its version
// is filled for the destination; if not, the route's own view model is answered.
results::PBByteResult ReportViewModelJSON(const appstate::Snapshot& app,
                                          const appdoc::Route& route) {
  JSONDump(appdoc::RouteForLog(route), "IN  ReportViewModelJSON");
  const std::string name = route.ViewModel ? route.ViewModel->Name : std::string();
  if (!route.ViewModel || !app.config().GetViewModel(name)) {
    log::Debugf("ReportViewModelJSON: no view model %v in the configuration", name);
    if (!route.ViewModel) return rendering::NewByteResVM(app, Errorf("route without view model"));
    return rendering::NewByteResVM(app, *route.ViewModel);
  }
  auto json =
      rendering::populatedViewModel(app, name, route.Destination.value_or(appdoc::Destination{}));
  if (!json) return NewByteResultErr(json.error(), "Navigasjonsfeil");
  // The filled screen holds the job's attributes and the new record's defaults: its name will do.
  log::Debugf("OUT ReportViewModelJSON: %v", name);
  return routing::routifyIntentBytes(app, *json);
}

// The route is a destination written as JSON and escaped for a URL query, so it is unescaped
// before it is checked and read. Each of these steps that fails gives the same navigation error.
results::PBByteResult ReportProto(const appstate::Snapshot& app, std::string_view route) {
  auto unescaped = http::QueryUnescape(route);
  if (!unescaped) return NewByteResultErr(unescaped.error(), "Navigasjonsfeil");
  if (!IsValidJson(*unescaped)) {
    return NewByteResultErr(Errorf("the route is not JSON"), "Navigasjonsfeil");
  }
  appdoc::Destination destination;
  if (Status read = ReadJson(*unescaped, destination); !read) {
    return NewByteResultErr(read.error(), "Navigasjonsfeil");
  }
  log::Debugf("IN ReportProto: %v", ToJson(appdoc::DestinationForLog(destination)).value_or(""));
  const auto no_setup = [&] {
    JSONDump(appdoc::DestinationForLog(destination), "ReportProto destination");
    return results::NewByteResultFailedf("Feil i oppsett, mangler syncdbs %v/col %v", "<nil>",
                                         "<nil>");
  };
  if (app.SyncDbs() == nullptr) return no_setup();
  const std::string& collection = destination.Collection;
  // There are three outcomes to tell apart: an error, no collection, which counts as a faulty
  // setup, and a collection without a feature, which means that the record does not exist yet.
  auto found = syncfeatures::PBFeatureForGlobalIDParams(
      *app.SyncDbs(), destination.GlobalID, collection, {.Language = language::Current()});
  if (!found) return NewByteResultErr(found.error(), "Ukjent datasett %s", collection);
  if (!found->Coll) return no_setup();
  const model::Collection& col = *found->Coll;

  const pb::PBEditConfig editable = jobs::EditConfig(app, collection);
  // Either the host asks for reading only, or the current job is completed and the collection is
  // one that follows its state.
  const bool read_only =
      HasFlag(destination, "readonly") ||
      (jobs::currentJobIsCompleted(app) && jobs::collectionUsesCurrentJobReadOnly(app, collection));
  pb::PBFeature feature;
  if (found->Feature) {
    // An existing record is returned in both cases. When it is read-only its edit config is
    // replaced by an empty one, with the fields at their defaults.
    feature = *std::move(found->Feature);
    *feature.mutable_editconfig() = read_only ? pb::PBEditConfig() : editable;
  } else if (!read_only) {
    if (Status made = NewRecord(app, destination, col, feature); !made) {
      return results::NewByteResultJustErr(made.error());
    }
    *feature.mutable_editconfig() = editable;
  } else if (!HasFlag(destination, "readonly")) {
    // Reached when the completed job alone makes the record read-only: the host did not ask just
    // to look, so this would have been a new registration.
    return results::NewByteResultFailedf("Kan ikke opprette ny registrering på fullført oppdrag");
  } else {
    // The host asked to view a record that does not exist. It gets a blank one, marked as not yet
    // stored, and NewRecord with its position and defaults is not involved.
    auto blank = syncfeatures::PBFeatureForGlobalIDParams(
        *app.SyncDbs(), destination.GlobalID, collection,
        {.CreateNew = true, .Language = language::Current()});
    if (!blank) return results::NewByteResultJustErr(blank.error());
    feature = blank->Feature.value_or(pb::PBFeature());
    pb::PBEditConfig unsaved;
    unsaved.set_objectnotyetpersisted(true);
    *feature.mutable_editconfig() = unsaved;
  }

  // Runs for existing, new and blank records alike, and writes straight into the record's values.
  // A failure here ends the answer, unlike one in reading the attachments.
  if (Status projected = projections::populateConfiguredFeatureProjection(
          app, destination.GlobalID, destination.SubCollection, col, *feature.mutable_values());
      !projected) {
    return NewByteResultErr(projected.error(),
                            "Kan ikke oppsummere planteantall fra tiltaksrapport i kart");
  }
  if (HasFlag(destination, "attachments")) {
    // The owner is the id found in the record's own values, not the one in the destination.
    const std::string owner = model::GlobalIdFromValuesNoErr(col, feature.values());
    auto stored = syncattachments::ListSlimAttachments(*app.SyncDbs(), collection, owner);
    if (!stored) {
      // The record is still answered, but without the attachments part, so the host is not told
      // that it may add files either.
      log::Warnf("Unable to read attachments: %v", stored.error());
    } else {
      pb::PBAttachments& attachments = *feature.mutable_attachments();
      attachments.set_parentfeatureid(owner);
      attachments.set_collection(collection);
      attachments.set_cancreate(!read_only);
      for (const auto& file : *stored) {
        // Only the collection, id and file name are passed on, not the file's content.
        pb::PBAttachmentSlim& slim = *attachments.add_slimattachments();
        slim.set_collection(collection);
        slim.set_globalid(file->GetGlobalID());
        slim.set_filename(file->GetFilename());
      }
    }
  }
  // The record's values may name the forest owner: the log gets its id alone.
  log::Debugf("OUT ReportProto %v", model::GlobalIdFromValuesNoErr(col, feature.values()));
  return results::NewByteResultProto(feature);
}

}  // namespace ovra::screens
