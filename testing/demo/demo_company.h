// The servers of an invented forest company, for the demo and for trying a host by hand: the
// authentication, configuration, sync and storage stand-ins of AppServers, with Ulvmark's jobs on
// the sync server and an administrator who may log in to the admin app.
//
//   fixture::DemoCompany company({.jobs = 300});
//   ... a host logs in as fixture::kDemoAdmin and syncs ...
//   const fixture::DemoChange change = company.ChangeAJob();
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/oqtime/clock.h"
#include "base/value/record.h"
#include "testing/app/servers.h"
#include "testing/demo/demo_jobs.h"

namespace ovra::fixture {

// Ingrid administers Ulvmark and Tarnvald, and works for the contractor Askdal too, which does not
// use the admin app.
inline constexpr char kDemoAdmin[] = "+4791234567";
inline constexpr char kDemoSecondOrgNum[] = "100000011";  // Tarnvald, which has no jobs.

struct DemoOptions {
  int jobs = 300;
};

// What ChangeAJob() did.
struct DemoChange {
  std::string collection;
  std::string global_id;
  std::string job;  // The job's nickname.
  std::string attribute;
  std::string before;
  std::string after;
};
RECORD(DemoChange) = {
    FIELD(collection, "collection"), FIELD(global_id, "globalId"), FIELD(job, "job"),
    FIELD(attribute, "attribute"),   FIELD(before, "before"),      FIELD(after, "after"),
};

// Threads may share it once it is made.
class DemoCompany {
 public:
  explicit DemoCompany(DemoOptions options = {}, const Clock& clock = SystemClock());

  AppServers& servers() { return servers_; }
  int jobs() const { return static_cast<int>(jobs_.size()); }

  // The next job in turn moves its first measure on to the next order status, as a planner's
  // client would, and is marked as changed now.
  DemoChange ChangeAJob();

 private:
  void PublishConfiguration();  // The layers and the planner's files.
  void PutJob(const DemoJob& job);

  const Clock& clock_;
  AppServers servers_;
  std::mutex mutex_;  // Guards what follows.
  std::vector<DemoJob> jobs_;
  int changes_ = 0;
};

}  // namespace ovra::fixture
