/*
 * Makes a feature in memory, in steps that each add to the same message. newFeature_PBFeature()
 * takes the values from a template, then ties them to the current job, places a point at the user,
 * fills in the count fields, links the feature to a stand and adds what may be edited. The id must
 * be in the values before the geometry is made, since the geometry copies it. A missing login,
 * collection or template, a refused position and a failed stand link end the call; other failures
 * are logged and the feature is returned without that part.
 */
#include "devadav/features/new_feature.h"

#include <string>
#include <utility>

#include "auth/user/user.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "base/value/json_util.h"
#include "devadav/controlcounts/collections.h"
#include "devadav/donework/count_fields.h"
#include "devadav/donework/done_work.h"
#include "devadav/jobs/attributes.h"
#include "devadav/jobs/edit_config.h"
#include "devadav/location/location.h"
#include "devadav/standlink/stand_link.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "org/companies/registry.h"
#include "org/geomjobtypes/job_types.h"
#include "sync/features/by_global_id.h"
#include "sync/views/stand_choices.h"

namespace ovra::appfeatures {
namespace {

// Empty stands for the collection's first.
std::string UsualTemplateOf(std::string_view collection) {
  // Only track logs have a usual template of their own. "UMSporlogg" gets
  // "Gravemaskin/markberedning", as does a track log whose prefix belongs to no known company; the
  // first text is for the one company tested here.
  if (!collection.ends_with("Sporlogg")) return "";
  const companies::Company* owner = companies::ByPrefix(collection);
  return owner != nullptr && companies::IsTjodla(owner->orgnum()) ? "Sporlogg, markberedning"
                                                                  : "Gravemaskin/markberedning";
}

// A value that may be personal, such as a default naming who registers, is left out of the log.
void SetText(const model::Collection& col, pb::PBFeature& feature, std::string_view attribute,
             const std::string& text, bool log_value = true) {
  // A failure stops here, so one attribute that the collection does not take leaves the rest of
  // the feature to be filled in. The warning still names the attribute when the value is withheld.
  const Status set = model::SetValueForAttrName(col, *feature.mutable_values(), attribute, text);
  if (!set) {
    log::Warnf("Unable to set value %v for %v into %v: %v", log_value ? text : "", attribute,
               col.Name, set.error());
  }
}

void setWorkTeamOrgNum(const appstate::Snapshot& app, const appstate::CurrentJob& job,
                       const model::Collection& col, pb::PBFeature& feature) {
  // The team is looked up from the job, not from the user. When it cannot be read or is empty,
  // both fields are left as they were.
  const Result<std::string> org_num =
      donework::WorkTeamOrgNum(app, job.Collection, job.SubCollection, job.GlobalID);
  if (!org_num) return log::Warnf("Unable to get team for current job: %v", org_num.error());
  if (org_num->empty()) return log::Warn("Current job has no team");

  // Asks for the field first, because not every collection has it and SetText() would log a
  // warning for each feature made there.
  const auto set_if_there = [&](std::string_view attribute) {
    if (col.ContainsField(attribute)) SetText(col, feature, attribute, *org_num);
  };
  set_if_there(jobs::kWorkTeamOrgNum);
  // The second field depends on the kind of job. A subcollection with no known job type gives
  // null, and then only the common field is written.
  if (const auto* job_type = geomjobtypes::JobTypeForCollection(job.SubCollection)) {
    set_if_there(job_type->WorkTeamOrgNumField());
  }
}

// Only a count that must be made in a stand cannot do without a position.
Status PlaceAtUser(const appstate::Snapshot& app, const model::Collection& col,
                   std::string_view collection, pb::PBFeature& feature) {
  // The actual cause goes to the log only. For a strict count the caller gets the general text
  // about the position instead, and for other points the feature goes on without a geometry.
  const Status placed = setGeometryBasedOnGps(app, col, feature);
  if (placed) return {};
  log::Warnf("Unable to set geometry based on GPS: %v", placed.error());
  if (controlcounts::RequiresStrictGpsForTelling(collection)) return standlink::StrictGpsError();
  return {};
}

}  // namespace

Result<pb::PBFeature> newFeature_PBFeature(const appstate::Snapshot& app,
                                           std::string_view collection,
                                           std::string_view template_name,
                                           std::string_view global_id) {
  // Checked first, as the client id is passed on to the template step below.
  if (app.login().ClientID.empty()) return Errorf("client id not set");
  log::Debugf("_newFeature_PBFeature %v %v", collection, template_name);

  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  // An empty global id asks for a random one. A template name from the caller is used as it is,
  // and only an empty one leads to the usual template.
  const syncfeatures::NewFeatureOptions options{.TemplateName = template_name.empty()
                                                                    ? UsualTemplateOf(collection)
                                                                    : std::string(template_name),
                                                .ClientId = app.login().ClientID,
                                                .CreatorName = auth::GetFullName(app.auth()),
                                                .Language = language::Current(),
                                                .GlobalId = std::string(global_id)};
  ASSIGN_OR_RETURN(const model::CollectionPtr col, dbs->CollectionNamed(collection));
  ASSIGN_OR_RETURN(pb::PBFeature feature, syncfeatures::NewFeature(*col, options, app.clock()));

  setCommonFields(app, *col, feature);
  // A position is a single point, so features of other geometry types are not placed here.
  if (col->GeometryType == pb::POINT) {
    RETURN_IF_ERROR(PlaceAtUser(app, *col, collection, feature));
  }
  // Not fatal: the feature is still returned when its counts cannot be worked out.
  if (const Status counted = donework::updateDoneWorkControlCountFields(app, collection, feature);
      !counted) {
    log::Errorf("Unable to update done work control counts: %v", counted.error());
  }
  // Unlike the counts above, a failure here ends the call, and the feature built so far is
  // dropped.
  if (const Status linked = standlink::trySetGeomGlobalIdBasedOnCurrentLocation(app, *col, feature);
      !linked) {
    log::Warnf("Unable to set geom global id based on cur location: %v", linked.error());
    return linked.error();
  }
  *feature.mutable_editconfig() = jobs::EditConfig(app, collection);
  return feature;
}

results::PBByteResult NewFeature_PBFeature(const appstate::Snapshot& app,
                                           std::string_view collection,
                                           std::string_view template_name) {
  const Result<pb::PBFeature> feature = newFeature_PBFeature(app, collection, template_name);
  // Both branches become one result type, so a failure to make the feature and a failure to encode
  // it reach the host the same way.
  return results::NewByteResult(feature ? wire::Encode(*feature) : feature.error());
}

void setCommonFields(const appstate::Snapshot& app, const model::Collection& col,
                     pb::PBFeature& feature, const appdoc::Destination* destination) {
  // Written before the job's fields, so the job wins: a default for the parent id is overwritten
  // below when there is a job. Without a job the defaults are all that is set.
  if (destination != nullptr && destination->NewFeatureDefaults) {
    for (const auto& [attribute, text] : *destination->NewFeatureDefaults) {
      SetText(col, feature, attribute, text, false);
    }
  }
  // Read once into a local value, so the team, the parent and the subcollection written below come
  // from the same job even if another is chosen meanwhile.
  const std::optional<appstate::CurrentJob> job = app.env().currentJob.Get();
  if (!job) return log::Warn("Unable to set common fields, missing current job");
  JSONDump(*job, "Current job");

  setWorkTeamOrgNum(app, *job, col, feature);
  SetText(col, feature, jobs::kParentGlobalId, job->GlobalID);
  SetText(col, feature, jobs::kSubCollection, job->SubCollection);
  // Without open databases only the list of stands to choose from is left out.
  if (const syncdbs::SyncDbs* dbs = app.SyncDbs()) {
    syncviews::PopulateBestandStrDropDown(*dbs, feature, job->GlobalID, job->SubCollection);
  }
}

Status setGeometryBasedOnGps(const appstate::Snapshot& app, const model::Collection& col,
                             pb::PBFeature& feature) {
  log::Debugf("setGeometryBasedOnGps for col %v", col.Name);
  // Returns before the feature is touched, so without a position it keeps the geometry it had.
  ASSIGN_OR_RETURN(const geometry::PointGeometry position,
                   location::getCurrentLocationAsPointGeometry(app));
  ASSIGN_OR_RETURN(std::string json, ToJson(position));
  log::Debugf("Setting geometry to gps position%v", json);

  // Built apart and then put in whole, so nothing of an earlier geometry is left in the message.
  // The id comes from the values, which must therefore be filled in before this call.
  pb::PBGeometry geometry;
  geometry.set_globalid(model::GlobalIdFromValuesNoErr(col, feature.values()));
  geometry.set_geom(std::move(json));
  *feature.mutable_geometry() = std::move(geometry);
  return {};
}

}  // namespace ovra::appfeatures
