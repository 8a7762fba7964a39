// The rules that a save of a silviculture feature applies before it is written: a job number
// shared by the measures of one job and a running number among them, the parent's list of its
// measures' job numbers, measure titles, planned and sold plant numbers, one start date on all
// measures of a job, the work teams, and the reference of a parking point.
//
// None of them fails the save: a problem is logged, and the rule concerned ends. They change the
// values in memory, and may store siblings and related features as local changes of the
// installation (without host events) and draw a job number from the sync server. The caller holds
// the job's lock (see SkogkulturJobKey) so that two saves of one job do not interleave here.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/collection/collection.h"
#include "planner/planner/state.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

// All rules of a save except the area stamps, in their order.
void setSkogkulturStuff(const PlannerState& state, const model::Collection& col,
                        pb::PBValues& values);

// The planned plant total "_plants_total" of a measure, from its geometry's area in decares.
void setSkogkulturGeoStuff(const PlannerState& state, const model::Collection& col,
                           pb::PBValues& values, double decares);

// By the estimated area when it is above 0, else by the geometry's; for supplementary planting
// only the share of dead plants. A count beyond 64 bits is 0, and logged.
int64_t plannedPlantCount(int64_t plants_per_da, int64_t estimated_area, double decares,
                          std::string_view job_type, int64_t dead_plants_perc);

// "_job_nrs" of a parent: "20260012 (Planting), 20260003 (Markberedning)".
void setSkogkulturJobNumForParent(const PlannerState& state, const model::Collection& col,
                                  pb::PBValues& values);
// "_job_nr" and "_number" of a measure; it keeps a running number that no sibling holds.
void setSkogkulturJobNumForChildren(const PlannerState& state, const model::Collection& col,
                                    pb::PBValues& values, std::string_view parent_collection);
// A plant sale takes its number only from another plant sale.
bool relevantSibling(const model::Collection& col, const pb::PBValues& values,
                     const pb::PBValues& sibling);
void setSkogkulturTitleForChildren(const PlannerState& state, const model::Collection& col,
                                   pb::PBValues& values);
// Gives the siblings the measure's value of the field, and stores those that differed.
void ensureSiblingsHaveSameValue(const PlannerState& state, const model::Collection& col,
                                 const pb::PBValues& values, std::string_view parent_collection,
                                 std::string_view field);
void setParkingReferenceCollection(const PlannerState& state, const model::Collection& col,
                                   pb::PBValues& values);

}  // namespace ovra::planner
