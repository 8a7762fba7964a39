#include "zedavudav/reports/stored.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "auth/user/user.h"
#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "devadav/joblayer/measures.h"
#include "devadav/jobs/company.h"
#include "sync/attachments/synced.h"
#include "sync/features/lookup.h"
#include "zedavudav/organisation/organisation.h"

namespace ovra::reports {
namespace {

constexpr char kPdf[] = ".pdf";

// The job whose end report an end-report record stands for, in the company's job collection. A
// record of the company's one end-report collection is the measure's: its id is the job's, "_" and
// the measure collection. One of a collection per measure type has the job's id, and that type.
svc::JobId getSluttrapportJobId(const svc::JobId& record) {
  const std::string prefix = jobs::ForestCompanyPrefix(record.collection());
  std::string global_id = record.globalid();
  std::string measured;
  if (const size_t cut = global_id.rfind('_');
      global_id.ends_with("Geom") && cut != std::string::npos && cut >= 1) {
    measured = global_id.substr(cut + 1);
    global_id.resize(cut);
  }
  std::string measure = record.subcollection();
  if (measure.empty() && record.collection().size() > 2) {
    std::string_view rest = std::string_view(record.collection()).substr(2);
    measure = rest.starts_with("Sluttrapport") ? std::string(rest.substr(12)) : "";
  }
  // A measure collection given is taken as it is, a measure type's name made into one.
  const bool is_collection = measure.starts_with(prefix + "P") && measure.ends_with("Geom");
  svc::JobId job;
  job.set_globalid(global_id);
  job.set_collection(prefix + "RAravadaded");
  job.set_subcollection(measure.empty() ? measured
                        : is_collection ? measure
                                        : prefix + "P" + measure + "Geom");
  return job;
}

// A name to look for, and whether it is an older one that names no measure.
struct Candidate {
  std::string name;
  bool older = false;
};

// Whether a document stored under an older name, which names no measure, may be taken for the
// job's: only when the job has the one measure, the one asked for. With more, the older name
// could be any of theirs, and the asked one's is made anew.
bool OlderNameIsTheMeasures(const syncdbs::SyncDbs& dbs, const svc::JobId& job) {
  const Result<std::string> job_nrs =
      syncfeatures::StringValue(dbs, job.globalid(), job.collection(), joblayer::kJobNrs);
  if (!job_nrs) {
    log::Warnf("Unable to read the measures of job %v: %v", job.globalid(), job_nrs.error());
    return false;
  }
  const std::vector<std::string> measures =
      joblayer::subCollectionsFromJobNrs(jobs::ForestCompanyPrefix(job.collection()), *job_nrs);
  return measures.size() == 1 &&
         (job.subcollection().empty() || measures.front() == job.subcollection());
}

// The names, in the order they are tried.
std::vector<Candidate> Candidates(const svc::ReportRequest& request, const svc::JobId& asked,
                                  const std::string& base) {
  if (request.jobid().collection().find("Sluttrapport") != std::string::npos) {
    const std::string& sub = asked.subcollection();
    if (sub.empty()) return {{.name = "sluttrapport.pdf", .older = true}};
    return {{.name = "sluttrapport-" + sub + kPdf}, {.name = "sluttrapport.pdf", .older = true}};
  }
  std::vector<Candidate> candidates = {{.name = base + kPdf}};
  const std::string& sub = asked.subcollection();
  if (!sub.empty() && candidates.front().name.find("-" + sub) != std::string::npos) {
    const std::string ending = "-" + sub + kPdf;
    std::string older = candidates.front().name;
    if (older.ends_with(ending)) older.resize(older.size() - ending.size());
    candidates.push_back({.name = older + kPdf, .older = true});
  }
  return candidates;
}

}  // namespace

Result<std::string> ReportBaseName(const svc::ReportRequest& request) {
  const std::string& sub = request.jobid().subcollection();
  switch (request.documenttype()) {
    case svc::EndReport:
      return "sluttrapport-" + sub;
    case svc::BillingReport:
      return "faktureringsgrunnlag-" + sub;
    case svc::ForestWorkOrder:
      return "arbeidsinstruks-" + sub;
    case svc::ForestOwnerContract:
      return std::string("skogeierkontrakt");
    default:
      return Errorf("unknown report type");
  }
}

Result<svc::GetAttachmentResponse> getReport(const appstate::Snapshot& app,
                                             const adminconfig::ZedaVudavConfig& config,
                                             const svc::ReportRequest& request) {
  ASSIGN_OR_RETURN(const std::string base, ReportBaseName(request));
  svc::ReportRequest asked = request;
  if (request.jobid().collection().find("Sluttrapport") != std::string::npos) {
    *asked.mutable_jobid() = getSluttrapportJobId(request.jobid());
  }
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  for (const Candidate& candidate : Candidates(request, asked.jobid(), base)) {
    if (candidate.older && !OlderNameIsTheMeasures(*dbs, asked.jobid())) continue;
    ASSIGN_OR_RETURN(const model::Attachments found,
                     syncattachments::ListAttachmentsAndSyncIfMissing(
                         *dbs, app.login().SyncConfig, asked.jobid().collection(),
                         asked.jobid().globalid(), candidate.name));
    const auto exact = std::ranges::find_if(
        found, [&](const auto& file) { return file->GetFilename() == candidate.name; });
    const std::string status = getReportAttachmentStatus(app, config, asked);
    if (exact == found.end() || (*exact)->GetData().empty()) continue;
    svc::GetAttachmentResponse response;
    response.set_data((*exact)->GetData());
    response.set_filename(candidate.name);
    response.set_status(status);
    return response;
  }
  svc::GetAttachmentResponse none;
  none.set_emptyresult(true);
  return none;
}

std::optional<double> getBillingSentDate(const appstate::Snapshot& app,
                                         const svc::ReportRequest& request) {
  const Result<syncdbs::SyncDbsPtr> dbs = app.RequireSyncDbs();
  const Result<double> sent =
      dbs ? syncfeatures::DoubleValue(**dbs, request.jobid().globalid(),
                                      request.jobid().collection(),
                                      "_" + request.jobid().subcollection() + "_billingSent_Date")
          : Result<double>(dbs.error());
  // A time that is not finite was never a time of sending: it counts as none, as 0 does.
  if (!sent || !std::isfinite(*sent) || *sent <= 0) {
    log::Errorf(" failed to get billing sent date: %v",
                sent ? Errorf("no date (%v)", *sent) : sent.error());
    return std::nullopt;
  }
  return *sent;
}

std::string getReportAttachmentStatus(const appstate::Snapshot& app,
                                      const adminconfig::ZedaVudavConfig& config,
                                      const svc::ReportRequest& request) {
  if (request.documenttype() != svc::BillingReport) return "";
  const std::optional<double> sent = getBillingSentDate(app, request);
  if (!sent) return "";
  const Result<std::optional<std::string>> org = adminorg::getCurrentZedaVudavOrgNum(app);
  if (!org) log::Errorf("failed to get ovraadmin orgNum: %v", org.error());
  if (!org || !*org) return "";
  const auto receiver = config.BillingReportReceiverEmail.find(**org);
  return "Sendt til " +
         (receiver == config.BillingReportReceiverEmail.end() ? "" : receiver->second) + " " +
         oqtime::Format(oqtime::TimeFromEpochD(*sent), oqtime::kNorwegianDate,
                        oqtime::DeviceLocation());
}

Result<oqemail::Recipient> loggedInUserEmail(const appstate::Snapshot& app) {
  ASSIGN_OR_RETURN(const pb::PBUser me, auth::GetMe(app.auth(), cache::kWebThenCache),
                   "zedavudav GetMe failed");
  // The line names the user by the mobile number, which is kept out of error texts.
  if (me.email().empty()) return Errorf("user %v does not have email", "");
  return oqemail::Recipient{.Name = me.firstname() + " " + me.lastname(), .Email = me.email()};
}

Status SendMailWithFailedReport(const appstate::Snapshot& app, oqemail::Mailer& mailer,
                                oqemail::Mail mail) {
  ASSIGN_OR_RETURN(const oqemail::Recipient user, loggedInUserEmail(app));
  mail.report_to = {user};
  return mailer.SendMail(std::move(mail));
}

}  // namespace ovra::reports
