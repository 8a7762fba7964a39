// Which measures a job has, and which of them stands for it on the map. Any thread may call these.
//
// A job's attribute "_job_nrs" reads "1001 (Planting), 1002 (UMPMarkberedningGeom)". What is in
// parentheses is a reference: a job type's Norwegian name, or its geometry collection.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/featurelayer/attributes.h"
#include "org/geomjobtypes/job_types.h"

namespace ovra::joblayer {

inline constexpr char kJobsSuffix[] = "RAravadaded";
inline constexpr char kJobNrs[] = "_job_nrs";

// A job's global id without surrounding white space, and its "_job_nrs". Both may be empty.
std::string GlobalIdOf(const featurelayer::FeatureAttributes& job);
const std::string& JobNrsOf(const featurelayer::FeatureAttributes& job);

// Null for a reference that names no job type.
const geomjobtypes::GeomJobType* jobTypeForRaw(std::string_view reference);
// The type's Norwegian name; the reference itself when it names none.
std::string resolveJobTypeAlias(std::string_view reference);
bool hasRenderableMapSymbol(std::string_view reference);

// The company's geometry collections for the measures, each once. Plant sale is no measure.
std::vector<std::string> subCollectionsFromJobNrs(std::string_view prefix,
                                                  std::string_view job_nrs);

// For the owner of the collection the first measure, and for a contractor the first that is given
// to one of `org_nums`. Failing that, the first reference that names no type, or else the first.
std::string primaryJobTypeForUser(std::string_view job_nrs,
                                  const featurelayer::FeatureAttributes& job,
                                  std::span<const std::string> org_nums, bool is_owner);

}  // namespace ovra::joblayer
