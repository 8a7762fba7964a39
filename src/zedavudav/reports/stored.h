// The report documents stored on a silviculture job, as the report operations, the invoice upload
// and the forest-fund pages read them; and the sending of report mail in the name of the logged-in
// user, who hears of a mail that does not arrive.
//
// A document is an attachment of the job feature named by its type: "sluttrapport-",
// "faktureringsgrunnlag-" or "arbeidsinstruks-" with the measure collection, or
// "skogeierkontrakt", and ".pdf". Any thread may call these.
#pragma once

#include <optional>
#include <string>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"
#include "services/oqemail/mailer.h"
#include "zedavudav/adminconfig/config.h"

namespace ovra::reports {

// The stored name without ".pdf"; "unknown report type" for another type.
Result<std::string> ReportBaseName(const svc::ReportRequest& request);

// The stored document, also under the older name without the measure collection when the job has
// the one measure, the one asked for; only `emptyResult` when there is none. An end-report record
// stands for its job's end report.
Result<svc::GetAttachmentResponse> getReport(const appstate::Snapshot& app,
                                             const adminconfig::ZedaVudavConfig& config,
                                             const svc::ReportRequest& request);

// When the job's billing report was mailed, in seconds since 1970; none when it was not.
std::optional<double> getBillingSentDate(const appstate::Snapshot& app,
                                         const svc::ReportRequest& request);
// "Sendt til RECEIVER DATE" for a billing report that was mailed; otherwise empty.
std::string getReportAttachmentStatus(const appstate::Snapshot& app,
                                      const adminconfig::ZedaVudavConfig& config,
                                      const svc::ReportRequest& request);

// The logged-in user's full name and e-mail, read from the server when it can be.
Result<oqemail::Recipient> loggedInUserEmail(const appstate::Snapshot& app);

// Sends the mail with the logged-in user as the receiver of a failure report; nothing is sent
// when the user cannot be read.
Status SendMailWithFailedReport(const appstate::Snapshot& app, oqemail::Mailer& mailer,
                                oqemail::Mail mail);

}  // namespace ovra::reports
