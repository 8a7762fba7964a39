// The field-control report of a harvest: a feature of one of the organisation's two field-control
// collections (during the operation, "Drift", or after it, "Avsluttet", which any other type is
// taken for, as its collection is), rendered through its collection's template and uploaded to
// the order's service order, where it replaces the earlier reports of its kind, with the upload
// times of its PDF stamped on the feature. Any thread may call these; they wait for the network.
#pragma once

#include <string>
#include <string_view>

#include "base/oqtime/time.h"
#include "model/collection/collection.h"
#include "planner/orderdocs/work_order.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

inline constexpr char kFirstPdfUploaded[] = "_firstPdfUploaded_Date";
inline constexpr char kLatestPdfUploaded[] = "_latestPdfUploaded_Date";

// The HTML with `html_only`, which uploads nothing; else the PDF, once uploaded and stamped.
ByteResult CreateFieldControlForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                       std::string_view head_id, std::string_view control_type,
                                       bool html_only);
// The newest uploaded report; empty bytes when none is.
ByteResult FieldControlForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                 std::string_view head_id, std::string_view control_type);
// The trade system's creation time of the newest uploaded report; a failure when there is none.
StringResult WhenWasFieldControlUploaded(PlannerEnv& env, const PlannerStatePtr& state,
                                         std::string_view head_id, std::string_view control_type);

// Uploads the report, then removes the earlier ones of its kind, and stamps the upload time.
Status uploadFieldControl(PlannerEnv& env, const PlannerStatePtr& state, std::string_view head_id,
                          std::string_view control_type, std::string pdf);
// Stamps `uploaded` as the latest upload time, and as the first when there is none, on the
// order's field-control feature; nothing without the feature or the collection's stamp fields,
// which it may name without their leading "_".
Status stampFieldControlPDFUploaded(PlannerEnv& env, const PlannerStatePtr& state,
                                    std::string_view head_id, std::string_view control_type,
                                    Time uploaded);
// The newest uploaded report. Nothing uploaded, or the order without its service or contractor
// order, is an EmptyResult error.
Result<ServiceOrderDocument> newestFieldControlPDF(PlannerEnv& env, const PlannerStatePtr& state,
                                                   std::string_view head_id,
                                                   std::string_view control_type);

// A guard of the feature save: an incoming version of a field-control feature keeps the stored
// first upload time, and its latest upload time never moves back. Other collections are left
// alone; failures are logged.
void preserveExistingFieldControlPDFUploadDates(PlannerEnv& env, const PlannerStatePtr& state,
                                                std::string_view collection,
                                                std::string_view global_id,
                                                const model::Collection* col, pb::PBValues* values);

// The rule itself, on the stored and the incoming values.
Status preserveFieldControlPDFUploadDateValues(const model::Collection& col,
                                               const pb::PBValues& stored, pb::PBValues& incoming);

}  // namespace ovra::planner
