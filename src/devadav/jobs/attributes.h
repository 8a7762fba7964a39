// The system attributes that tie a job, its stands and what is registered on them together.
#pragma once

#include <string_view>

namespace ovra::jobs {

// On everything that belongs to a job: the job's global id.
inline constexpr std::string_view kParentGlobalId = "_parentGlobalId";
// The geometry collection of the job type that a feature is about.
inline constexpr std::string_view kSubCollection = "_subCollection";
// The organisation number of the contractor.
inline constexpr std::string_view kWorkTeamOrgNum = "_workTeamOrgNum";
// On a registration: the global id of the stand that it was made in.
inline constexpr std::string_view kGeomGlobalId = "_geomGlobalId";
// On a stand: its sub-type within the job type.
inline constexpr std::string_view kStandType = "_type";

}  // namespace ovra::jobs
