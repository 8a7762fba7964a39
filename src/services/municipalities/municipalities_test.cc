#include "services/municipalities/municipalities.h"

#include <chrono>
#include <thread>

#include "base/oqtime/fake_clock.h"
#include "base/oqtime/zone.h"
#include "base/settings/settings.h"
#include "testing/check/check.h"
#include "testing/proxy/proxy.h"
#include "testing/registers/registers.h"

namespace ovra::municipalities {
namespace {

using standin::Fault;
using ::testing::EndsWith;
using ::testing::HasSubstr;

class MunicipalitiesTest : public ::testing::Test {
 protected:
  Result<std::string> Get() { return GetMunicipalities(*proxy_, clock_); }

  FakeClock clock_{oqtime::Date(2025, 3, 15, 12, 0, 0, oqtime::Zone::Local())};
  standin::Registers registers_;
  const ScopedSettings settings_{[this](Settings& s) { registers_.Configure(s); }};
  const fixture::Proxy proxy_{clock_};
};

TEST_F(MunicipalitiesTest, FetchesSixYearsOfThemAndKeepsTheListForOfflineUse) {
  registers_.AddMunicipality("3420", "Elverum");
  ASSERT_OK_AND_ASSIGN(const std::string list, Get());
  EXPECT_THAT(list, HasSubstr(R"("name":"Elverum")"));
  EXPECT_THAT(registers_.server().Requests().at(0).url,
              EndsWith("/codes.json?from=2020-03-15&includeFuture=true&to=2026-03-15"));

  registers_.server().SetDown(true);
  clock_.Advance(48h);
  EXPECT_EQ(Get(), list);
}

TEST_F(MunicipalitiesTest, NeverTakesAFailureForTheList) {
  registers_.server().Inject(Fault::WithStatus(503, "down for maintenance").Once());
  EXPECT_THAT(Get(), FailsWith("failed to fetch municipalities: "));

  registers_.server().SetDown(true);
  EXPECT_THAT(Get(), FailsWith("failed to fetch municipalities: "));

  registers_.server().SetDown(false);
  registers_.server().Inject(Fault::WithStatus(200));
  EXPECT_THAT(Get(), FailsWith("got empty response"));
}

// The proxy keeps the list under one key for every date: an answer that lists nothing must not
// take the place of the list that the user has offline.
TEST_F(MunicipalitiesTest, AnAnswerWithoutTheListDoesNotReplaceTheOneKept) {
  registers_.AddMunicipality("3420", "Elverum");
  ASSERT_OK_AND_ASSIGN(const std::string list, Get());
  for (const char* body : {"", "null", "{}", R"({"codes": []})"}) {
    clock_.Advance(2h);
    registers_.server().Inject(Fault::WithStatus(200, body).Once());
    EXPECT_EQ(Get(), list) << body;

    clock_.Advance(2h);
    registers_.server().SetDown(true);
    EXPECT_EQ(Get(), list) << body;
    registers_.server().SetDown(false);
  }
}

// A failing service may answer without the list for hours, however often it is asked: the list
// kept from before must outlast that, offline too. Each call gives work in the background time to
// land.
TEST_F(MunicipalitiesTest, AServiceThatGoesOnAnsweringWithoutTheListLeavesTheOneKept) {
  registers_.AddMunicipality("3420", "Elverum");
  ASSERT_OK_AND_ASSIGN(const std::string list, Get());
  clock_.Advance(2h);
  registers_.server().Inject(Fault::WithStatus(200, "{}"));
  for (int call = 0; call < 10; ++call) {
    EXPECT_EQ(Get(), list) << call;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  registers_.server().ClearFaults();
  registers_.server().SetDown(true);
  clock_.Advance(2h);
  EXPECT_EQ(Get(), list);
  // A list kept is not asked for again within the hour.
  registers_.server().SetDown(false);
  registers_.server().ClearRequests();
  clock_.Advance(2h);
  ASSERT_EQ(Get(), list);
  clock_.Advance(30min);
  EXPECT_EQ(Get(), list);
  EXPECT_EQ(registers_.server().RequestCount(), 1);
}

}  // namespace
}  // namespace ovra::municipalities
