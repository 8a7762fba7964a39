/*
 * Carries sums from a job's done work over to its end report, as the organisation's feature
 * projections configure. Both entry points pick a projection, read the done work and turn it into
 * a list of updates by the same helpers. updateConfiguredFeatureProjections starts from the job's
 * collection and writes to the stored end report; populateConfiguredFeatureProjection starts from
 * the end report's collection and changes only the values it is handed. Without a matching
 * projection or a job id, both succeed and do nothing.
 */
#include "devadav/projections/projections.h"

#include <optional>
#include <string>

#include "base/log/log.h"
#include "devadav/donework/done_work.h"
#include "devadav/jobs/company.h"
#include "devadav/projections/slots.h"
#include "model/logic/write_values.h"

namespace ovra::projections {
namespace {

using appstate::Snapshot;

// The first for the sub-collection. Either of the other two may be empty, and then matches any.
Result<std::optional<Projection>> featureProjectionConfig(const Snapshot& app,
                                                          std::string_view job_collection,
                                                          std::string_view report_collection,
                                                          std::string_view sub_collection) {
  // The configuration is found through a collection name, and the report's is used when both are
  // given. With neither there is nothing to look it up by.
  const std::string_view owner = report_collection.empty() ? job_collection : report_collection;
  if (sub_collection.empty() || owner.empty()) return std::nullopt;
  ASSIGN_OR_RETURN(const orgconfig::ConfigPtr config, jobs::orgConfig(app, owner));
  for (const Projection& projection : config->featureprojections()) {
    if (projection.subcollection() != sub_collection) continue;
    if (!job_collection.empty() && projection.parentcollection() != job_collection) continue;
    if (!report_collection.empty() && projection.targetcollection() != report_collection) continue;
    // Checked only once it has matched, so an invalid projection for some other collection does
    // not stop this one.
    RETURN_IF_ERROR(validateFeatureProjection(projection));
    // Returns a copy, because `projection` refers into the configuration that `config` holds.
    return projection;
  }
  return std::nullopt;
}

// Leaves end_report as it is and returns the changes as a list, so that one caller can store them
// and the other apply them in memory.
Result<Updates> featureProjectionUpdatesFromSource(const Snapshot& app,
                                                   const Projection& projection,
                                                   std::string_view job_global_id,
                                                   const model::Collection& col,
                                                   const pb::PBValues& end_report) {
  ASSIGN_OR_RETURN(const donework::DoneWorkWrap done_work,
                   donework::ReadDoneWorkWrap(app, projection.subcollection(), job_global_id),
                   "kan ikke lese tiltaksrapport i kart før oppsummering");
  const model::Collection& source = *done_work.DWCol;
  // The projection is written for one source collection. Done work from another is refused before
  // any of its fields are summed.
  if (projection.sourcecollection() != source.Name) {
    return Errorf("forventet sourceCollection %s, fikk %s", projection.sourcecollection(),
                  source.Name);
  }
  const SumsByLabel sums = featureProjectionValuesByLabel(source, done_work.DWFeatures, projection);
  return featureProjectionUpdates(col, end_report, sums, projection);
}

// Updates are applied in order, and a failure stops there: those before it remain in end_report.
Status applyFeatureProjectionUpdates(const model::Collection& col, pb::PBValues& end_report,
                                     const Updates& updates) {
  for (const syncfeatures::SetValueOptions& update : updates) {
    RETURN_IF_ERROR(model::SetValueForAttrName(col, end_report, update.FieldName, update.Value),
                    "kan ikke sette %s fra tiltaksrapport i kart", update.FieldName);
  }
  return {};
}

}  // namespace

Status updateConfiguredFeatureProjections(const Snapshot& app, std::string_view job_global_id,
                                          std::string_view job_collection,
                                          std::string_view sub_collection) {
  ASSIGN_OR_RETURN(const auto projection,
                   featureProjectionConfig(app, job_collection, "", sub_collection));
  // Tested after the lookup, so an invalid projection is reported even when there is no job id.
  if (!projection || job_global_id.empty()) return {};

  const std::string& target = projection->targetcollection();
  ASSIGN_OR_RETURN(const auto client, app.GetSyncDb(target),
                   "kan ikke åpne sluttrapport planting for oppsummering");
  // A failed read and a null collection end in the same error below.
  const model::CollectionPtr col = client->db().GetTheCollection().value_or(nullptr);
  if (!col) {
    return Errorf("kan ikke oppsummere planteantall: cachedCollection er nil for %s", target);
  }
  // The end report has the job's global id, which is also the id that SetValues writes to.
  ASSIGN_OR_RETURN(const auto end_report, client->db().GetFeatureForGlobalId(job_global_id),
                   "kan ikke lese sluttrapport planting før oppsummering");
  // A job whose end report does not exist yet, or is empty, has nothing to update, and that is no
  // error.
  if (!end_report || end_report->Values.values().empty()) return {};

  ASSIGN_OR_RETURN(const Updates updates,
                   featureProjectionUpdatesFromSource(app, *projection, job_global_id, *col,
                                                      end_report->Values));
  // With no updates there is neither a log line nor a write.
  if (updates.empty()) return {};
  log::Infof("Updating %s/%s feature projection values", target, job_global_id);
  RETURN_IF_ERROR(syncfeatures::SetValues(*app.SyncDbs(), target, job_global_id, updates),
                  "kan ikke oppsummere planteantall fra tiltaksrapport i kart");
  return {};
}

Status populateConfiguredFeatureProjection(const Snapshot& app, std::string_view job_global_id,
                                           std::string_view sub_collection,
                                           const model::Collection& col, pb::PBValues& end_report) {
  // The empty job collection leaves the projection's parent collection unchecked. col.Name both
  // selects the configuration and has to equal the projection's target collection.
  ASSIGN_OR_RETURN(const auto projection,
                   featureProjectionConfig(app, "", col.Name, sub_collection));
  if (!projection || job_global_id.empty()) return {};
  ASSIGN_OR_RETURN(const Updates updates, featureProjectionUpdatesFromSource(
                                              app, *projection, job_global_id, col, end_report));
  return applyFeatureProjectionUpdates(col, end_report, updates);
}

}  // namespace ovra::projections
