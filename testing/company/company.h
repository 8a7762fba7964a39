// The real core, logged in and syncing, with as many jobs as are asked for. They lie only in the
// local databases, so that the stand-ins in this process add little to its memory.
#pragma once

#include <memory>

#include "devadav/core/devadav.h"
#include "testing/app/servers.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::lists {

// Every job has one stand in each of these.
inline constexpr const char* kMeasures[] = {"UMPPlantingGeom", "UMPUngskogpleieGeom",
                                            "UMPMarkberedningGeom"};

// Whatever fails ends the process.
class Company {
 public:
  Company();

  appcore::Devadav& core() const { return *core_; }

  // Adds jobs until there are that many.
  void GrowTo(int jobs);

 private:
  fixture::AppServers servers_;
  const fixture::TempDir dir_;
  std::unique_ptr<appcore::Devadav> core_;
  int jobs_ = 0;
};

}  // namespace ovra::lists
