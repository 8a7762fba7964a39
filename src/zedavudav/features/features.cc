/*
 * Makes, saves and reads single features, mostly by passing requests on to the sync, planner and
 * core layers and reshaping their answers. A new feature takes the longest path: it is made from a
 * template, linked to its job, given contractors from the job page, encoded, and then announced
 * through the list pages. The two saves report failure differently: the one through the planner
 * puts it in the response, the one through the core turns it into an error.
 */
#include "zedavudav/features/features.h"

#include <algorithm>
#include <string>
#include <utility>

#include "auth/user/user.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "base/value/json_util.h"
#include "devadav/features/features.h"
#include "devadav/jobs/edit_config.h"
#include "devadav/texts/language_choice.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "planner/featuresave/featuresave.h"
#include "schema/json/message_json.h"
#include "schema/wire/wire.h"
#include "sync/features/by_global_id.h"

namespace ovra::features {
namespace {

// Every job field whose name starts with this is copied to the field of the same name, for example
// "_workTeamOrgNumPL".
constexpr std::string_view kWorkTeamPrefix = "_workTeamOrgNum";

// Empty when the user cannot be read or has no first name, so a failed lookup does not keep a
// feature from being made.
std::string CreatorName(const appstate::Snapshot& app) {
  const Result<pb::PBUser> user = auth::PBGetMe(app.auth());
  if (!user || user->firstname().empty()) return {};
  return user->firstname() + " " + user->lastname();
}

// The reference collection is the job's subcollection, not the collection of the job itself. A
// value that cannot be set is logged, and the feature is still made without it.
void LinkToJob(const model::Collection& col, pb::PBValues& values, const svc::JobId& job,
               const std::string& feature_collection) {
  if (const Status set = model::SetValueForAttrName(col, values, "_parentGlobalId", job.globalid());
      !set) {
    log::Warnf("Unable to set parent global id for %v: %v", feature_collection, set.error());
  }
  if (const Status set =
          model::SetValueForAttrName(col, values, "_referenceCollection", job.subcollection());
      !set) {
    log::Warnf("Unable to set ref col for %v: %v", job.subcollection(), set.error());
  }
}

// The contractors of the job on the job page. A request for another job gets none of them: the
// planner keeps a measure's contractors where its own job has none.
void copyWorkTeamFields(editstate::EditState& edits, const model::Collection& col,
                        pb::PBValues& values, const svc::NewFeatureRequestJobId& request) {
  // Held until this function returns, because the page, its collection and the job values below
  // are references into the locked state. The caller announces the new feature only afterwards,
  // when the lock is free again.
  const auto state = edits.Lock();
  const std::optional<editstate::EditFeature>& page = state->curEditFeature;
  if (!page || !page->parent.col) {
    log::Warn("Unable to copy work team fields, curEditFeature is nil");
    return;
  }
  const model::Collection& jobs = *page->parent.col;
  // A request without a job skips this check and gets the contractors of whatever job the page
  // holds.
  if (request.has_jobid()) {
    const svc::JobId& job = request.jobid();
    // The ids must match, but the collection is compared only when the request names one.
    const bool same_job = page->ParentGlobalId() == job.globalid() &&
                          (job.collection().empty() || job.collection() == jobs.Name);
    if (!same_job) {
      log::Debugf("Not copying work team fields: the job page holds %v, not %v",
                  page->ParentGlobalId(), job.globalid());
      return;
    }
  }
  const pb::PBValues& job_values = page->parent.feature.values();
  for (const pb::PBField& field : jobs.Fields.fields()) {
    if (!field.name().starts_with(kWorkTeamPrefix)) continue;
    const Result<std::optional<std::string>> value =
        model::StringValueForAttrName(jobs, job_values, field.name());
    if (!value) {
      log::Warnf("Unable to get %v from feature in %v: %v", field.name(), jobs.Name, value.error());
      continue;
    }
    // An empty contractor is not copied, so it cannot overwrite a value the new feature already
    // has from its template.
    if (!*value || (*value)->empty()) continue;
    // The outer Result and the inner optional have both been checked by now, hence the double
    // dereference. A field that the new feature's collection does not take is logged, and the loop
    // goes on with the next.
    if (const Status set = model::SetValueForAttrName(col, values, field.name(), **value); set) {
      log::Debugf("Sat work org %v for field %v", **value, field.name());
    } else {
      log::Warnf("Unable to set org num %v to new feature in col %v for field %v: %v", **value,
                 col.Name, field.name(), set.error());
    }
  }
}

}  // namespace

Result<pb::PBCollections> Collections(const appstate::Snapshot& app) {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  // The rules depend on the collection alone, so the template is ignored. The app is captured by
  // reference, so the lambda must not outlive this call.
  const auto edit_config = [&](const std::string& collection, const auto& /*feature_template*/)
      -> std::optional<pb::PBEditConfig> { return jobs::EditConfig(app, collection); };
  return dbs->Collections(apptexts::GetLanguage(app.store()), edit_config);
}

Result<svc::NewFeatureResponse> NewFeature(const appstate::Snapshot& app, lists::ListPages& lists,
                                           editstate::EditState& edits,
                                           const svc::NewFeatureRequestJobId& request) {
  JSONDump(request, "NewFeature");
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  const std::string& collection = request.featurecollection();
  ASSIGN_OR_RETURN(pb::PBFeature feature,
                   syncfeatures::NewFeature(*dbs, collection,
                                            {.TemplateName = request.templatename(),
                                             .ClientId = app.login().ClientID,
                                             .CreatorName = CreatorName(app),
                                             .Language = apptexts::GetLanguage(app.store())}));
  // The definition of the collection is needed to set values by attribute name, as the two steps
  // below do.
  ASSIGN_OR_RETURN(const model::CollectionPtr col, dbs->CollectionNamed(collection));
  if (request.has_jobid()) {
    LinkToJob(*col, *feature.mutable_values(), request.jobid(), collection);
  }
  // Runs also without a job in the request, unlike the link above.
  copyWorkTeamFields(edits, *col, *feature.mutable_values(), request);
  // Has to come after the link and the contractors, or the returned bytes would lack them.
  ASSIGN_OR_RETURN(std::string bytes, wire::Encode(feature));

  // Every step that can fail lies above, so a request that ends in an error announces nothing. The
  // event carries a count but no ids.
  pb::PBCallback event;
  event.mutable_synccollectionupdate()->set_collectionname(collection);
  event.mutable_synccollectionupdate()->set_numupdates(1);
  lists.PassCallback(app, event);

  svc::NewFeatureResponse response;
  response.set_pbfeature(std::move(bytes));
  response.set_geometrytype(col->GeometryType);
  return response;
}

svc::PersistFeatureResponse PersistFeature(planner::Planner* planner,
                                           const svc::PersistFeatureRequest& request) {
  svc::PersistFeatureResponse response;
  // The planner is dereferenced below, so a missing one is answered here as a failure.
  if (planner == nullptr) {
    response.set_failure("configClient is required");
    return response;
  }
  planner::ByteResult saved = planner::SavePBSlimFeature_PBSlimFeature(
      planner->env(), planner->state(), request.pbslimfeature(), request.featurecollection());
  // Bytes and failure are both passed on as the planner gave them, without a check here.
  response.set_updatedpbslimfeature(std::move(saved.Bytes));
  response.set_failure(std::move(saved.Failure));
  return response;
}

svc::FeatureForGlobalIdResponse FeatureForGlobalId(const appstate::Snapshot& app,
                                                   const svc::FeatureForGlobalIdRequest& request) {
  // The core's result is moved, not decoded, so bytes that cannot be read would show up only at
  // the caller.
  results::PBByteResult found =
      appfeatures::FeatureForGlobalID(app, request.globalid(), request.collection());
  svc::FeatureForGlobalIdResponse response;
  response.set_pbslimfeature(std::move(found.Bytes));
  response.set_failure(std::move(found.Failure));
  return response;
}

// The core takes and gives bytes, so the feature is encoded on the way in and decoded on the way
// out. The answer is the feature as the core returned it, not the one in the request.
Result<pb::PBSlimFeature> SavePBSlimFeature_PBSlimFeature(
    const appstate::Snapshot& app, const svc::SavePBSlimFeatureRequest& request) {
  ASSIGN_OR_RETURN(const std::string bytes, wire::Encode(request.pbslimfeature()));
  const results::PBByteResult saved =
      appfeatures::SavePBSlimFeature_PBSlimFeature(app, bytes, request.collection());
  // Looked at before the bytes, so that the caller gets the reason of the save and not a decoding
  // error or an empty feature.
  if (!saved.Failure.empty()) return Error(saved.Failure);
  pb::PBSlimFeature feature;
  // The save has already succeeded here; an error from this point on concerns only the reading of
  // its answer.
  if (const Status read = wire::Decode(saved.Bytes, feature); !read) {
    log::Errorf("Unable to decode the saved feature of %v: %v", request.collection(), read.error());
    return read.error();
  }
  return feature;
}

}  // namespace ovra::features
