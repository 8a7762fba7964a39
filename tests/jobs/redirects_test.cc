// Where the caching proxy lets a layer's address or a map service's redirect lead: not into the
// plan tunnel, which would present the user's token to whoever sent it, nor to the program's other
// ports.
#include <gmock/gmock.h>

#include <string>

#include "base/http/client.h"
#include "base/http/socket.h"
#include "base/http/tcp.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "testing/check/check.h"
#include "testing/http/server.h"
#include "testing/jobs_app/jobs_app.h"
#include "tests/jobs/jobs_host.h"

namespace ovra::fixture {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The plan tunnel, opened on `port` in front of a plan proxy that answers nothing.
class PlanTunnel {
 public:
  PlanTunnel(Host& host, int port)
      : settings_([&](Settings& settings) {
          settings.Proxy.PlanTunnelPort = port;
          settings.Proxy.PlanProxyTest = Sprintf("127.0.0.1:%d", plan_proxy_.port());
        }) {
    const auto status = host.Call<svc::ZevireriredareTunnelStatus>("OpenZevireriredareTunnel");
    opened_ = status && status->open();
  }

  bool opened() const { return opened_; }

  // Whether the tunnel has dialled the plan proxy, and so presented the user's token.
  bool PlanProxyDialled() const {
    return http::Accept(plan_proxy_.sockets().front().get()).value().has_value();
  }

 private:
  const http::Listener plan_proxy_ = http::Listener::Open(0).value();
  const ScopedSettings settings_;
  bool opened_ = false;
};

TEST_F(JobsHostTest, AMapServicesRedirectDoesNotLeadIntoThePlanTunnel) {
  const int tunnel_port = http::Listener::Bind(0).value().port();
  standin::HttpServer map_service;
  map_service.Route(
      "", http::Response{.status = 302,
                         .headers = {{"Location", Sprintf("http://127.0.0.1:%d/", tunnel_port)}}});
  const std::string tile = Sprintf("/mapcache/%s/tile/1/2/3", map_service.host());
  EXPECT_TRUE(Run([&](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    const PlanTunnel tunnel(host, tunnel_port);
    ASSERT_TRUE(tunnel.opened());
    const std::string proxy = OriginOf(JobMap(host).value(), "/mapcache/");
    ASSERT_THAT(proxy, HasSubstr("/c-"));
    host.TakeLog();

    ASSERT_OK_AND_ASSIGN(const http::Response answer, http::Client().Get(proxy + tile));
    EXPECT_GE(answer.status, 400);
    EXPECT_THAT(host.TakeLog(), Not(HasSubstr("plan tunnel:")));
    EXPECT_FALSE(tunnel.PlanProxyDialled());
  }));
  EXPECT_EQ(map_service.RequestCount(), 1u);
}

// A layer's address names a port of the program, by a name that leads to this machine and with
// a method that the tunnel may not take for HTTP: the proxy dials none of them.
TEST_F(JobsHostTest, ALayerThatNamesAPortOfTheProgramIsNotFetched) {
  const int tunnel_port = http::Listener::Bind(0).value().port();
  EXPECT_TRUE(Run([&](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    const PlanTunnel tunnel(host, tunnel_port);
    ASSERT_TRUE(tunnel.opened());
    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, JobMap(host));
    const std::string proxy = OriginOf(map, "/mapcache/");
    const std::string features = OriginOf(map, Sprintf("/%s", kStands));
    ASSERT_THAT(proxy, HasSubstr("/c-"));
    host.TakeLog();

    const std::string targets[] = {
        Sprintf("localhost:%d/", tunnel_port),
        Sprintf("127.1:%d/", tunnel_port),
        std::string(text::CutPrefix(proxy, "http://").value_or("")) + "/ping",
        std::string(text::CutPrefix(features, "http://").value_or("")) + "/arcgis/rest/services",
    };
    for (const std::string& target : targets) {
      for (const char* method : {"get", "GET"}) {
        SCOPED_TRACE(Sprintf("%v %v", method, target));
        ASSERT_OK_AND_ASSIGN(const http::Response answer,
                             http::Client().Do({.method = method,
                                                .url = Sprintf("%v/c/%v", proxy, target),
                                                .headers = {{"collectionMode", "WebNoCache"}}}));
        EXPECT_EQ(answer.status, 500);
        EXPECT_THAT(answer.body, HasSubstr("refused a request to a port of this program"));
      }
    }
    EXPECT_THAT(host.TakeLog(), Not(HasSubstr("plan tunnel:")));
    EXPECT_FALSE(tunnel.PlanProxyDialled());
  }));
}

}  // namespace
}  // namespace ovra::fixture
