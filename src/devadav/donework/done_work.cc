/*
 * Keeps one done-work record per stand of a job and measures what those records cover.
 * BuildDoneWorkWrap looks up the contractor and the job's stands, reads the present records
 * through ReadDoneWorkWrap, and then lets ensureFeatureExist merge each stand into its stored
 * record. That step writes to the database only when more than the stamp would change, and it
 * updates the wrapper to match, so the result needs no second read. Area and PerformedElevation
 * work on the geometries in the wrapper and do not touch the database.
 */
#include "devadav/donework/done_work.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/error/kinds.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "base/text/strings.h"
#include "devadav/jobs/attributes.h"
#include "devadav/jobs/company.h"
#include "devadav/jobs/job_feature.h"
#include "geo/geometry/geometry.h"
#include "model/bookkeeping/common_fields.h"
#include "model/collection/fields.h"
#include "model/collection/new_feature.h"
#include "model/collection/read_values.h"
#include "model/collection/value_texts.h"
#include "model/logic/write_values.h"
#include "model/stored/convert.h"
#include "org/geomjobtypes/job_types.h"
#include "sync/features/by_global_id.h"

namespace ovra::donework {
namespace {

using appstate::Snapshot;

constexpr std::string_view kModifiedBy = "_modifiedBy";

// This matches on the parent id alone. In the done-work collection that takes in records of the
// job's other job types too, so ReadDoneWorkWrap has to filter them.
Result<model::DBFeatures> RowsOfJob(const store::Reader& db, std::string_view job_global_id) {
  return db.GetFeaturesByIndexedAttribute({}, jobs::kParentGlobalId, job_global_id);
}

// A number of 0 or below is a value that the contractor reported too; only a date of 0 is none.
bool IsFilledIn(const model::Collection& col, const pb::PBValues& values, std::string_view name) {
  if (model::HasValueNoErr(col, values, name)) return true;
  // A failed lookup counts as not filled in, just like an absent value.
  const pb::PBValue* entry = model::valueForAttrName(col, values, name).value_or(nullptr);
  if (entry && entry->has_doubleval()) {
    const pb::PBField* field = col.FieldForName(name);
    // A slope of 0.0 is thus filled in and kept, while a visit date of 0.0 gives way to the
    // stand's date.
    return field && !model::IsDateField(*field);
  }
  // A table counts as filled in as soon as it has one row, whatever its cells hold.
  return entry && !entry->tableval().rows().empty();
}

// Only fields that both collections have by name are copied. A field that fails is logged and
// skipped, so one bad value does not hold back the others.
void copyValuesFromGeomIfNotSet(const model::Collection& stands, const pb::PBValues& stand,
                                const model::Collection& col, pb::PBValues& done_work) {
  for (const pb::PBField& field : stands.Fields.fields()) {
    const std::string& name = field.name();
    // System fields such as the type describe the stand's own record and must not spill over to
    // the done work. The title is the exception, since it names the stand.
    if (model::IsSystemField(field) && name != "_title") continue;
    if (!col.FieldForName(name) || IsFilledIn(col, done_work, name)) continue;

    // The value is read by the stand collection's field id but written by name, because the id
    // belongs to that collection alone.
    const Result<const pb::PBValue*> source = model::valueForAttrId(stands, stand, field.fieldid());
    if (!source) {
      log::Warnf("Unable to get srcValue for field %v: %v", name, source.error());
      continue;
    }
    if (!*source) continue;  // Copying nothing could only erase a 0 that the user has entered.
    // The two fields may differ in type, so the value is passed as convertible: the text "250"
    // becomes the number 250 in an integer field.
    const Status set =
        model::SetValueForAttrName(col, done_work, name, model::ConvertibleValue(**source));
    if (!set) {
      log::Warnf("copyValuesFromGeomIfNotSet col %v could not set value for %v: %v", stands.Name,
                 name, set.error());
      continue;
    }
    // The value may be what the user typed: a stand's name may name a person.
    log::Infof("copyValuesFromGeomIfNotSet col %v sat value for %v to %v", stands.Name, name,
               text::TextSizeForLog(model::ValueAsStringForAttribute(**source)));
  }
}

// The last with that global id, or null.
Result<model::DBFeature*> FindFeature(DoneWorkWrap& wrap, std::string_view global_id) {
  // The pointer goes into wrap.DWFeatures and is good only until that vector grows.
  // ensureFeatureExist appends only when nothing was found, so it does not use a stale one.
  model::DBFeature* found = nullptr;
  for (model::DBFeature& feature : wrap.DWFeatures) {
    const Result<std::string> id = model::GlobalIdFromValues(*wrap.DWCol, feature.Values);
    if (!id) {
      log::Errorf("Performed work missing globalID: %v", id.error());
      // One record without a readable id ends the search, even if a match was already found. The
      // caller then stores and appends nothing for its stand.
      return id.error();
    }
    if (*id == global_id) found = &feature;
  }
  return found;
}

// The values can only be read with the field ids of their own collection, so the two travel
// together.
struct Stand {
  model::CollectionPtr col;
  model::DBFeature feature;
};

Result<Stand> ReadStand(const Snapshot& app, std::string_view collection,
                        std::string_view global_id) {
  ASSIGN_OR_RETURN(const auto stands, app.GetSyncDb(collection), "could not get db for %v",
                   collection);
  ASSIGN_OR_RETURN(auto col, app.SyncDbs()->CollectionNamed(collection));
  ASSIGN_OR_RETURN(auto feature, stands->db().GetFeatureForGlobalId(global_id),
                   "could not get feature for %v", global_id);
  // A stand that is not there comes back as a success without a value, and is turned into an error
  // here so that no done work is made for it.
  if (!feature) return Errorf("could not get feature for %v: not found", global_id);
  // Having no geometry at all is accepted. Bytes that cannot be decoded are an error, because they
  // would otherwise look like a missing geometry and replace the one stored with the done work.
  if (!feature->Geometry.GeomBytes.empty() && !feature->Geometry.Geometry()) {
    return Errorf("could not get feature for %v: unreadable geometry", global_id);
  }
  return Stand{std::move(col), *std::move(feature)};
}

// The stored values, and not the wrapper's: a record that does not name its job yet is not in
// there, and a blank one in its place would throw away what the contractor has reported.
pb::PBValues StoredOrBlankValues(const model::Collection& col,
                                 const std::optional<model::DBFeature>& stored,
                                 std::string_view global_id) {
  // A stored row without values is treated like no row, and gets the values of a new feature.
  if (stored && !stored->Values.values().empty()) return stored->Values;
  return model::NewFeature(col, global_id).values();
}

// Whether the values and the geometry say more than the stored ones, beyond who stamped them and
// when. A fresh stamp alone would send the record to the server again each time a page shows the
// job, and there it would win over what the contractor has reported since.
bool ChangesMoreThanTheStamp(const model::Collection& col,
                             const std::optional<model::DBFeature>& stored, pb::PBValues values,
                             const geometry::Geometry* geom) {
  if (!stored || !geometry::Equals(stored->Geometry.Geometry(), geom)) return true;
  // The stored name is put into the new values before comparing. If the contractor stamped the
  // record and this device has just stamped the new values, that difference alone then counts for
  // nothing. The values are a copy, so the caller keeps its own stamp.
  const std::string stamped_by =
      model::StringValueForAttrNameNoErr(col, stored->Values, kModifiedBy);
  // When the stamp cannot be evened out the answer is that something changed, and the record is
  // written.
  if (!model::SetValueForAttrName(col, values, kModifiedBy, Value(stamped_by))) return true;
  return !model::KeyValuesEquals(col, stored->Values, values);
}

// Everything that can be missing is read before the first write, so a stand that fails there
// leaves both the database and the wrapper as they were.
Status ensureFeatureExist(const Snapshot& app, DoneWorkWrap& wrap, std::string_view global_id,
                          std::string_view org_num) {
  const model::Collection& col = *wrap.DWCol;
  ASSIGN_OR_RETURN(Stand stand, ReadStand(app, wrap.SubCollection, global_id));
  ASSIGN_OR_RETURN(model::DBFeature* const listed, FindFeature(wrap, global_id));
  ASSIGN_OR_RETURN(const auto client, app.GetSyncDb(col.Name));
  ASSIGN_OR_RETURN(const std::optional<model::DBFeature> stored,
                   client->db().GetFeatureForGlobalId(global_id));
  pb::PBValues values = StoredOrBlankValues(col, stored, global_id);

  // This comes after the stored values are loaded, so that the stand only fills gaps in what was
  // reported.
  copyValuesFromGeomIfNotSet(*stand.col, stand.feature.Values, col, values);
  // Unlike the copied values, these three are overwritten each time, so a new contractor on the
  // job reaches the record. ReadDoneWorkWrap finds the record again by the job id and the stand
  // collection.
  RETURN_IF_ERROR(model::SetValueForAttrName(col, values, jobs::kWorkTeamOrgNum, org_num));
  RETURN_IF_ERROR(
      model::SetValueForAttrName(col, values, jobs::kSubCollection, wrap.SubCollection));
  RETURN_IF_ERROR(
      model::SetValueForAttrName(col, values, jobs::kParentGlobalId, wrap.ParentGlobalID));

  const std::string& client_id = app.login().ClientID;
  // This is borrowed from the stand, so its last use has to come before the stand's geometry is
  // moved into the saved feature.
  const geometry::Geometry* geom = stand.feature.Geometry.Geometry();
  // The stamp is set before the comparison, which is why the comparison must disregard it.
  model::SetCommonFeatureFields(col, client_id, geom, values, elevation::DefaultClient(),
                                app.clock());
  if (ChangesMoreThanTheStamp(col, stored, values, geom)) {
    RETURN_IF_ERROR(
        client->db().insertOrUpdateGeometry({}, global_id, values, geom, client_id, wrap.DWCol));
  } else {
    // Nothing was written, so the wrapper must show the stored values and not the fresh stamp. A
    // stored record is certain to exist here, since its absence counts as a change.
    values = stored->Values;
  }

  model::DBFeature saved = {std::move(stand.feature.Geometry), std::move(values)};
  if (listed) {
    *listed = std::move(saved);
  } else {
    // The record may be new, or it was stored without naming this job and job type and was
    // therefore not in the wrapper.
    wrap.DWFeatures.push_back(std::move(saved));
    log::Debugf("Created performed feature for %v", global_id);
  }
  return {};
}

}  // namespace

std::string DoneWorkCollection(std::string_view collection) {
  return jobs::ForestCompanyPrefix(collection) + "DoneWork";
}

double DoneWorkWrap::Area() const {
  double total = 0;
  for (const model::DBFeature& feature : DWFeatures) {
    const geometry::Geometry* geom = feature.Geometry.Geometry();
    if (!geom) {
      log::Warnf("Performed work geometry is nil for %v",
                 model::GlobalIdFromValuesNoErr(*DWCol, feature.Values));
    } else if (const auto* polygons = geom->As<geometry::MultiPolygon>()) {
      // The sign of a computed area depends on which way the rings run, so it is dropped.
      // Otherwise two stands could cancel each other out.
      const double area = std::abs(geometry::Area(*polygons));
      log::Debugf("Done work feature %v in %v has area %v", feature.Geometry.GlobalId, DWCol->Name,
                  area);
      // A single area that is not a number would spoil the whole sum, so it is checked before it
      // is added.
      if (geometry::CountableArea(area, "done work feature")) total += area;
    } else {
      log::Warnf("Unable to calc performed work area for %T", *geom);
    }
  }
  return total;
}

std::string DoneWorkWrap::PerformedElevation(const elevation::Client& heights) const {
  std::vector<std::string> texts;
  double sum = 0;
  for (const model::DBFeature& feature : DWFeatures) {
    const geometry::Geometry* geom = feature.Geometry.Geometry();
    if (!geom) continue;
    // The heights are asked for one feature at a time, so the wait grows with the number of
    // stands.
    const Result<double> height = heights.ElevationFor25833Geom(*geom);
    if (!height) {
      log::Warnf("Unable to calc eleation for %v: %v", *geom, height.error());
    } else if (*height > 0) {
      // The sum takes the unrounded heights. With 10.4 and 11.4 the texts are "10" and "11", and
      // the mean is 10.9, shown as 11.
      sum += *height;
      texts.push_back(Sprintf("%.0f", *height));
    }
  }
  if (texts.empty()) return "";
  // A single height is its own mean, so it is shown alone.
  if (texts.size() == 1) return texts.front() + " moh";
  return Sprintf("%s, snitt: %.0f moh", text::Join(texts, ", "),
                 sum / static_cast<double>(texts.size()));
}

Result<DoneWorkWrap> ReadDoneWorkWrap(const Snapshot& app, std::string_view sub_collection,
                                      std::string_view job_global_id) {
  // The stands are read as well, because a done-work record stays in the database after its stand
  // is gone from the job. Its id is then missing among these.
  ASSIGN_OR_RETURN(const auto stands_client, app.GetSyncDb(sub_collection));
  ASSIGN_OR_RETURN(const auto stands, RowsOfJob(stands_client->db(), job_global_id));

  const std::string collection = DoneWorkCollection(sub_collection);
  ASSIGN_OR_RETURN(const auto client, app.GetSyncDb(collection));
  ASSIGN_OR_RETURN(auto done_work, RowsOfJob(client->db(), job_global_id));
  log::Debugf("Found %v donework features", done_work.size());

  ASSIGN_OR_RETURN(const auto col, app.SyncDbs()->CollectionNamed(collection));
  // A company's job types share one done-work collection, so records reported for another stand
  // collection are dropped before the ids are compared.
  done_work =
      model::FilterDbFeatures(*col, std::move(done_work), jobs::kSubCollection, sub_collection);
  return DoneWorkWrap{.ParentGlobalID = std::string(job_global_id),
                      .SubCollection = std::string(sub_collection),
                      .DWCol = col,
                      .DWFeatures = model::FilterByGlobalID(done_work, stands)};
}

Result<DoneWorkWrap> BuildDoneWorkWrap(const Snapshot& app, std::string_view job_collection,
                                       std::string_view sub_collection,
                                       std::string_view job_global_id) {
  // This comes first so that an unknown job or job type ends the call before anything is stored.
  ASSIGN_OR_RETURN(const std::string org_num,
                   WorkTeamOrgNum(app, job_collection, sub_collection, job_global_id));
  ASSIGN_OR_RETURN(const auto stands, jobs::FeaturesOfJob(app, job_global_id, sub_collection));
  ASSIGN_OR_RETURN(DoneWorkWrap wrap, ReadDoneWorkWrap(app, sub_collection, job_global_id));
  for (const pb::PBSlimFeature& stand : stands.Features.features()) {
    const Result<std::string> global_id = model::GlobalIdFromValues(*stands.Coll, stand.values());
    if (!global_id) {
      log::Errorf("Unable to get child globalID: %v", global_id.error());
    } else if (const Status saved = ensureFeatureExist(app, wrap, *global_id, org_num); !saved) {
      // The loop goes on with the next stand. If the wrapper already held done work for the failed
      // one, that entry stays as it was read.
      log::Errorf("Unable to ensure pw feature exists: %v", saved.error());
    }
  }
  return wrap;
}

Result<std::string> WorkTeamOrgNum(const Snapshot& app, std::string_view job_collection,
                                   std::string_view sub_collection,
                                   std::string_view job_global_id) {
  ASSIGN_OR_RETURN(const auto dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(const auto job,
                   syncfeatures::PBFeatureForGlobalIDParams(*dbs, job_global_id, job_collection,
                                                            {.Language = language::Current()}));
  // A job that does not exist is a successful read without a feature, so it needs its own check.
  if (!job.Feature) {
    return NewEmptyResult(Sprintf("missing feature for %v in %v", job_global_id, job_collection));
  }
  const auto* type = geomjobtypes::JobTypeForCollection(sub_collection);
  if (!type) {
    return NewEmptyResult(Sprintf("missing subcol for %v in %v", sub_collection, job_collection));
  }
  // A job can have a different contractor for each job type, so the type decides which of the
  // job's fields is read.
  return model::StringValueForAttrNameNoErr(*job.Coll, job.Feature->values(),
                                            type->WorkTeamOrgNumField());
}

}  // namespace ovra::donework
