/*
 * Routes a request for a job's document to the planner or to the report renderer, and fetches or
 * mails the one already stored with the job. CreateReport checks the request, then hands a work
 * order or contract to the planner, answers with a stored report, or renders a new one and stores
 * it when asked. EmailReport renders nothing: it sends the stored file whose name ReportBaseName
 * gives, and marks a billing report only once the mail has been sent. No state is kept between
 * calls here; what lasts is the job's attachments and its attribute values.
 */
#include "zedavudav/reports/operations.h"

#include <optional>
#include <utility>

#include "auth/user/user.h"
#include "base/format/format.h"
#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/pdf/pdf.h"
#include "base/settings/settings.h"
#include "base/text/encoding.h"
#include "devadav/attachments/attachments.h"
#include "planner/skdocuments/contract.h"
#include "planner/skdocuments/work_order.h"
#include "schema/json/message_json.h"
#include "sync/attachments/local.h"
#include "sync/features/lookup.h"
#include "sync/features/set_values.h"
#include "zedavudav/jobimages/jobimages.h"
#include "zedavudav/organisation/organisation.h"
#include "zedavudav/reports/billing_report.h"
#include "zedavudav/reports/end_report.h"
#include "zedavudav/reports/stored.h"

namespace ovra::reports {
namespace {

// The shortest text that can be a PDF: "%PDF-1.x" and a line end.
constexpr size_t kMinWorkOrderBytes = 9;

// Narrows a create request to the fields that decide which document is meant, so naming and lookup
// take the same form as in GetReport and EmailReport. The language and the upload and HTML flags
// are dropped.
svc::ReportRequest Named(const svc::CreateReportRequest& request) {
  svc::ReportRequest named;
  *named.mutable_jobid() = request.jobid();
  named.set_documenttype(request.documenttype());
  return named;
}

appstate::CurrentJob CurrentJobOf(const svc::JobId& job) {
  return {.Collection = job.collection(),
          .SubCollection = job.subcollection(),
          .GlobalID = job.globalid()};
}

// The current admin organisation; an error when none is chosen.
Result<std::string> RequireOrgNum(const appstate::Snapshot& app) {
  ASSIGN_OR_RETURN(const std::optional<std::string> org, adminorg::getCurrentZedaVudavOrgNum(app));
  // An organisation that was never chosen and one stored as an empty string both count as no
  // choice.
  if (!org || org->empty()) return Errorf("no current admin organisation chosen");
  return *org;
}

// An organisation without an entry gives an empty string, not an error, so each caller must be
// ready for one.
std::string ForOrg(const adminconfig::ByOrgNum& entries, const std::string& org) {
  const auto found = entries.find(org);
  return found == entries.end() ? "" : found->second;
}

// The planner is optional in ReportEnv and only the work order and the contract need it, so it is
// checked at use and not for every request. The pointer stays owned by the caller of the
// operation.
Result<planner::Planner*> RequirePlanner(const ReportEnv& env) {
  if (env.planner == nullptr) return Errorf("configClient is required");
  return env.planner;
}

// The end report's PDF with all pages of the job's stored work order after its own.
Result<std::string> withWorkOrder(const ReportEnv& env, const svc::JobId& job,
                                  const std::string& end_report) {
  ASSIGN_OR_RETURN(const svc::GetAttachmentResponse order, jobimages::GetWorkOrder(env.app, job));
  // An empty answer and an answer without bytes both count as a missing work order, and either
  // fails the whole end report: its PDF is not handed out without one.
  if (order.emptyresult() || order.data().empty()) {
    return Errorf(
        "arbeidsinstruks mangler for denne rapporten. Arbeidsinstruksen må genereres først");
  }
  log::Infof("Merging work order (%v bytes) into endreport (%v bytes)", order.data().size(),
             end_report.size());
  // Gives truncated data its own message before the merge has to parse it. The seven bytes
  // "%PDF-1." stop here, while a longer text that is no real PDF passes and fails in the merge.
  if (order.data().size() < kMinWorkOrderBytes) {
    return Errorf("arbeidsinstruks er ugyldig (PDF data mangler)");
  }
  // The view borrows the bytes held by `order`, which must stay alive until the merge has
  // returned.
  const std::string_view rest[] = {order.data()};
  ASSIGN_OR_RETURN(std::string merged, pdf::Merge(end_report, rest),
                   "kunne ikke slå sammen sluttrapport og arbeidsinstruks");
  log::Infof("Merged work order into endreport resulting in (%v bytes)", merged.size());
  return merged;
}

// The planner's answer as this operation's: its failure text is the error.
Result<svc::GetAttachmentResponse> FromPlanner(const planner::ByteResult& made,
                                               std::string filename) {
  // The planner reports failure as text inside its result, so any text at all turns the answer
  // into an error and its bytes are ignored.
  if (!made.Failure.empty()) return Error(made.Failure);
  svc::GetAttachmentResponse response;
  response.set_data(made.Bytes);
  response.set_filename(std::move(filename));
  return response;
}

// The upload flag is passed on to the planner. CreateReport returns with this answer before it
// reaches its own upload step, so the two do not both store the document.
Result<svc::GetAttachmentResponse> createWorkOrder(const ReportEnv& env,
                                                   const svc::CreateReportRequest& request) {
  JSONDump(request, "CreateWorkOrder");
  ASSIGN_OR_RETURN(planner::Planner* const planner, RequirePlanner(env));
  const std::string& sub = request.jobid().subcollection();
  // An unset protobuf string reads as empty, so a caller that names no language gets Norwegian.
  const std::string language = request.language().empty() ? "norsk" : request.language();
  // The file name carries the measure collection, as in "arbeidsinstruks-UMPPlantingGeom.pdf", so
  // the work orders of a job's measures have different names.
  return FromPlanner(
      planner::CreateSkWorkOrderPdf(planner->env(), planner->state(), request.jobid().globalid(),
                                    sub, "", language, request.returnhtml(), request.uploadpdf()),
      "arbeidsinstruks-" + sub + ".pdf");
}

// Unlike the work order, the contract is asked for by the job's id alone, without a measure
// collection, and its file name is fixed.
Result<svc::GetAttachmentResponse> createContract(const ReportEnv& env,
                                                  const svc::CreateReportRequest& request) {
  ASSIGN_OR_RETURN(planner::Planner* const planner, RequirePlanner(env));
  return FromPlanner(
      planner::CreateSkContractPdf(planner->env(), planner->state(), request.jobid().globalid(), "",
                                   request.returnhtml(), request.uploadpdf()),
      "skogeierkontrakt.pdf");
}

// A stored end report or billing report, when the caller asks for neither a new one nor HTML.
std::optional<svc::GetAttachmentResponse> existingReport(const ReportEnv& env,
                                                         const svc::CreateReportRequest& request) {
  const auto type = svc::DocumentType_Name(request.documenttype());
  log::Infof("CreateReport: attempting to retrieve existing %v PDF", type);
  Result<svc::GetAttachmentResponse> stored = getReport(env.app, env.config, Named(request));
  // A failed lookup, an empty answer and an answer without bytes all end the same way: no report
  // here, and the caller renders one. A lookup error therefore does not stop the request.
  if (stored && !stored->emptyresult() && !stored->data().empty()) {
    log::Infof("CreateReport: returning existing %v PDF (%v bytes)", type, stored->data().size());
    return *std::move(stored);
  }
  log::Infof("CreateReport: no existing %v PDF found, generating new one", type);
  return std::nullopt;
}

// The HTML, or the PDF (an end report with its work order).
Result<std::string> renderReport(const ReportEnv& env, const svc::CreateReportRequest& request,
                                 const std::string& org) {
  // Both kinds of report need the generator's address, so a failure to get it ends the request
  // before anything is rendered.
  ASSIGN_OR_RETURN(const std::string pdf_url, env.app.env().pdfGeneratorURL());
  const svc::JobId& job = request.jobid();
  // Whatever is not a billing report is rendered as an end report. This holds because CreateReport
  // has by then answered the planner's two types, and ReportBaseName has refused unknown ones.
  if (request.documenttype() == svc::BillingReport) {
    const BillingReport report{.app = env.app,
                               .jobId = CurrentJobOf(job),
                               .templateURL = ForOrg(env.config.BillingReport, org),
                               .pdfURL = pdf_url};
    return report.Generate(request.returnhtml());
  }
  const EndReport report{.app = env.app,
                         .jobId = CurrentJobOf(job),
                         .templateURL = ForOrg(env.config.EndReport, org),
                         .pdfURL = pdf_url};
  ASSIGN_OR_RETURN(std::string rendered, report.Generate(request.returnhtml()));
  // PDF pages cannot be joined to HTML, so the preview goes out alone and works also for a job
  // that has no work order yet.
  if (request.returnhtml()) return rendered;
  return withWorkOrder(env, job, rendered);
}

// The base name is given without its extension. Together they form the stored name, such as
// "sluttrapport-UMPPlantingGeom.pdf", which EmailReport later matches in full.
Status uploadReport(const ReportEnv& env, const svc::JobId& job, const std::string& base,
                    std::string data) {
  log::Infof("Uploading %v.pdf", base);
  RETURN_IF_ERROR(appattachments::CreateAttachment_PBAttachmentSlim(
      env.app, job.collection(), job.globalid(), base, "pdf", std::move(data)));
  return {};
}

// "Avsender: NAME, epost: EMAIL, tlf: MOBILE<br><br>", the user's texts escaped for HTML.
std::string senderBlock(const pb::PBUser& me) {
  std::string block = "Avsender: " + mustache::EscapeHtml(me.firstname() + " " + me.lastname());
  // Each optional part brings its own leading comma, so a user without a mobile number gets
  // "Avsender: NAME, epost: EMAIL<br><br>" with no separator left over.
  if (!me.email().empty()) block += ", epost: " + mustache::EscapeHtml(me.email());
  if (!me.mobilenumber().empty()) block += ", tlf: " + mustache::EscapeHtml(me.mobilenumber());
  return block + "<br><br>";
}

// The stored document itself, matched by its whole name; none when it is not here or empty.
Result<std::optional<std::string>> localDocument(const appstate::Snapshot& app,
                                                 const svc::JobId& job,
                                                 const std::string& filename) {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(
      const model::Attachments files,
      syncattachments::ListAttachments(*dbs, job.collection(), job.globalid(), filename));
  for (const auto& file : files) {
    // The listing may hold more than the exact name, so each hit is compared in full. Otherwise
    // "x.pdf.old" could be mailed in place of "x.pdf".
    if (file->GetFilename() != filename) continue;
    // The first exact match decides: when it has no bytes the search ends, and the document counts
    // as missing.
    if (file->GetData().empty()) return std::nullopt;
    return file->GetData();
  }
  return std::nullopt;
}

// Marks the billing report as sent: archived, and when. Only the first write can fail the mail.
Status markBillingSent(const appstate::Snapshot& app, const svc::JobId& job) {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  // For the measure UMPPlantingGeom the fields become "_UMPPlantingGeom_status" and
  // "_UMPPlantingGeom_billingSent_Date", so each measure of a job is marked on its own.
  const std::string prefix = "_" + job.subcollection();
  // Written apart from the date, so that a job layer without the date field still gets its status.
  RETURN_IF_ERROR(syncfeatures::SetValues(
      *dbs, job.collection(), job.globalid(),
      {{.FieldName = prefix + "_status", .Value = Value(std::string("Arkivert"))}}));
  const double now = oqtime::ToEpochD(app.clock().Now());
  if (const Status dated = syncfeatures::SetValues(
          *dbs, job.collection(), job.globalid(),
          {{.FieldName = prefix + "_billingSent_Date", .Value = Value(FormatDecimal(now))}});
      !dated) {
    log::Errorf("failed to set billing sent date: %v", dated.error());
  }
  return {};
}

// `success` is left at its default of false, also when the mail went out; the alert's type is what
// tells the outcomes apart.
svc::EmptyResponse Alert(svc::PBAlertMessage::AlertType type, std::string message) {
  svc::EmptyResponse response;
  response.mutable_alert()->set_type(type);
  response.mutable_alert()->set_message(std::move(message));
  return response;
}

}  // namespace

Result<svc::GetAttachmentResponse> CreateReport(const ReportEnv& env,
                                                const svc::CreateReportRequest& request) {
  JSONDump(request, "CreateReport");
  if (!request.has_jobid()) return Errorf("missing jobId");
  // Comes before the lookup of a stored report, so an incomplete billing report is refused even
  // when an earlier PDF of it is stored.
  RETURN_IF_ERROR(ValidateReport(env, request));
  if (request.uploadpdf() && request.returnhtml()) {
    return Errorf("cannot upload PDF while asking for HTML");
  }
  // The organisation and the base name are settled before the switch, so a work order or a
  // contract also fails without a chosen organisation.
  ASSIGN_OR_RETURN(const std::string org, RequireOrgNum(env.app));
  const svc::ReportRequest named = Named(request);
  ASSIGN_OR_RETURN(const std::string base, ReportBaseName(named));

  switch (request.documenttype()) {
    case svc::ForestWorkOrder:
      return createWorkOrder(env, request);
    case svc::ForestOwnerContract:
      return createContract(env, request);
    default:
      break;
  }
  // Only a plain request may be answered from storage. An upload asks for a new version to be
  // stored, and a stored PDF cannot answer a request for HTML.
  if (!request.uploadpdf() && !request.returnhtml()) {
    if (std::optional<svc::GetAttachmentResponse> stored = existingReport(env, request)) {
      return *std::move(stored);
    }
  }
  ASSIGN_OR_RETURN(std::string data, renderReport(env, request, org));
  if (request.uploadpdf()) {
    // Passes a copy, as `data` is still needed for the response. A failed upload fails the
    // request, so the caller is not given a PDF that it believes is stored.
    RETURN_IF_ERROR(uploadReport(env, request.jobid(), base, data));
  } else {
    log::Infof("Not uploading %v.pdf", base);
  }
  svc::GetAttachmentResponse response;
  response.set_data(std::move(data));
  response.set_filename(base + ".pdf");
  return response;
}

Result<svc::GetAttachmentResponse> GetReport(const ReportEnv& env,
                                             const svc::ReportRequest& request) {
  JSONDump(request, "GetReport");
  if (!request.has_jobid()) return Errorf("missing jobId");
  return getReport(env.app, env.config, request);
}

Result<svc::EmptyResponse> EmailReport(const ReportEnv& env, const svc::ReportRequest& request) {
  JSONDump(request, "EmailReport");
  if (!request.has_jobid()) return Errorf("missing jobId");
  const svc::JobId& job = request.jobid();
  ASSIGN_OR_RETURN(const std::string org, RequireOrgNum(env.app));

  const Result<pb::PBUser> me = auth::GetMe(env.app.auth(), cache::kCacheThenWeb);
  // An unreadable user does not stop the mail: the sender block and the copy to the user are left
  // out, and a billing report still has its configured receiver.
  if (!me) log::Errorf("EmailReport: the user could not be read: %v", me.error());
  std::string body = (me ? senderBlock(*me) : "") + "Se vedlegg<br>";
  ASSIGN_OR_RETURN(const std::string base, ReportBaseName(request));
  const std::string filename = base + ".pdf";
  // Must be asked before markBillingSent below writes the date, or a first billing mail would ask
  // for its own report to be credited. It is asked for every document type, so an end report
  // mailed after the bill carries the notice too.
  if (getBillingSentDate(env.app, request)) {
    body += "<br>OBS! Forrige fakturagrunnlag skal krediteres.<br>";
  }
  // May end up empty, when the organisation has no configured receiver or the user could not be
  // read. That is not caught here; sending then fails.
  const std::string receiver = request.documenttype() == svc::BillingReport
                                   ? ForOrg(env.config.BillingReportReceiverEmail, org)
                               : me ? me->email()
                                    : "";

  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, env.app.RequireSyncDbs());
  // StringValue takes the id before the collection, the reverse of SetValues. Both are strings, so
  // the compiler does not notice a swap.
  ASSIGN_OR_RETURN(
      const std::string owner,
      syncfeatures::StringValue(*dbs, job.globalid(), job.collection(), "forestOwnerName"));
  ASSIGN_OR_RETURN(const std::optional<std::string> document,
                   localDocument(env.app, job, filename));
  // Only a missing document becomes an alert; a database failure is still an error. Leaving here
  // means that nothing is sent or marked.
  if (!document) return Alert(svc::PBAlertMessage::Error, "Vedlegget finnes ikke");

  oqemail::Mail mail;
  // The sender is the organisation from the settings, not the admin organisation the user has
  // chosen.
  mail.sender_org_num = GetSettings().Mail.DefaultSenderOrgNum.value();
  mail.to.push_back({.Email = receiver});
  if (me) mail.cc.push_back({.Name = me->firstname() + " " + me->lastname(), .Email = me->email()});
  mail.subject = "Se vedlegg for skogkulturoppdrag hos " + owner;
  mail.html_body = std::move(body);
  mail.attachments.push_back({.Content = text::Base64Encode(*document),
                              .Type = "application/pdf",
                              .Filename = filename,
                              .Disposition = "attachment"});
  // Sending comes before marking: a mail that fails returns here and leaves the job unmarked, so
  // the report can be mailed again.
  RETURN_IF_ERROR(SendMailWithFailedReport(env.app, env.mailer, std::move(mail)));

  if (request.documenttype() == svc::BillingReport) RETURN_IF_ERROR(markBillingSent(env.app, job));
  return Alert(svc::PBAlertMessage::Info, "Fakturagrunnlag sendt til " + receiver);
}

}  // namespace ovra::reports
