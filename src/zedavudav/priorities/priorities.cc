/*
 * Answers requests about a contractor's priority lists and keeps their numbers drawn on the host's
 * map. The list operations load the full jobs table, hand it to getPrioJobsForTable or
 * setPrioJobs, and give back ids or table rows. A change to the drawing starts a background task
 * that builds the graphics and passes them to Send. Those tasks share a counter of drawings and an
 * outbox with one place under a lock, which together drop a drawing that a later one has replaced
 * and let one thread at a time call the host.
 */
#include "zedavudav/priorities/priorities.h"

#include <unordered_map>
#include <utility>

#include "base/log/log.h"
#include "base/text/lists.h"
#include "org/geomjobtypes/job_types.h"
#include "schema/json/message_json.h"
#include "schema/wire/log_text.h"
#include "zedavudav/priorities/graphics.h"
#include "zedavudav/tables/response.h"

namespace ovra::priorities {
namespace {

// Leaves the rows of those jobs, in their order. A job that is listed again keeps its first place,
// so that it has one row and one number on the map.
void filterPrioTableResponse(const JobIds& jobs, svc::TableResponse& table) {
  // The swap empties the response's rows but leaves its other fields alone. The map points into
  // `all`, which must therefore stay unchanged until the wanted rows are copied back.
  google::protobuf::RepeatedPtrField<svc::TableRow> all;
  all.Swap(table.mutable_rows());
  std::unordered_map<std::string, const svc::TableRow*> by_key;
  for (const svc::TableRow& row : all) {
    if (row.has_jobid()) by_key[JobKey(row.jobid())] = &row;
  }
  for (const svc::JobId& job : jobs) {
    const auto found = by_key.find(JobKey(job));
    if (found == by_key.end()) continue;
    *table.add_rows() = *found->second;
    // With the key gone, a repeat finds nothing: jobs A, B, A give the rows A, B.
    by_key.erase(found);
  }
}

}  // namespace

Result<svc::GetJobTypesResponse> Priorities::GetJobTypes(const appstate::Snapshot& app,
                                                         std::string_view org_prefix,
                                                         const svc::GetJobTypesRequest& request) {
  JSONDump(request, "GetJobTypes");
  // Loaded once, so that the lists of the different types are judged against the same table.
  ASSIGN_OR_RETURN(const tables::TablePtr all_jobs, tables_.getFullJobsTable(app));
  svc::GetJobTypesResponse response;
  for (const geomjobtypes::GeomJobType& known : geomjobtypes::AllJobTypes()) {
    svc::JobType type;
    type.set_name(known.AliasNO);
    type.set_short_(known.TwoLetterShortForm);
    type.set_subcollection(known.ColName(org_prefix));
    const Result<JobIds> jobs = getPrioJobsForTable(app, request.orgnum(), type, *all_jobs);
    // A type that fails is left out of the answer, and the others still reach the caller.
    if (!jobs) {
      log::Warnf("Unable to get prio jobs for %v %v: %v", request.orgnum(), wire::LogText(type),
                 jobs.error());
    } else if (!jobs->empty()) {
      *response.add_types() = std::move(type);
    }
  }
  JSONDump(response, "GetJobTypes response");
  return response;
}

Result<svc::GetPrioResponse> Priorities::GetPrio(const appstate::Snapshot& app,
                                                 const svc::GetPrioRequest& request) {
  JSONDump(request, "GetPrio");
  if (!request.has_jobtype()) return Errorf("jobType missing");
  ASSIGN_OR_RETURN(const JobIds jobs, getPrioJobs(app, request.orgnum(), request.jobtype()));
  svc::GetPrioResponse response;
  response.mutable_jobs()->Add(jobs.begin(), jobs.end());
  JSONDump(response, "GetPrio response");
  return response;
}

Result<svc::TableResponse> Priorities::GetPrioTable(const appstate::Snapshot& app,
                                                    const svc::GetPrioTableRequest& request) {
  JSONDump(request, "GetPrioTable");
  if (!request.has_jobtype()) return Errorf("jobType missing");
  ASSIGN_OR_RETURN(const JobIds jobs, getPrioJobs(app, request.orgnum(), request.jobtype()));
  return getPrioTableResponse(app, jobs);
}

Result<svc::SetPrioResponse> Priorities::SetPrio(const appstate::Snapshot& app,
                                                 const svc::SetPrioRequest& request) {
  JSONDump(request, "SetPrio");
  ASSIGN_OR_RETURN(const tables::TablePtr all_jobs, tables_.getFullJobsTable(app));
  JobIds jobs(request.jobs().begin(), request.jobs().end());
  RETURN_IF_ERROR(setPrioJobs(app, request.orgnum(), jobs, request.jobtype(), *all_jobs));
  // setPrioJobs worked on its own copy, so the archived jobs that it appends to the stored list
  // get no number here.
  if (shown_on_map_) passPrioGraphicsCallback(app, std::move(jobs));
  return svc::SetPrioResponse();
}

svc::EmptyResponse Priorities::EnableMapPrio(const appstate::Snapshot& app,
                                             const svc::EnableMapPrioRequest& request) {
  JSONDump(request, "EnableMapPrio");
  shown_on_map_ = request.enabled();
  // Switching off is a drawing too, of no jobs. It raises the counter, which outdates a drawing
  // that is still being made.
  passPrioGraphicsCallback(
      app, request.enabled() ? JobIds(request.jobs().begin(), request.jobs().end()) : JobIds());
  return {};
}

Result<JobIds> Priorities::getPrioJobs(const appstate::Snapshot& app, const std::string& org_num,
                                       const svc::JobType& type) {
  ASSIGN_OR_RETURN(const tables::TablePtr all_jobs, tables_.getFullJobsTable(app));
  return getPrioJobsForTable(app, org_num, type, *all_jobs);
}

Result<svc::TableResponse> Priorities::getPrioTableResponse(const appstate::Snapshot& app,
                                                            const JobIds& jobs) {
  if (jobs.empty()) return svc::TableResponse();
  std::vector<std::string> ids;
  for (const svc::JobId& job : jobs) {
    // The table is asked by global id alone, so it may hold more rows than were listed;
    // filterPrioTableResponse then matches on the whole JobKey.
    if (!job.globalid().empty()) ids.push_back(job.globalid());
  }
  ASSIGN_OR_RETURN(const tables::TablePtr table,
                   tables_.getRootTableForGlobalIDsPreservingLastTable(
                       {}, app, svc::SilviCultureJobs, text::Unique(ids), tables::Children::kWith));
  ASSIGN_OR_RETURN(svc::TableResponse response,
                   tables::toTableResponseSilviCultureJobsContext({}, app, contractors_, *table));
  filterPrioTableResponse(jobs, response);
  return response;
}

void Priorities::passPrioGraphicsCallback(const appstate::Snapshot& app, JobIds jobs) {
  // Numbered on the calling thread, before the task starts: the order of the calls counts, not the
  // order in which the tasks happen to run.
  const uint64_t drawing = ++drawings_;
  background_.Spawn([this, app, drawing, jobs = std::move(jobs)] {
    pb::PBCallback event;
    // mutable_mapgraphics marks the field as set even if nothing is filled in, so a table that
    // fails to load still sends an empty drawing.
    pb::PBMapGraphicsCallback& graphics = *event.mutable_mapgraphics();
    if (const auto table = getPrioTableResponse(app, jobs)) {
      graphics = prioGraphicsFromTableResponse(*table);
    } else {
      log::Warnf("Unable to load prio table for prio graphics: %v", table.error());
    }
    Send(app, drawing, std::move(event));
  });
}

void Priorities::Send(const appstate::Snapshot& app, uint64_t drawing, pb::PBCallback event) {
  {
    const auto outbox = outbox_.Lock();
    // The test is made under the lock. If a newer drawing already waits here, the counter has
    // passed this one, so an older drawing can't take its place.
    if (drawing != drawings_) return;
    outbox->waiting.emplace(drawing, std::move(event));
    // The thread in the loop below looks at `waiting` again before it stops, and so picks this one
    // up.
    if (outbox->sending) return;
    outbox->sending = true;
  }
  while (true) {
    std::optional<std::pair<uint64_t, pb::PBCallback>> next;
    {
      const auto outbox = outbox_.Lock();
      next.swap(outbox->waiting);
      if (!next) {
        // Cleared under the same lock that found nothing waiting. Between two separate locks,
        // another drawing could be left here with `sending` still set and nobody to send it.
        outbox->sending = false;
        return;
      }
    }
    // Tested again, as a later drawing may have been asked for since this one was put in the
    // outbox. That later one comes through Send itself.
    if (next->first == drawings_) app.env().events.PassCallback(next->second);
  }
}

}  // namespace ovra::priorities
