// Who does a silviculture job and with what: the contractor of its measures, the contractor's
// machine team, the plant storage that a planting job draws from; whether the job may be deleted;
// and the plant-count records that a plant storage's page writes when it is saved.
//
// The parent of a job page's state is the job, and its children are the measures. The contractor
// and the plant storage change the state only, and are stored by the save; the machine team is
// stored at once, in the end report of the job's measure type. Any thread may call these, on a
// state that it holds the edit-state lock of.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "zedavudav/details/page_env.h"

namespace ovra::jobpages {

using details::EditFeature;
using details::PageEnv;

inline constexpr char kPlantStorageFeature[] = "Plantelager";
inline constexpr char kPlantCountFeature[] = "PlantelagerTelling";
inline constexpr char kPlantRowFeature[] = "PlantelagerPlanter";

struct contractorRes {
  std::string name;
  std::string orgNum;
};

struct contractorTeamRes {
  std::string Name;
  int64_t TeamId = 0;
  bool Selected = false;
};

// A search change: a contractor or a plant storage. A setter that fails answers an alert.
Result<svc::EmptyResponse> handleSearch(const PageEnv& env, EditFeature& state,
                                        const svc::EditModelSearchField& search);

Status SetContractor(EditFeature& state, const std::string& org_num);
Status SetPlantStorage(EditFeature& state, const std::string& global_id);
// `value` is an organisation number and a machine-team id joined by "_".
Status SetContractorTeam(const PageEnv& env, EditFeature& state, const std::string& value);

// The job's contractor for the type of its first measure, or none.
Result<std::optional<std::string>> contractorOrgNum(const EditFeature& state);
Result<contractorRes> contractor(const PageEnv& env, const EditFeature& state);
Result<std::vector<contractorTeamRes>> teamsForSelectedOrg(const PageEnv& env,
                                                           const EditFeature& state);

struct PlantStorageChoice {
  std::string globalId;
  std::string nickname;
};
Result<PlantStorageChoice> plantStorage(const PageEnv& env, const EditFeature& state);
svc::EditModelField plantPlacesField(const PageEnv& env, const EditFeature& state);

// While the order of the first measure has not gone further than "Ordre opprettet".
bool isDeleteable(const EditFeature& state);

// For a plant storage's state: a count record for each plant row whose wanted total differs from
// the sum of its counts. A count that cannot be made, because the count collection is not there
// or cannot be read, or its template or fields cannot hold the change and its row, or that cannot
// be encoded or stored, fails, before the rest of the save; a change beyond the range of a count
// is logged and passed over.
Status handleSumDeltaPlantCounts(const PageEnv& env, const EditFeature& state);

// The collections of the organisation that serve the app feature, in configuration order.
std::vector<std::string> CollectionsForFeature(const PageEnv& env, std::string_view feature);
// Exactly one, or "bad config for app feature %v".
Result<std::string> OnlyCollectionForFeature(const PageEnv& env, std::string_view feature);

}  // namespace ovra::jobpages
