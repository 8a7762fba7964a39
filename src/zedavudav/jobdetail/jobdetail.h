// A silviculture job as the admin map's side panel shows it, with its measures, their done state,
// the area and the forest-fund cost; deleting a job; and the invoice lines of a job.
//
//   ASSIGN_OR_RETURN(const JobWithMeasures job, getParentAndChildrenFeatures(app, job_id));
//   for (const pb::PBSlimFeature& measure : job.measures) done += featureDone(app, job_id, measure,
//   *job.measureCol);
//
// Any thread may call these, but not under a lock: a deletion is announced to the host before the
// call returns.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "model/collection/collection.h"
#include "planner/planner/planner.h"
#include "schema/messages/messages.h"
#include "zedavudav/lists/list_pages.h"

namespace ovra::jobdetail {

struct JobWithMeasures {
  pb::PBFeature job;
  model::CollectionPtr jobCol;  // Never null.
  pb::PBFeatures
      measures;  // Slim features: those of the job id's measure collection, in stored order.
  model::CollectionPtr measureCol;  // Never null.
};

// Fails with "failed to find feature for job detail" when the job is not stored.
Result<JobWithMeasures> getParentAndChildrenFeatures(const appstate::Snapshot& app,
                                                     const svc::JobId& job);

// Whether the measure's done-work record says that the contractor is done. What cannot be read is
// logged, and counts as not done.
bool featureDone(const appstate::Snapshot& app, const svc::JobId& job,
                 const pb::PBSlimFeature& measure, const model::Collection& measure_col);

Result<svc::JobDetailsReponse> JobDetail(const appstate::Snapshot& app, const svc::JobId& job);

// Through the planner, which announces it; then the cached jobs are dropped.
Result<svc::EmptyResponse> DeleteJob(planner::Planner* planner, lists::ListPages& lists,
                                     const svc::JobId& job);

// The lines of the job's measure collection, with their sums as "12.50,-".
Result<svc::InvoiceLineResponse> InvoiceLines(const appstate::Snapshot& app, const svc::JobId& job);
Result<svc::EmptyResponse> DeleteInvoiceLine(const appstate::Snapshot& app, lists::ListPages& lists,
                                             const svc::DeleteInvoiceLineRequest& request);

}  // namespace ovra::jobdetail
