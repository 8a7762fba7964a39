/*
 * Turns a request for one measure of a job into an action document, has the dispatcher perform it,
 * and answers the route to the job's menu. Activating and opening take the same path: check the
 * request, check the measure, perform the action, build the route. Both checks come before the
 * action because that is the step that changes state, so a refused request leaves nothing behind.
 * The functions keep no state of their own; what they change is reached through the snapshot. The
 * last two functions only encode the outcome for the host.
 */
#include "devadav/overviewmap/overview_jobs.h"

#include <utility>
#include <vector>

#include "base/http/url.h"
#include "devadav/actions/dispatcher.h"
#include "devadav/documents/intent.h"
#include "devadav/joblayer/measures.h"
#include "devadav/jobs/company.h"
#include "devadav/routing/routify.h"
#include "devadav/state/job_lists.h"
#include "org/geomjobtypes/job_types.h"

namespace ovra::overviewmap {
namespace {

constexpr char kEndReport[] = "Sluttrapport";
constexpr char kDoneWork[] = "DoneWork";

// Leaving out create_in gives an empty CreateInCollection, as for the done work; the end reports
// name their target collection.
appdoc::CreateFeatureAction NewFeature(std::string_view tag, std::string_view collection,
                                       std::string_view sub_collection, std::string_view global_id,
                                       std::string create_in = {}) {
  return {.Tag = std::string(tag),
          .Collection = std::string(collection),
          .SubCollection = std::string(sub_collection),
          .GlobalID = std::string(global_id),
          .CreateInCollection = std::move(create_in)};
}

// The end report's id, its parent and the contractor of the job type.
std::vector<appdoc::FieldValue> EndReportDefaults(std::string own_id, std::string_view global_id) {
  // The three fields are filled in different ways: the first has both a mode and a text, the
  // parent is plain text without a mode, and the organisation number has a mode but no text, as
  // its value is not known here.
  return {{.FieldName = "_globalId",
           .SetMode = appdoc::kSetModeGlobalId,
           .StringValue = std::move(own_id)},
          {.FieldName = "_parentGlobalId", .StringValue = std::string(global_id)},
          {.FieldName = "_workTeamOrgNum", .SetMode = appdoc::kSetModeWorkTeamOrgNum}};
}

// Called after the action has been performed, so an error from here means that the route could not
// be built, not that the action was refused.
Result<pb::OverviewMapJobRouteResponse> RouteResponse(const appstate::Snapshot& app,
                                                      std::string_view global_id,
                                                      std::string_view collection,
                                                      std::string_view sub_collection) {
  ASSIGN_OR_RETURN(const std::string route,
                   overviewMapJobMenuRoute(app, global_id, collection, sub_collection),
                   "build jobMenu route");
  pb::OverviewMapJobRouteResponse response;
  response.set_route(route);
  return response;
}

results::PBByteResult AsBytes(const Result<pb::OverviewMapJobRouteResponse>& response) {
  // The response may be read only after this check, since a failed result holds an error in its
  // place.
  if (!response) return results::NewByteResultJustErr(response.error());
  return results::NewByteResultProto(*response);
}

}  // namespace

Status ensureOverviewMapRequestValid(const appstate::Snapshot& app, std::string_view global_id,
                                     std::string_view collection, std::string_view sub_collection) {
  // Tested before the texts, so after a logout even a complete request gets this error. The
  // message below quotes all three texts, which shows an empty one as "".
  if (app.SyncDbs() == nullptr) return Errorf("overview map: missing sync dbs");
  if (global_id.empty() || collection.empty() || sub_collection.empty()) {
    return Errorf("overview map: missing globalID/collection/subCollection (%q, %q, %q)", global_id,
                  collection, sub_collection);
  }
  return {};
}

Result<std::string> overviewMapJobTypeString(std::string_view sub_collection) {
  // The lookup gives null for an unknown text, so the null test must come before ColName is called
  // on the type. For "UMPSaaingGeom" the type's own collection name is the same text, and the
  // answer is "Saaing". For "Planting" a type is found, but its collection name differs, so the
  // text is refused like an unknown one.
  const geomjobtypes::GeomJobType* type = joblayer::jobTypeForRaw(sub_collection);
  // A job type's name finds a type too, but it is no measure of the job: its work team, done work,
  // map and instruction are all found by the measure's geometry collection, so activating by it
  // would list the job and then fail.
  if (type != nullptr && type->ColName(sub_collection) != sub_collection) type = nullptr;
  if (type == nullptr) {
    return Errorf("unknown subCollection %q — no matching GeomJobType", sub_collection);
  }
  // An empty torso would make the type's report collection the same as the common one, for example
  // "UMSluttrapport" for both.
  if (type->GeomColTorso.empty()) {
    return Errorf("job type for %q has empty GeomColTorso", sub_collection);
  }
  return type->GeomColTorso;
}

Result<appdoc::Action> buildOverviewMapActivateAction(std::string_view global_id,
                                                      std::string_view collection,
                                                      std::string_view sub_collection) {
  // For collection "UMRAravadaded" the prefix is "UM". With measure "UMPMarkberedningGeom" the
  // torso is "Markberedning", and the two reports go to "UMSluttrapportMarkberedning" and
  // "UMSluttrapport".
  const std::string prefix = jobs::ForestCompanyPrefix(collection);
  ASSIGN_OR_RETURN(const std::string torso, overviewMapJobTypeString(sub_collection));
  const std::string c(collection);
  const std::string s(sub_collection);
  const std::string g(global_id);

  appdoc::CreateFeatureAction type_report =
      NewFeature(kEndReport, c, s, g, prefix + kEndReport + torso);
  // The report in the type's own collection takes the job's id as its own, so id and parent are
  // equal.
  type_report.DefaultValues = EndReportDefaults(g, g);
  appdoc::CreateFeatureAction job_report = NewFeature(kEndReport, c, s, g, prefix + kEndReport);
  // The common collection receives reports for different measures of a job, so the measure is part
  // of the id: job "g" gives "g_UMPMarkberedningGeom". With the bare job id, two measures of one
  // job would share an id there.
  job_report.DefaultValues = EndReportDefaults(g + "_" + s, g);

  // Designated initialisers must follow the order in which Action declares its fields, so a new
  // one has to go in its declared place. The placeholders in Filename are left in the action as
  // they stand; they are not filled in here.
  return appdoc::Action{
      .Name = appstate::kActivatedJobs,
      .LoadingMessage = "Klargjor oppdrag",
      .AddToCache =
          appdoc::CacheAction{
              .Collection = c, .SubCollection = s, .GlobalID = g, .GlobalIdFieldName = "_globalId"},
      .CreateFeatureActions = {std::move(type_report), std::move(job_report),
                               NewFeature(kDoneWork, c, s, g)},
      .PrepOffline = appdoc::PrepOfflineAction{.SubCollection = s, .Collection = c, .GlobalID = g},
      .SyncAttachments =
          appdoc::AttachmentSyncAction{
              .Collection = c,
              .SubCollection = s,
              .GlobalID = g,
              .Filename = "arbeidsinstruks-{{subCollection}}{{language}}.pdf"},
      .RefreshViewModels = {{.TargetType = "jobsList", .ViewModelName = "activeJobsList"}},
      .SetCurrentJob = appdoc::CurrentJobAction{.Collection = c, .SubCollection = s, .GlobalID = g},
  };
}

Result<std::string> overviewMapJobMenuRoute(const appstate::Snapshot& app,
                                            std::string_view global_id, std::string_view collection,
                                            std::string_view sub_collection) {
  const appdoc::Destination destination = {.TargetType = "jobMenu",
                                           .ViewModelName = "jobMenu",
                                           .Collection = std::string(collection),
                                           .SubCollection = std::string(sub_collection),
                                           .GlobalID = std::string(global_id),
                                           .Notes = "Meny for valgt jobb"};
  ASSIGN_OR_RETURN(const std::string encoded, routing::routifyObjJson(app, destination));
  if (encoded.empty()) return Errorf("overviewMapJobMenuRoute: encoded destination is nil");
  // Escaping keeps characters of the JSON such as "/", "?" and "&" from being read as part of the
  // route, so the first "/" always ends the target type.
  return destination.TargetType + "/" + http::QueryEscape(encoded);
}

Result<pb::OverviewMapJobRouteResponse> OverviewMapActivateJob(
    const appstate::Snapshot& app, const rendering::ScreenTable& screens,
    std::string_view global_id, std::string_view collection, std::string_view sub_collection) {
  RETURN_IF_ERROR(ensureOverviewMapRequestValid(app, global_id, collection, sub_collection));
  // The whole action is built before any of it is performed, so an unknown measure fails here with
  // nothing changed.
  ASSIGN_OR_RETURN(const appdoc::Action action,
                   buildOverviewMapActivateAction(global_id, collection, sub_collection),
                   "build activate action");
  RETURN_IF_ERROR(appactions::performAction(app, screens, action, ""), "perform activate action");
  return RouteResponse(app, global_id, collection, sub_collection);
}

Result<pb::OverviewMapJobRouteResponse> OverviewMapOpenJob(const appstate::Snapshot& app,
                                                           const rendering::ScreenTable& screens,
                                                           std::string_view global_id,
                                                           std::string_view collection,
                                                           std::string_view sub_collection) {
  RETURN_IF_ERROR(ensureOverviewMapRequestValid(app, global_id, collection, sub_collection));
  // Before the job is made current: a measure that is none would fail only after that.
  RETURN_IF_ERROR(overviewMapJobTypeString(sub_collection), "perform open action");
  const std::string c(collection);
  const std::string s(sub_collection);
  const std::string g(global_id);
  // Without AddToCache, opening leaves the list of activated jobs as it is. There are no end
  // reports, offline preparation or instruction download either; the done work is requested here
  // as well as on activation.
  const appdoc::Action action = {
      .Name = "Åpne oppdrag",
      .CreateFeatureActions = {NewFeature(kDoneWork, c, s, g)},
      .SetCurrentJob = appdoc::CurrentJobAction{.Collection = c, .SubCollection = s, .GlobalID = g},
  };
  RETURN_IF_ERROR(appactions::performAction(app, screens, action, ""), "perform open action");
  return RouteResponse(app, global_id, collection, sub_collection);
}

// An error becomes the Failure text of the answer, with no bytes, so the host needs no other
// channel to learn of it.
results::PBByteResult OverviewMapActivateJob_OverviewMapJobRouteResponse(
    const appstate::Snapshot& app, const rendering::ScreenTable& screens,
    std::string_view global_id, std::string_view collection, std::string_view sub_collection) {
  return AsBytes(OverviewMapActivateJob(app, screens, global_id, collection, sub_collection));
}

results::PBByteResult OverviewMapOpenJob_OverviewMapJobRouteResponse(
    const appstate::Snapshot& app, const rendering::ScreenTable& screens,
    std::string_view global_id, std::string_view collection, std::string_view sub_collection) {
  return AsBytes(OverviewMapOpenJob(app, screens, global_id, collection, sub_collection));
}

}  // namespace ovra::overviewmap
