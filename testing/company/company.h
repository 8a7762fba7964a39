// The real core of the admin app, logged in and syncing, with as many jobs as are asked for, for
// benchmarks. The jobs lie only in the local databases, so that the stand-ins in this process add
// little to its memory.
#pragma once

#include <memory>

#include "devadav/core/devadav.h"
#include "testing/app/servers.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::fixture {

// Every job has one stand in each of these.
inline constexpr const char* kMeasures[] = {"UMPPlantingGeom", "UMPUngskogpleieGeom",
                                            "UMPMarkberedningGeom"};

// Whatever fails ends the process.
class Company {
 public:
  Company();

  appcore::Devadav& core() const { return *core_; }
  fixture::AppServers& servers() { return servers_; }

  // The global id of job number `job`, counted from 0, and of its stand in each collection.
  static std::string JobId(int job);
  static std::string StandId(int job);

  // Adds jobs until there are that many.
  void GrowTo(int jobs);

 private:
  fixture::AppServers servers_;
  const fixture::TempDir dir_;
  std::unique_ptr<appcore::Devadav> core_;
  int jobs_ = 0;
};

}  // namespace ovra::fixture
