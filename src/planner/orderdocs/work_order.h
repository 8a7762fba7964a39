// The harvest work order of a purchase order, with the pre-notice built beside it: rendered from
// the organisation's template and the order's data map, with the appendix that fits the order
// after it, kept pending until the user uploads it to the order's service order, where uploads
// are numbered by version and the order's map images go with them as geo-referenced archives.
// Nothing pending survives the process. Any thread may call these; they wait for the network.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/value/value.h"
#include "model/records/order_num_bundle.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "rireroro/purchaseorder/purchase_order.h"
#include "rireroro/records/attachments.h"

namespace ovra::planner {

// The work order of the order, built from its data map with the watermark: see below.
ByteResult CreateWorkOrderForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                    std::string_view head_id, std::string_view watermark,
                                    bool html_only);

// The rendering of the work order from the order's data map (which `map` holds, or the failure
// to build it): the HTML alone with `html_only`, which changes nothing; else the PDF with its
// appendix, the pre-notice built and uploaded when the map holds one (a failure of that is only
// logged), and the PDF made the order's pending work order.
ByteResult CreateWorkOrderFromReportMap(PlannerEnv& env, const PlannerStatePtr& state,
                                        std::string_view head_id, const Result<ValueMap>& map,
                                        bool html_only);

// The pending PDF, else the newest uploaded one, else empty bytes.
ByteResult WorkOrderForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                              std::string_view head_id);

// Uploads the given PDF as the next version, with the map-image archives, and drops the pending
// entry, unless it was built while the upload ran.
BoolResult UploadWorkOrder(PlannerEnv& env, const PlannerStatePtr& state, std::string pdf,
                           std::string_view head_id);

// The trade system's creation time of the newest uploaded work order, as it writes it; empty when
// none is uploaded.
StringResult WhenWorkOrderUploaded(PlannerEnv& env, const PlannerStatePtr& state,
                                   std::string_view head_id);

// The organisation's prefix and the word for the order's appendix; empty when there is none.
std::string reportAppendixKey(PlannerEnv& env, const PlannerStatePtr& state,
                              std::string_view head_id);

struct ServiceOrderDocument {
  rireroro::SDAttachmentInfo info;
  std::string bytes;
};
// The newest file of the bundle's service order that `query` matches, with its bytes, fetched
// through the contractor order; an EmptyResult error, "not uploaded" or "attachment missing",
// when there is none to be had.
Result<ServiceOrderDocument> NewestServiceOrderDocument(const PlannerState& state,
                                                        const model::OrderNumBundle& bundle,
                                                        const rireroro::AttachmentQuery& query);
// The newest uploaded work order. Nothing uploaded, or the order without its service or
// contractor order, is an EmptyResult error.
Result<ServiceOrderDocument> newestWorkOrderPDF(PlannerEnv& env, const PlannerStatePtr& state,
                                                std::string_view head_id);

// The pre-notice from the data map, when its "foreVar" entry holds one, uploaded; the first
// error is returned.
Status createForeVarForHeadID(PlannerEnv& env, const PlannerStatePtr& state, const ValueMap* map,
                              std::string_view head_id);
// Uploads the pre-notice under the day's name, then removes the earlier uploads of that name.
Status uploadForeVar(PlannerEnv& env, const PlannerStatePtr& state, std::string pdf,
                     std::string_view head_id);

// One geo-referenced archive (JPEG, world and projection file) for each map image of the order,
// uploaded to its service order; every failure is only logged.
void uploadJpgJgwImagesToServiceOrderForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                               const purchaseorder::SDPurchaseOrder& order);

}  // namespace ovra::planner
