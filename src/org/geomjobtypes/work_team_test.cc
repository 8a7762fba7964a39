/*
 * Reads one job through three collection names: one with a value, one whose attribute is unset and
 * one of no job type. The exact log text pins which warnings each case gives, and their order.
 */
#include "org/geomjobtypes/work_team.h"

#include <gmock/gmock.h>

#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"

namespace ovra::geomjobtypes {
namespace {

TEST(WorkTeam, IsReadFromTheAttributeOfTheJobType) {
  // The collection defines both attributes, but the job below fills in only the first.
  const auto jobs = fixture::CollectionWith({{"_workTeamOrgNumPL"}, {"_workTeamOrgNumMB"}});
  const auto job = fixture::ValuesOf(*jobs, {{"_globalId", "j1"}, {"_workTeamOrgNumPL", "123"}});

  const fixture::LogCapture log;
  EXPECT_EQ(WorkerOrgNum(*jobs, job, "UMPPlantingGeom"), "123");
  EXPECT_EQ(WorkerOrgNum(*jobs, job, "UMPMarkberedningGeom"), "");
  EXPECT_EQ(WorkerOrgNum(*jobs, job, "UMPHogstGeom"), "");
  EXPECT_EQ(
      log.Text(),
      "WARN WorkerOrgNum field missing value in parent for field _workTeamOrgNumMB feature j1\n"
      "WARN Missing short for UMPHogstGeom\n"
      "WARN WorkerOrgNum field missing for sub col UMPHogstGeom\n");
}

}  // namespace
}  // namespace ovra::geomjobtypes
