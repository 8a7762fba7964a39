// What the buttons under a job point of the overview map do: add the job's measure to the active
// jobs and ready it on this device, or open it; both answer the route to the job's menu. Any
// thread may call these.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "devadav/documents/action.h"
#include "devadav/rendering/screen_table.h"
#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"

namespace ovra::overviewmap {

// Lists the measure `sub_collection` of job `global_id` of `collection` among the activated jobs,
// creates its end reports and done work, starts its offline preparation and the download of its
// instruction, and makes it the current job. A request that is not valid changes nothing.
Result<pb::OverviewMapJobRouteResponse> OverviewMapActivateJob(
    const appstate::Snapshot& app, const rendering::ScreenTable& screens,
    std::string_view global_id, std::string_view collection, std::string_view sub_collection);

// Makes an activated measure the current job. A request that is not valid changes nothing.
Result<pb::OverviewMapJobRouteResponse> OverviewMapOpenJob(const appstate::Snapshot& app,
                                                           const rendering::ScreenTable& screens,
                                                           std::string_view global_id,
                                                           std::string_view collection,
                                                           std::string_view sub_collection);

// The same as the host's answers: the encoded response, or the error's text.
results::PBByteResult OverviewMapActivateJob_OverviewMapJobRouteResponse(
    const appstate::Snapshot& app, const rendering::ScreenTable& screens,
    std::string_view global_id, std::string_view collection, std::string_view sub_collection);
results::PBByteResult OverviewMapOpenJob_OverviewMapJobRouteResponse(
    const appstate::Snapshot& app, const rendering::ScreenTable& screens,
    std::string_view global_id, std::string_view collection, std::string_view sub_collection);

// The steps below, which the two operations share.

Status ensureOverviewMapRequestValid(const appstate::Snapshot& app, std::string_view global_id,
                                     std::string_view collection, std::string_view sub_collection);
Result<appdoc::Action> buildOverviewMapActivateAction(std::string_view global_id,
                                                      std::string_view collection,
                                                      std::string_view sub_collection);
// "jobMenu/" and the escaped JSON of the job menu's destination.
Result<std::string> overviewMapJobMenuRoute(const appstate::Snapshot& app,
                                            std::string_view global_id, std::string_view collection,
                                            std::string_view sub_collection);
// The torso of the collection names of the measure's job type; an error for a text that is no
// measure's geometry collection.
Result<std::string> overviewMapJobTypeString(std::string_view sub_collection);

}  // namespace ovra::overviewmap
