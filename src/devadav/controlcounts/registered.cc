/*
 * Finds the control counts linked to a stand and sets their number beside the number the stand
 * needs. Counts are fetched per job, and one belongs to a stand when its stored link equals the
 * stand's global id. One path looks up a single stand by reading the job and then its counts; the
 * other takes a job that is already read and tallies the counts once for all its stands. In these
 * two a failure is logged and leaves an answer out instead of being returned as an error.
 */
#include "devadav/controlcounts/registered.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "devadav/controlcounts/collections.h"
#include "devadav/controlcounts/required.h"
#include "devadav/jobs/attributes.h"
#include "devadav/jobs/job_feature.h"
#include "model/collection/read_values.h"
#include "org/geomjobtypes/job_types.h"

namespace ovra::controlcounts {
namespace {

int64_t NumInStand(const syncfeatures::CollectionResult& counts, std::string_view geom_global_id) {
  if (geom_global_id.empty()) return 0;  // Else it would have all that are linked to no stand.
  // The match is exact: neither side is trimmed, unlike the comparison by which a stand is looked
  // up further down.
  return std::ranges::count_if(counts.Features.features(), [&](const pb::PBSlimFeature& count) {
    return model::StringValueForAttrNameNoErr(*counts.Coll, count.values(), jobs::kGeomGlobalId) ==
           geom_global_id;
  });
}

// A stand's values may hold a typed comment or a name: the log gets only their keys.
std::string KeysForLog(const model::Collection& stands, const pb::PBValues& stand) {
  std::vector<std::string> keys;
  keys.reserve(stand.values_size());
  for (const pb::PBValue& entry : stand.values()) {
    const pb::PBField* field = stands.FieldForId(entry.fieldid());
    // A value whose field the collection does not know is shown by its field id, so the log still
    // tells that it was there.
    keys.push_back(field ? field->name() : std::to_string(entry.fieldid()));
  }
  return Sprintf("%d values with keys %s", stand.values_size(), text::Join(keys, ", "));
}

}  // namespace

Result<syncfeatures::CollectionResult> countFeatures(const appstate::Snapshot& app,
                                                     std::string_view job_global_id,
                                                     std::string_view geom_collection) {
  const std::string collection = countCollectionForSubCol(geom_collection);
  // An empty name cannot be searched, so a job type without counts is an error here, while
  // numRegisteredControlCounts answers 0 for it.
  if (collection.empty()) return Errorf("no count collection for %v", geom_collection);
  return jobs::FeaturesOfJob(app, job_global_id, collection);
}

Result<int64_t> numRegisteredControlCounts(const appstate::Snapshot& app,
                                           std::string_view job_global_id,
                                           std::string_view geom_collection,
                                           std::string_view geom_global_id) {
  const auto* type = geomjobtypes::JobTypeForCollection(geom_collection);
  if (!type) return Errorf("unable to get job type for %v", geom_collection);
  // A known job type without counts gives 0 before anything is read; a collection that belongs to
  // no job type was refused above.
  if (!type->SupportsCountReporting) return 0;
  ASSIGN_OR_RETURN(
      const auto counts,
      jobs::FeaturesOfJob(app, job_global_id, type->CountingCollection(geom_collection)));
  return NumInStand(counts, geom_global_id);
}

int64_t getNumRegisteredCounts(const model::Collection& stands, const pb::PBValues& stand,
                               const syncfeatures::CollectionResult& counts) {
  const Result<std::string> global_id = model::GlobalIdFromValues(stands, stand);
  if (!global_id) {
    log::Errorf("getNumRegisteredCounts was unable to get globalID from %v",
                KeysForLog(stands, stand));
    return 0;
  }
  return NumInStand(counts, *global_id);
}

std::optional<NumCounts> getNumControlCountsForGeomGlobalId(const appstate::Snapshot& app,
                                                            const appdoc::Destination& job,
                                                            std::string_view geom_global_id) {
  const auto read = jobs::ReadJobFeature(app, job.GlobalID, job.Collection, job.SubCollection);
  if (!read) {
    log::Warnf("Unable to get job feature: %v", read.error());
    return std::nullopt;
  }
  const model::Collection& stands = *read->ChildColl;
  for (const pb::PBSlimFeature& stand : read->ChildFeatures.features()) {
    const Result<std::string> id = model::GlobalIdFromValues(stands, stand.values());
    if (!id) {
      log::Warnf("Unable to get job child geom global id from values: %v", id.error());
      continue;
    }
    // Both ids are trimmed, so "stand-1 " finds "stand-1". The stored id, not the caller's text,
    // goes on to the calls below, because the links of the counts are compared exactly.
    if (text::TrimSpace(*id) != text::TrimSpace(geom_global_id)) continue;

    const auto registered = numRegisteredControlCounts(app, job.GlobalID, job.SubCollection, *id);
    if (!registered) {
      log::Errorf("Unable to get num registered control counts: %v", registered.error());
      // The loop goes on to any later stand with the same id; if none gives an answer, the result
      // is nullopt.
      continue;
    }
    const std::string sub_type =
        model::StringValueForAttrNameNoErr(stands, stand.values(), jobs::kStandType);
    // The nullopt says that no record is being saved at the moment, so a waiver can come from
    // stored records alone.
    const int64_t required = numCountsRequiredForGeomWithCurrentSource(
        app, job.SubCollection, sub_type, *id, std::nullopt, Decares(stand));
    return NumCounts{.NumCountsRequired = required, .NumCountsPerformed = *registered};
  }
  return std::nullopt;
}

// Works in two passes: the job's counts are tallied by their link, then the stands are walked and
// take their numbers from the tally. Links a, a and b give {a: 2, b: 1}, and a stand c that is not
// in the tally gets 0.
std::map<std::string, NumCounts, std::less<>> NumControlCountsOfStands(
    const appstate::Snapshot& app, const appdoc::Destination& job, const jobs::JobFeature& read) {
  std::map<std::string, NumCounts, std::less<>> numbers;
  if (!read.ChildColl) return numbers;
  const model::Collection& stands = *read.ChildColl;
  const auto* type = geomjobtypes::JobTypeForCollection(job.SubCollection);
  if (!type) {
    log::Errorf("Unable to get num registered control counts: %v",
                Errorf("unable to get job type for %v", job.SubCollection));
    return numbers;
  }
  // How many counts each stand has, from one read of them.
  std::map<std::string, int64_t, std::less<>> performed;
  // For a type without counts nothing is fetched and the tally stays empty, so its stands are
  // still listed, with 0 performed.
  if (type->SupportsCountReporting) {
    const auto counts =
        jobs::FeaturesOfJob(app, job.GlobalID, type->CountingCollection(job.SubCollection));
    if (!counts) {
      log::Errorf("Unable to get num registered control counts: %v", counts.error());
      // An empty map keeps a failed search from looking like stands on which 0 counts were
      // performed.
      return numbers;
    }
    for (const pb::PBSlimFeature& count : counts->Features.features()) {
      // A link seen for the first time starts at 0. Counts that are linked to no stand gather
      // under the empty key.
      ++performed[model::StringValueForAttrNameNoErr(*counts->Coll, count.values(),
                                                     jobs::kGeomGlobalId)];
    }
  }
  for (const pb::PBSlimFeature& stand : read.ChildFeatures.features()) {
    const Result<std::string> id = model::GlobalIdFromValues(stands, stand.values());
    if (!id) {
      log::Warnf("Unable to get job child geom global id from values: %v", id.error());
      continue;
    }
    if (numbers.contains(text::TrimSpace(*id))) continue;  // The first stand of an id counts.
    // The tally is keyed by the links as stored, so it is searched with the untrimmed id, while
    // the result is keyed by the trimmed one. An empty id must not reach the tally, where it would
    // pick up the unlinked counts.
    const auto found = id->empty() ? performed.end() : performed.find(*id);
    const std::string sub_type =
        model::StringValueForAttrNameNoErr(stands, stand.values(), jobs::kStandType);
    numbers.emplace(
        text::TrimSpace(*id),
        NumCounts{.NumCountsRequired = numCountsRequiredForGeomWithCurrentSource(
                      app, job.SubCollection, sub_type, *id, std::nullopt, Decares(stand)),
                  .NumCountsPerformed = found == performed.end() ? 0 : found->second});
  }
  return numbers;
}

}  // namespace ovra::controlcounts
