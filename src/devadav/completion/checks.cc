/*
 * Judges whether a job's counts, done work and end report are complete, reading through the
 * caller's snapshot. Each check turns what it finds into a verdict: danger with a message when
 * something is lacking, otherwise success or an empty colour. An error result means that the check
 * could not be made, which callers must keep apart from a failed one. The end report check also
 * writes: it has stored values brought up to date and reads them again before it judges.
 */
#include "devadav/completion/checks.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/language/language.h"
#include "devadav/completion/count_message.h"
#include "devadav/controlcounts/registered.h"
#include "devadav/controlcounts/required.h"
#include "devadav/donework/done_work.h"
#include "devadav/jobs/attributes.h"
#include "devadav/jobs/company.h"
#include "devadav/jobs/job_feature.h"
#include "devadav/projections/count_operations.h"
#include "devadav/projections/projections.h"
#include "model/collection/read_values.h"
#include "model/collection/translate.h"
#include "model/logic/field_logic.h"
#include "model/presentation/titles.h"
#include "model/validation/form.h"
#include "org/geomjobtypes/job_types.h"

namespace ovra::completion {
namespace {

using appstate::Snapshot;
using syncfeatures::CollectionResult;

Validation Failed(std::string_view check, std::string message) {
  return {check, std::move(message), appdoc::kDanger};
}

std::string SubTypeOf(const CollectionResult& stands, const pb::PBSlimFeature& stand) {
  return model::StringValueForAttrNameNoErr(*stands.Coll, stand.values(), jobs::kStandType);
}

// For counts that are not linked to stands: the job is taken as one stand, and nothing is waived.
Validation CountsOfWholeJob(const Snapshot& app, const Job& job, const CollectionResult& stands,
                            const CollectionResult& counts) {
  double area = 0;
  for (const pb::PBSlimFeature& stand : stands.Features.features()) {
    area += controlcounts::Decares(stand);
  }
  // The requirement is worked out once from the summed area, with the sub-type of the first stand,
  // so there must be at least one stand here.
  const int64_t want = controlcounts::numCountsRequired(
      app, job.SubCollection, SubTypeOf(stands, stands.Features.features(0)), area);
  const int64_t have = counts.Features.features_size();
  if (have < want) {
    return Failed(kControlCounts, Sprintf("TR(Mangler) %v TR(registreringer)", want - have));
  }
  return {kControlCounts, buildDetailedCountMessage({}, have), appdoc::kSuccess};
}

Validation CountsOfEachStand(const Snapshot& app, const Job& job, const CollectionResult& stands,
                             const CollectionResult& counts) {
  // Not const, because the lookup by `[]` below adds an empty identifier for a stand whose id is
  // not among the keys; the message then shows that stand's number alone.
  auto identifiers = generateUniqueStandIdentifiers(*stands.Coll, stands.Features);
  std::vector<StandCountInfo> tallies;
  for (const pb::PBSlimFeature& stand : stands.Features.features()) {
    const std::string id = model::GlobalIdFromValuesNoErr(*stands.Coll, stand.values());
    tallies.push_back({
        .standStr = identifiers[id],
        .have = controlcounts::getNumRegisteredCounts(*stands.Coll, stand.values(), counts),
        .want = controlcounts::numCountsRequiredForGeomWithCurrentSource(
            app, job.SubCollection, SubTypeOf(stands, stand), id, std::nullopt,
            controlcounts::Decares(stand)),
    });
  }
  // Must come before the return, which moves the tallies away. A surplus in one stand does not
  // make up for another: with 1 of 2 and 3 of 2 the check fails, although 4 counts exist and 4 are
  // wanted.
  const bool any_missing =
      std::ranges::any_of(tallies, [](const auto& tally) { return tally.have < tally.want; });
  return {kControlCounts,
          buildDetailedCountMessage(std::move(tallies), counts.Features.features_size()),
          any_missing ? appdoc::kDanger : appdoc::kSuccess};
}

// A broken rule of the done work, or else the label of a required field that it lacks.
Result<std::optional<std::string>> FirstFault(const model::Collection& col,
                                              const pb::PBValues& done_work,
                                              std::string_view language) {
  // A broken rule hides a missing field, as just one fault is reported at a time.
  if (auto broken_rule = model::FirstValidationError(col, done_work, language)) return broken_rule;
  const model::MissingField missing = model::FirstMissingField(col, done_work);
  if (missing.error) return *missing.error;
  if (!missing.field) return std::nullopt;
  return model::TranslateFieldAlias(col, missing.field->name(), language);
}

}  // namespace

Result<Validation> validationControlCounts(const Snapshot& app, const Job& job) {
  ASSIGN_OR_RETURN(const auto counts,
                   controlcounts::countFeatures(app, job.GlobalID, job.SubCollection));
  ASSIGN_OR_RETURN(const auto stands, jobs::FeaturesOfJob(app, job.GlobalID, job.SubCollection));
  // Without stands there is nothing to count, so the verdict stays empty and does not block;
  // `validationDoneWork` is what refuses such a job. The return also keeps `features(0)` in
  // `CountsOfWholeJob` within range.
  if (stands.Features.features().empty()) return Validation{kControlCounts};
  // Counts with a field for the stand's id can be tallied stand by stand; without it they can only
  // be held against the job.
  return counts.Coll->FieldForName(jobs::kGeomGlobalId)
             ? CountsOfEachStand(app, job, stands, counts)
             : CountsOfWholeJob(app, job, stands, counts);
}

Result<Validation> validationDoneWork(const Snapshot& app, const Job& job) {
  ASSIGN_OR_RETURN(const jobs::JobFeature read,
                   jobs::ReadJobFeature(app, job.GlobalID, job.Collection, job.SubCollection));
  const int num_stands = read.ChildFeatures.features_size();
  if (num_stands == 0) return Failed(kDoneWork, "TR(Mangler tiltak, kontakt skogkulturleder)");

  ASSIGN_OR_RETURN(const donework::DoneWorkWrap done_work,
                   donework::ReadDoneWorkWrap(app, job.SubCollection, job.GlobalID));
  // Compares numbers: 2 reports for 3 stands fail, 3 go on to the field checks. `std::cmp_less`
  // keeps the comparison right between an unsigned size and a signed count.
  if (std::cmp_less(done_work.DWFeatures.size(), num_stands)) {
    return Failed(kDoneWork,
                  "TR(Mangler tiltaksrapporter. Trykk på alle tiltakene i kartet for å fylle ut.)");
  }

  const std::string language = language::Current();
  for (const model::DBFeature& feature : done_work.DWFeatures) {
    ASSIGN_OR_RETURN(const auto fault, FirstFault(*done_work.DWCol, feature.Values, language));
    if (!fault) continue;
    std::string heading = model::Title(*done_work.DWCol, language, feature.Values);
    // With no title this line is left out, and the fault follows directly after the first
    // sentence.
    if (!heading.empty()) heading += " TR(mangler):\n";
    return Failed(kDoneWork,
                  Sprintf("TR(Det er tiltak i kartet som ikke er markert som ferdige.)\n%s%s.",
                          heading, *fault));
  }
  return Validation{kDoneWork};
}

Result<Validation> validationEndReport(const Snapshot& app, const Job& job) {
  // A job that is not fully named gets the empty verdict, which does not block, rather than an
  // error.
  if (job.GlobalID.empty() || job.Collection.empty() || job.SubCollection.empty()) {
    return Validation{kEndReport};
  }
  const auto* type = geomjobtypes::JobTypeForCollection(job.SubCollection);
  if (!type) return Errorf("unable to get job type for %v", job.SubCollection);
  // For example, UMRAravadaded with UMPPlantingGeom gives UMSluttrapportPlanting.
  const std::string collection =
      Sprintf("%vSluttrapport%v", jobs::ForestCompanyPrefix(job.Collection), type->GeomColTorso);
  ASSIGN_OR_RETURN(const auto client, app.GetSyncDb(collection));
  ASSIGN_OR_RETURN(const model::CollectionPtr col, client->db().GetTheCollection());
  if (!col) return Errorf("cachedCollection is nil for collection %s", collection);

  // An end report shares the job's global id, which is why no search by parent is needed.
  ASSIGN_OR_RETURN(auto report, client->db().GetFeatureForGlobalId(job.GlobalID));
  if (report) {
    RETURN_IF_ERROR(
        projections::updateConfiguredCountOperationsForFeature(app, collection, *report));
    RETURN_IF_ERROR(projections::updateConfiguredFeatureProjections(
        app, job.GlobalID, job.Collection, job.SubCollection));
    // `report` still holds the values from before the two updates, so it is read again; otherwise
    // a field that a projection has just filled could be called missing.
    ASSIGN_OR_RETURN(report, client->db().GetFeatureForGlobalId(job.GlobalID));
  }
  return validationEndReportValues(*col, report ? &report->Values : nullptr);
}

Validation validationEndReportValues(const model::Collection& col, const pb::PBValues* values) {
  const std::string incomplete = "TR(Sluttrapporten har mangler)";
  if (!values || values->values().empty()) return Failed(kEndReport, incomplete);
  const auto issue = model::FirstFormValidationIssue(col, *values, language::Current());
  if (!issue) return {kEndReport};
  // The fixed text stands alone when the issue has no message, so that no loose ". " trails it.
  return Failed(kEndReport,
                issue->Message.empty() ? incomplete : incomplete + ". " + issue->Message);
}

}  // namespace ovra::completion
