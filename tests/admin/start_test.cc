// A start, and the operations that the bridge answers itself.
#include <gmock/gmock.h>

#include <stdexcept>

#include "base/oqtime/device_location.h"
#include "testing/check/check.h"
#include "tests/admin/host.h"

namespace ovra::fixture {
namespace {

using ::testing::HasSubstr;

TEST_F(LibraryTest, StartsLoggedOutOnceAndAnswersItsOwnOperations) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    EXPECT_EQ(ErrorOf(host.Start()), "already started");

    EXPECT_FALSE(host.Call<svc::EmptyResponse>("IsLoggedIn")->success());
    pb::PBString name;
    name.set_value("UMRAravadaded");
    EXPECT_EQ(host.Call<pb::PBString>("AliasForCollection", name)->value(), "");

    pb::PBBoolean on;
    on.set_success(true);
    EXPECT_TRUE(host.Call<svc::EmptyResponse>("Impersonate", on)->success());
    pb::PBInteger offset;
    offset.set_value(-3 * 3600);
    EXPECT_TRUE(host.Call<svc::EmptyResponse>("SetTimeZoneFromUTCOffset", offset)->success());
    EXPECT_EQ(oqtime::DeviceLocation().OffsetAt(0).seconds_east, -3 * 3600);

    const auto status = host.Call<svc::TableSearchIndexStatus>("GetVozuVaroraJobSearchIndexStatus");
    ASSERT_OK(status);
    EXPECT_FALSE(status->ready());
    EXPECT_EQ(ErrorOf(host.CallBytes("GetDetailsFile", "")), "lastJobId is nil");
  }));
}

// The fixture of a run that throws is torn down in the test's process only, so the run fails at
// once instead of waiting for the stand-ins until its limit.
TEST_F(LibraryTest, ARunThatThrowsFailsAtOnce) {
  const ::testing::AssertionResult ran = Run([](Host&) { throw std::runtime_error("lost"); }, 60s);
  EXPECT_FALSE(ran);
  EXPECT_THAT(ran.message(), HasSubstr("exit code 1"));
}

}  // namespace
}  // namespace ovra::fixture
