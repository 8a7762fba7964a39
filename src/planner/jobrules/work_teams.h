// The work teams of a silviculture job: the parent job names one contractor organisation per kind
// of work in its "_workTeamOrgNum..." fields, and every feature that refers to the job through
// "_parentGlobalId" gets the parent's non-empty numbers. A number cleared on the parent is not
// cleared on the others. Writes are local changes of the installation, without host events.
// Any thread may call these; features written before an error stay written.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "planner/planner/state.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

inline constexpr std::string_view kWorkTeamOrgNumPrefix = "_workTeamOrgNum";

// Field name to organisation number.
using WorkTeamOrgNums = std::map<std::string, std::string, std::less<>>;

// Each answers the numbers it pushed. `saving` is the global id of a feature whose save is under
// way: it is passed over, for its own save is about to replace it, and the caller sets the numbers
// into its values instead.

// From the parent as stored. A parent that is not on the device is no error, and pushes none.
Result<WorkTeamOrgNums> setSkogkulturWorkTeamOrgNums(const PlannerState& state,
                                                     std::string_view parent_global_id,
                                                     std::string_view saving = {});

// From these values of the parent.
Result<WorkTeamOrgNums> applyWorkTeamOrgNums(const PlannerState& state,
                                             const model::Collection& parent_col,
                                             const pb::PBValues& parent_values,
                                             std::string_view parent_global_id,
                                             std::string_view saving = {});

// Sets the numbers into the features of one collection, and stores those that changed.
Status applyWorkTeamOrgNum(const PlannerState& state, const model::Collection& col,
                           pb::PBFeatures& features, const WorkTeamOrgNums& active,
                           std::string_view saving = {});

// The parent's work-team fields that hold a number.
WorkTeamOrgNums ActiveWorkTeamOrgNums(const model::Collection& parent_col,
                                      const pb::PBValues& parent_values);

// Sets the numbers into values in memory; answers whether one changed.
Result<bool> SetWorkTeamOrgNums(const model::Collection& col, pb::PBValues& values,
                                const WorkTeamOrgNums& active);

}  // namespace ovra::planner
