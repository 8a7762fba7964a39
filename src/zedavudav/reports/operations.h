// The operations on a silviculture job's report documents: make one (end report, billing report,
// work order or forest-owner contract), fetch the stored one, and mail the stored one.
//
//   const ReportEnv env{.app = service.snapshot(), .config = service.config(), ...};
//   ASSIGN_OR_RETURN(const svc::GetAttachmentResponse made, CreateReport(env, request));
//
// The end report and the billing report are rendered here, through the organisation's template
// (ZedaVudavConfig.EndReport and .BillingReport); the end report carries the job's stored work
// order after its own pages. The work order and the contract are the planner's. A billing report
// is checked before it is made, and a mailed one is marked "Arkivert" with the time it went out.
//
// Any thread may call these; each call takes what it uses from its ReportEnv. A stored document is
// uploaded to the bucket in the background.
#pragma once

#include <string>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "planner/planner/planner.h"
#include "schema/messages/messages.h"
#include "services/oqemail/mailer.h"
#include "zedavudav/adminconfig/config.h"

namespace ovra::reports {

// What one report operation works with. The references outlive the call.
struct ReportEnv {
  appstate::Snapshot app;
  const adminconfig::ZedaVudavConfig& config;
  oqemail::Mailer& mailer;
  planner::Planner* planner = nullptr;  // Without one, work orders and contracts fail.
  std::string language;                 // Of the titles in the billing report's check.
};

Result<svc::GetAttachmentResponse> CreateReport(const ReportEnv& env,
                                                const svc::CreateReportRequest& request);
// The stored document; only `emptyResult` when there is none.
Result<svc::GetAttachmentResponse> GetReport(const ReportEnv& env,
                                             const svc::ReportRequest& request);
// Mails the stored document to the organisation's billing receiver (a billing report) or to the
// user, with the user in copy. A missing document is an alert, not an error.
Result<svc::EmptyResponse> EmailReport(const ReportEnv& env, const svc::ReportRequest& request);

// Passes at once for all but the billing report. A billing report fails while one of its measures
// or their done work lacks a required field, or a measure is not marked done; the error's text
// lists them, one entry a line.
Status ValidateReport(const ReportEnv& env, const svc::CreateReportRequest& request);

}  // namespace ovra::reports
