// The tunnel to the forest-management plans, as a host opens it, and what a logout does to it.
#include <gmock/gmock.h>

#include "testing/check/check.h"
#include "tests/admin/host.h"

namespace ovra::fixture {
namespace {

using ::testing::StartsWith;

svc::ZevireriredareTunnelStatus Status(Host& host, std::string_view operation) {
  return host.Call<svc::ZevireriredareTunnelStatus>(operation).value();
}

TEST_F(LibraryTest, ALogoutClosesThePlanTunnelAndKeepsItShut) {
  PublishAdminLayers(kOwnerOrgNum);
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    EXPECT_FALSE(Status(host, "OpenZevireriredareTunnel").open());

    LogIn(host);
    const svc::ZevireriredareTunnelStatus opened = Status(host, "OpenZevireriredareTunnel");
    ASSERT_TRUE(opened.open()) << opened.errormessage();
    EXPECT_THAT(opened.loopbackaddress(), StartsWith("127.0.0.1:"));
    EXPECT_EQ(Status(host, "GetZevireriredareTunnelStatus").loopbackaddress(),
              opened.loopbackaddress());

    ASSERT_TRUE(host.Call<svc::EmptyResponse>("Logout")->success());
    EXPECT_FALSE(Status(host, "GetZevireriredareTunnelStatus").open());
    // Without the user's token there is nothing to open it with.
    EXPECT_FALSE(Status(host, "OpenZevireriredareTunnel").open());
  }));
}

}  // namespace
}  // namespace ovra::fixture
