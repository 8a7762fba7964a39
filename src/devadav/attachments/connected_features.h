// Brings the tracks and registrations of the orders that a job is connected to into that job, as
// its own children. Any thread may call these. They stop at the first failure.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "devadav/documents/action.h"
#include "devadav/state/snapshot.h"
#include "model/records/connected_features.h"

namespace ovra::appattachments {

// Does nothing for what is not a stored job with connections.
Status downloadConnectedFeatures(const appstate::Snapshot& app,
                                 const appdoc::PrepOfflineAction& action);

Status doDownloadConnectedFeatures(const appstate::Snapshot& app,
                                   const model::ConnectedFeatures& connections,
                                   std::string_view job_global_id);

}  // namespace ovra::appattachments
