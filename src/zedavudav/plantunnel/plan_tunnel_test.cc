#include "zedavudav/plantunnel/plan_tunnel.h"

#include <gmock/gmock.h>

#include <array>

#include "base/http/tcp.h"
#include "base/settings/settings.h"
#include "base/task/event.h"
#include "devadav/account/account.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/plan_proxy/plan_proxy.h"

namespace ovra::plantunnel {
namespace {

using standin::PlanProxy;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

std::string Exchange(const std::string& address, const std::string& bytes) {
  http::Socket socket = http::Dial({}, http::SplitHostPort(address).value()).value();
  EXPECT_OK(socket.Write(bytes));
  socket.ShutdownWrite();
  std::string all;
  std::array<char, 4096> buffer;
  while (const size_t count = socket.Read(buffer).value_or(0)) all.append(buffer.data(), count);
  return all;
}

std::string Text(const svc::ZevireriredareTunnelStatus& status) {
  return Sprintf("open=%t address=%s error=%s", status.open(), status.loopbackaddress(),
                 status.errormessage());
}

// Kari is logged in, and the test proxy is the stand-in.
class PlanTunnelTest : public testing::Test {
 protected:
  svc::ZevireriredareTunnelStatus Open() { return tunnel_.OpenZevireriredareTunnel(&app_.env()); }

  fixture::LogCapture log_;
  fixture::App app_;
  PlanProxy proxy_;
  const ScopedSettings settings_{[&](Settings& s) {
    s.Proxy.PlanProxyTest = proxy_.address();
    s.Proxy.PlanTunnelPort = 0;
  }};
  TunnelState tunnel_{{.TrustedRootsPem = proxy_.certificate_pem()}};
};

TEST_F(PlanTunnelTest, OpensOnceAndCarriesTheUsersToken) {
  const svc::ZevireriredareTunnelStatus opened = Open();
  ASSERT_TRUE(opened.open()) << opened.errormessage();
  EXPECT_THAT(opened.loopbackaddress(), testing::StartsWith("127.0.0.1:"));
  EXPECT_EQ(Text(Open()), Text(opened)) << "the second open changes nothing";
  EXPECT_EQ(Text(tunnel_.GetZevireriredareTunnelStatus()), Text(opened));

  EXPECT_EQ(Exchange(opened.loopbackaddress(), "GetCapabilities"),
            std::string("GetCapabilities") + PlanProxy::kFarewell);
  const std::string token = account::GetAuthToken(app_.env().Auth.operator*());
  EXPECT_THAT(proxy_.Tokens(), ElementsAre(token));

  EXPECT_TRUE(tunnel_.CloseZevireriredareTunnel().success());
  EXPECT_FALSE(tunnel_.GetZevireriredareTunnelStatus().open());
  EXPECT_FALSE(http::Dial({}, http::SplitHostPort(opened.loopbackaddress()).value()).has_value());

  const std::string logged = log_.Text();
  EXPECT_THAT(logged, HasSubstr("INFO Zevireriredare tunnel: proxy " + proxy_.address() +
                                " selected because zedavudav.Config.Prod=false (isTestBuild="));
  EXPECT_THAT(logged, HasSubstr("INFO Zevireriredare tunnel open on " + opened.loopbackaddress()));
  // The tunnel's own records come through the handler.
  EXPECT_THAT(logged, HasSubstr(" proxy=" + proxy_.address() + " token_bytes="));
  EXPECT_THAT(logged, HasSubstr("INFO Zevireriredare tunnel closed"));
  EXPECT_THAT(logged, Not(HasSubstr(token)));
}

TEST_F(PlanTunnelTest, WithoutALoginNothingOpens) {
  EXPECT_EQ(Text(tunnel_.OpenZevireriredareTunnel(nullptr)),
            "open=false address= error=zedavudav is not initialized");
  ASSERT_OK(app_.env().Auth->Logout());
  EXPECT_EQ(Text(Open()), "open=false address= error=not logged in");
  EXPECT_FALSE(tunnel_.GetZevireriredareTunnelStatus().open());

  // Closing what is not open is no failure.
  EXPECT_TRUE(tunnel_.CloseZevireriredareTunnel().success());
  EXPECT_THAT(log_.Text(), Not(HasSubstr("WARN")));
}

TEST_F(PlanTunnelTest, ALogoutClosesTheTunnelAndKeepsItClosedWhileItRuns) {
  ASSERT_TRUE(Open().open());
  for (const Status& outcome : {Status(), Status(Error("auth: logout failed"))}) {
    const Status answered = tunnel_.logoutWithZevireriredareTunnelClosed([&] {
      EXPECT_FALSE(tunnel_.GetZevireriredareTunnelStatus().open());
      EXPECT_EQ(Text(Open()), "open=false address= error=logging out; the tunnel cannot be opened");
      return outcome;
    });
    EXPECT_EQ(answered.has_value(), outcome.has_value());
    // Opening works again afterwards, whether or not the logout went well.
    EXPECT_TRUE(Open().open());
  }
}

TEST(ProxyAddress, FollowsTheConfigurationAlone) {
  const ScopedSettings settings([](Settings& s) {
    s.Proxy.PlanProxy = "plans.example:443";
    s.Proxy.PlanProxyTest = "plans-test.example:443";
  });
  struct Case {
    std::optional<bool> prod;  // None: not started.
    bool test_build;
    std::string address;
    std::string reason;
  };
  for (const Case& c : {
           Case{std::nullopt, false, "plans-test.example:443",
                "zedavudav not initialised; defaulting to test"},
           Case{false, false, "plans-test.example:443",
                "zedavudav.Config.Prod=false (isTestBuild=false, authServer=https://auth.example)"},
           Case{true, true, "plans.example:443",
                "zedavudav.Config.Prod=true (isTestBuild=true, authServer=https://auth.example)"},
       }) {
    appdoc::Config config{.AuthServer = "https://auth.example", .Prod = c.prod.value_or(false)};
    ASSERT_OK_AND_ASSIGN(const ProxyChoice choice,
                         zevireriredareProxyAddress(c.prod ? &config : nullptr, c.test_build));
    EXPECT_EQ(choice.address, c.address);
    EXPECT_EQ(choice.reason, c.reason);
  }
}

TEST(TunnelLogHandler, MapsLevelsAndAddsAttributesInOrder) {
  const fixture::LogCapture log;
  const zevireriredareTunnelLogHandler plain;
  for (const int level : {-8, -4, -1, 0, 2, 3, 4, 6, 8, 12}) {
    EXPECT_TRUE(plain.Enabled(level));
    plain.Handle({}, {.Level = level, .Message = Sprintf("level %d", level)});
  }
  EXPECT_THAT(log.Lines(),
              ElementsAre("DEBUG level -8", "DEBUG level -4", "DEBUG level -1", "INFO level 0",
                          "INFO level 2", "INFO level 3", "WARN level 4", "WARN level 6",
                          "ERROR level 8", "ERROR level 12"));

  const fixture::LogCapture attributed;
  const auto with_a = plain.WithAttrs({{"a", "1"}});
  with_a->WithGroup("conn")->Handle({}, {.Message = "M", .Attrs = {{"b", "2"}}});
  with_a->WithAttrs({{"c", "3"}})->Handle({}, {.Message = "M"});
  plain.Handle({}, {.Message = "M"});
  EXPECT_THAT(attributed.Lines(), ElementsAre("INFO M a=1 b=2", "INFO M a=1 c=3", "INFO M"));
}

}  // namespace
}  // namespace ovra::plantunnel
