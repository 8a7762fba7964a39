/*
 * Extracts the references from a job's numbers and resolves them to job types. Resolution goes
 * through jobTypeForRaw, so a Norwegian name and a collection name count as the same measure. From
 * there the code either collects all measures, which the job's state needs, or picks the one that
 * decides its symbol and priority.
 */
#include "devadav/joblayer/measures.h"

#include <algorithm>

#include "base/text/lists.h"
#include "base/text/strings.h"
#include "devadav/joblayer/symbols.h"

namespace ovra::joblayer {
namespace {

using geomjobtypes::GeomJobType;

// What stands between each "(" and the next ")", unless that is nothing.
std::vector<std::string_view> ReferencesIn(std::string_view job_nrs) {
  std::vector<std::string_view> references;
  while (true) {
    // Without a "(" the inner cut leaves nothing, so the outer one finds no ")" and the loop ends.
    // An unclosed last reference is dropped: "1 (), 2 (Planting), 3 (Hogst" gives only "Planting".
    // The views point into `job_nrs`.
    const auto [reference, rest, closed] = text::Cut(text::Cut(job_nrs, "(").after, ")");
    if (!closed) return references;
    if (!reference.empty()) references.push_back(reference);
    job_nrs = rest;
  }
}

bool IsGivenTo(std::span<const std::string> org_nums, const GeomJobType& type,
               const featurelayer::FeatureAttributes& job) {
  const std::string& work_team = featurelayer::GetValue(job, type.WorkTeamOrgNumField()).AsText();
  // An empty team means given to nobody, and must not match an empty organisation number.
  return !work_team.empty() && text::ContainsString(org_nums, work_team);
}

}  // namespace

std::string GlobalIdOf(const featurelayer::FeatureAttributes& job) {
  return std::string(text::TrimSpace(featurelayer::GetStringValue(job, "_globalId")));
}

const std::string& JobNrsOf(const featurelayer::FeatureAttributes& job) {
  return featurelayer::GetValue(job, kJobNrs).AsText();
}

const GeomJobType* jobTypeForRaw(std::string_view reference) {
  if (const GeomJobType* type = geomjobtypes::JobTypeForCollection(reference)) return type;
  const std::vector<GeomJobType>& types = geomjobtypes::AllJobTypes();
  // Names are compared exactly. The pointer returned leads into the list of job types, which the
  // caller does not own.
  const auto named = std::ranges::find(types, reference, &GeomJobType::AliasNO);
  return named == types.end() ? nullptr : &*named;
}

std::string resolveJobTypeAlias(std::string_view reference) {
  const GeomJobType* type = jobTypeForRaw(reference);
  return type ? type->AliasNO : std::string(reference);
}

bool hasRenderableMapSymbol(std::string_view reference) {
  const GeomJobType* type = jobTypeForRaw(reference);
  return type && HasPictogram(type->FormType);
}

std::vector<std::string> subCollectionsFromJobNrs(std::string_view prefix,
                                                  std::string_view job_nrs) {
  std::vector<std::string> names;
  for (const std::string_view reference : ReferencesIn(job_nrs)) {
    const GeomJobType* type = jobTypeForRaw(reference);
    if (type && type->FormType != geomjobtypes::kPlantSale) names.push_back(type->ColName(prefix));
  }
  // A name and a collection can mean one type: for "UM", both "Såing" and "XXPSaaingGeom" become
  // "UMPSaaingGeom".
  return text::Unique(names);
}

std::string primaryJobTypeForUser(std::string_view job_nrs,
                                  const featurelayer::FeatureAttributes& job,
                                  std::span<const std::string> org_nums, bool is_owner) {
  const std::vector<std::string_view> references = ReferencesIn(job_nrs);
  // Without parentheses the whole text is the reference: "UMPPlantingGeom" gives "Planting", and
  // "1234" stays as it is.
  if (references.empty()) return resolveJobTypeAlias(job_nrs);

  std::string_view unknown;
  for (const std::string_view reference : references) {
    const GeomJobType* type = jobTypeForRaw(reference);
    // References that name no type do not stop the search, so the owner of "1 (Hogst), 2
    // (XXPSaaingGeom)" gets "Såing".
    if (type && (is_owner || IsGivenTo(org_nums, *type, job))) return type->AliasNO;
    if (!type && unknown.empty()) unknown = reference;
  }
  // Reached when no measure is the user's. An unknown reference is preferred and returned as
  // written; having no type, it has no map symbol either.
  return resolveJobTypeAlias(unknown.empty() ? references.front() : unknown);
}

}  // namespace ovra::joblayer
