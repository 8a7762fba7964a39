// Whole-library tests of the jobs page: the sync server holds Ulvmark's two jobs of the jobs
// fixture, and a run logs in as Kari, chooses Ulvmark and waits until the library has pulled them.
//
//   TEST_F(JobsHostTest, ...) {
//     EXPECT_TRUE(Run([](Host& host) {
//       StartWithTheJobs(host);
//       EXPECT_EQ(Jobs(host)->rows_size(), 3);
//     }));
//   }
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "tests/admin/host.h"

namespace ovra::fixture {

class JobsHostTest : public LibraryTest {
 protected:
  JobsHostTest();

  // From now on the test's process answers the question so; other questions get a one-time code.
  void Answer(const std::string& question, std::function<std::string()> answer);

 private:
  std::map<std::string, std::function<std::string()>, std::less<>> answers_;
};

// Starts, logs in and chooses Ulvmark, and waits for the two jobs and their measures. Use it with
// ASSERT_NO_FATAL_FAILURE, or as the first step of a run.
void StartWithTheJobs(Host& host);

// Waits until the host has been told that each of these collections has changed. Other events are
// dropped.
::testing::AssertionResult AwaitUpdates(Host& host, std::set<std::string> collections);

// The next map graphics that reach the host. Other events are dropped.
Result<pb::PBMapGraphicsCallback> NextGraphics(Host& host);

// The jobs page, as GetTable answers it.
Result<svc::TableResponse> Jobs(Host& host, std::string_view search = "", double since = 0,
                                std::string_view request_id = "");

// Waits until the search index is not being built.
::testing::AssertionResult AwaitIndex(Host& host);

// The map of the first job, as GetMapModel answers it for the map view.
Result<pb::PBMapViewModel> JobMap(Host& host);

// "http://localhost:PORT/c-CAPABILITY", the part of a URL from the map view before `marker`;
// empty when no layer has one.
std::string OriginOf(const pb::PBMapViewModel& map, std::string_view marker);

// The port of such an origin.
int PortOf(std::string_view origin);

}  // namespace ovra::fixture
