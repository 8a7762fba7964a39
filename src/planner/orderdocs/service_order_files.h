// The files that the planner puts on an order's service order in the trade system: every upload
// says it comes from the planner and its user, and a document that replaces its earlier copies
// removes them only once the new one is up. Any thread may call these; they wait for the trade
// system.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "rireroro/records/attachments.h"
#include "rireroro/tradeclient/planner_client.h"
#include "rireroro/tradeclient/req_parms.h"

namespace ovra::planner {

// The planner's trade client; fails with "trade client not set up" before the set-up.
Result<const tradeclient::PlannerClient*> TradeClient(const PlannerState& state);

// The trade client's parameters for a read in that cache mode, with the usual time limits.
tradeclient::ReqParms ServiceOrderParms(const char* mode);

// The upload record for the service order: "Fra planlegger " and the user's e-mail as message,
// the e-mail as creator, the service order as order.
rireroro::SDAttachmentUpload PlannerUpload(const PlannerState& state,
                                           std::string_view service_order_id, std::string file_name,
                                           std::string data, std::string_view mime_type);

// Uploads `upload`, then deletes the files of its order that were there before it and whose
// names begin with `prefix`, compared without regard to case; a file whose id is the upload's name
// is the one that the upload replaced, and stays. A failed upload deletes nothing; a file that
// cannot be deleted is logged and left, as the new one is up.
Status ReplaceServiceOrderFiles(const PlannerState& state,
                                const rireroro::SDAttachmentUpload& upload,
                                std::string_view prefix);

// Uploads the bytes to the order's service order; fails with "mangler tjenesteordre" when the
// order has none yet.
Status uploadServiceOrderAttachment(PlannerEnv& env, const PlannerStatePtr& state,
                                    std::string_view head_id, std::string data,
                                    std::string_view file_name, std::string_view content_type);

}  // namespace ovra::planner
