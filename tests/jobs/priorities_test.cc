// A contractor's order of its planting jobs, as a host sets it: the list reaches the sync server,
// and the numbers reach the host's map.
#include <gmock/gmock.h>

#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/jobs_app/jobs_app.h"
#include "tests/jobs/jobs_host.h"

namespace ovra::fixture {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs one scenario against a host: turn priority numbers on, set an order of two jobs, read it
// back through the host, the map and the sync server, then turn the numbers off. The helpers build
// the requests and flatten the drawn graphics to text. The calls depend on each other, since every
// change to the map is consumed by one wait for graphics before the next change is made.
constexpr char kLists[] = "UMSKOrgConfig";
// Compared as exact text, so the key order and the lack of spaces matter as much as the order of
// the jobs.
constexpr char kStoredOrder[] =
    R"([{"globalId":"job-2","collection":"UMRAravadaded","subCollection":"UMPPlantingGeom"},)"
    R"({"globalId":"job-1","collection":"UMRAravadaded","subCollection":"UMPPlantingGeom"}])";

template <class Request>
Request ForPlanting() {
  Request request;
  request.set_orgnum(kContractorOrgNum);
  request.mutable_jobtype()->set_name("Planting");
  request.mutable_jobtype()->set_short_("PL");
  request.mutable_jobtype()->set_subcollection(kStands);
  return request;
}

svc::JobId PlantingOf(const std::string& job) {
  svc::JobId id;
  id.set_globalid(job);
  id.set_collection(kJobs);
  id.set_subcollection(kStands);
  return id;
}

// Each graphic as its point and its symbol.
std::vector<std::string> Drawn(const pb::PBMapGraphicsCallback& graphics) {
  // Joining both parts lets one list of substring matchers check either the position or the number
  // of a graphic.
  std::vector<std::string> texts;
  for (const pb::PBGraphic& graphic : graphics.graphics()) {
    texts.push_back(graphic.geometryjson() + " " + graphic.symboljson());
  }
  return texts;
}

using PrioritiesTest = JobsHostTest;

TEST_F(PrioritiesTest, APriorityReachesTheServerAndItsNumbersTheMap) {
  // Registered before the run because the host runs in a forked process, where the servers' later
  // state can be reached only by asking the test's process.
  Answer("stored", [this] {
    return servers_.sync().Attribute(kLists, kContractorOrgNum, "_orderPrioPL").AsText();
  });
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    svc::EnableMapPrioRequest enable;
    enable.set_enabled(true);
    ASSERT_OK(host.Call<svc::EmptyResponse>("EnableMapPrio", enable));
    // Enabling sends an empty set while no order exists. Taking it here keeps the later wait from
    // mistaking it for the numbers.
    ASSERT_OK_AND_ASSIGN(const auto none_yet, NextGraphics(host));
    EXPECT_EQ(none_yet.graphics_size(), 0);

    // The order runs against the ids, so a list sorted by id would fail the checks below.
    auto set = ForPlanting<svc::SetPrioRequest>();
    *set.add_jobs() = PlantingOf("job-2");
    *set.add_jobs() = PlantingOf("job-1");
    ASSERT_OK(host.Call<svc::SetPrioResponse>("SetPrio", set));
    ASSERT_OK_AND_ASSIGN(const auto drawn, NextGraphics(host));
    EXPECT_THAT(Drawn(drawn), ElementsAre(HasSubstr(R"({"x":301050,"y":6700050,)"),
                                          HasSubstr(R"({"x":300050,"y":6700050,)")));
    // Same sequence as the points above: job-2, listed first, gets 1 and job-1 gets 2.
    EXPECT_THAT(Drawn(drawn), ElementsAre(HasSubstr(R"("text":"1")"), HasSubstr(R"("text":"2")")));

    ASSERT_OK_AND_ASSIGN(const auto listed, host.Call<svc::GetPrioResponse>(
                                                "GetPrio", ForPlanting<svc::GetPrioRequest>()));
    ASSERT_EQ(listed.jobs_size(), 2);
    EXPECT_EQ(listed.jobs(0).globalid(), "job-2");
    EXPECT_EQ(listed.jobs(1).globalid(), "job-1");
    svc::GetJobTypesRequest types;
    types.set_orgnum(kContractorOrgNum);
    ASSERT_OK_AND_ASSIGN(const auto typed,
                         host.Call<svc::GetJobTypesResponse>("GetJobTypes", types));
    ASSERT_EQ(typed.types_size(), 1);
    EXPECT_EQ(typed.types(0).subcollection(), kStands);
    // Polled, as the list may reach the server after SetPrio has answered.
    EXPECT_TRUE(Eventually([&] { return host.Ask("stored") == kStoredOrder; }))
        << "the list did not reach the sync server";

    enable.set_enabled(false);
    ASSERT_OK(host.Call<svc::EmptyResponse>("EnableMapPrio", enable));
    ASSERT_OK_AND_ASSIGN(const auto removed, NextGraphics(host));
    EXPECT_EQ(removed.graphics_size(), 0);
    // An empty request carries no job type, which GetPrio must refuse instead of returning an
    // empty list.
    EXPECT_THAT(host.Call<svc::GetPrioResponse>("GetPrio", svc::GetPrioRequest()),
                FailsWith("jobType missing"));
  }));
}

}  // namespace
}  // namespace ovra::fixture
