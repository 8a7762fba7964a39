// The operations on a contractor's priority lists (priority_list.h), and their numbers on the map.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "base/task/guarded.h"
#include "base/task/task.h"
#include "devadav/state/snapshot.h"
#include "zedavudav/contractornames/name_cache.h"
#include "zedavudav/priorities/priority_list.h"
#include "zedavudav/tables/table_store.h"

namespace ovra::priorities {

// Threads may share it. What it is given must outlive it. Graphics reach the host as an event, from
// a background task that destruction waits for.
class Priorities {
 public:
  Priorities(tables::TableStore& tables, contractornames::contractorNameCache& contractors)
      : tables_(tables), contractors_(contractors) {}

  // The types whose list is not empty, in the collections of the company with that prefix.
  Result<svc::GetJobTypesResponse> GetJobTypes(const appstate::Snapshot& app,
                                               std::string_view org_prefix,
                                               const svc::GetJobTypesRequest& request);

  Result<svc::GetPrioResponse> GetPrio(const appstate::Snapshot& app,
                                       const svc::GetPrioRequest& request);
  // The same list as rows of the jobs table.
  Result<svc::TableResponse> GetPrioTable(const appstate::Snapshot& app,
                                          const svc::GetPrioTableRequest& request);

  // Also redraws the numbers, while they are enabled.
  Result<svc::SetPrioResponse> SetPrio(const appstate::Snapshot& app,
                                       const svc::SetPrioRequest& request);

  // Draws the numbers of the request's jobs, or removes them.
  svc::EmptyResponse EnableMapPrio(const appstate::Snapshot& app,
                                   const svc::EnableMapPrioRequest& request);

 private:
  Result<JobIds> getPrioJobs(const appstate::Snapshot& app, const std::string& org_num,
                             const svc::JobType& type);
  Result<svc::TableResponse> getPrioTableResponse(const appstate::Snapshot& app,
                                                  const JobIds& jobs);
  void passPrioGraphicsCallback(const appstate::Snapshot& app, JobIds jobs);
  void Send(const appstate::Snapshot& app, uint64_t drawing, pb::PBCallback event);

  tables::TableStore& tables_;
  contractornames::contractorNameCache& contractors_;
  std::atomic<bool> shown_on_map_ = false;
  // Counts the drawings asked for. A drawing that a later one has replaced is not sent: it may end
  // after that one, and would then put back the numbers that the host has just switched off.
  std::atomic<uint64_t> drawings_ = 0;
  // The drawings reach the host one at a time, in the order asked for: a large one takes a while
  // to hand over, and the one after it must not overtake it. One made meanwhile waits here, and
  // the task that is handing over sends it next, as the host's callback is never called under the
  // lock.
  struct Outbox {
    std::optional<std::pair<uint64_t, pb::PBCallback>> waiting;
    bool sending = false;
  };
  task::Guarded<Outbox> outbox_;
  task::Group background_;
};

}  // namespace ovra::priorities
