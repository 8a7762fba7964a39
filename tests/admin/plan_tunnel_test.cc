// The tunnel to the forest-management plans, as a host opens it, what a logout does to it, and
// whom it serves.
#include <gmock/gmock.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "base/http/socket.h"
#include "base/http/tcp.h"
#include "base/http/url.h"
#include "base/settings/settings.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "testing/check/check.h"
#include "tests/admin/host.h"

namespace ovra::fixture {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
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

int PortOf(const svc::ZevireriredareTunnelStatus& status) {
  return static_cast<int>(
      text::ParseInt(http::SplitHostPort(status.loopbackaddress())->port).value_or(0));
}

// Sends `bytes` to the tunnel and answers whether it then closed the connection without a word,
// waiting ten seconds at most.
bool Refused(int port, std::string_view bytes) {
  http::Socket socket = http::Socket::ConnectToLoopback(port).value();
  std::ignore = socket.Write(bytes);
  pollfd readable{.fd = socket.fd(), .events = POLLIN};
  if (poll(&readable, 1, 10'000) != 1) return false;
  std::array<char, 256> answer;
  return socket.Read(answer).value_or(0) == 0;
}

// The same `times` over from a process of the user "nobody", as another user of the machine would.
bool RefusedForNobody(int port, std::string_view bytes, int times = 1) {
  const pid_t child = fork();
  if (child == 0) {
    bool refused = setgid(65534) == 0 && setuid(65534) == 0;
    for (int i = 0; refused && i < times; ++i) refused = Refused(port, bytes);
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(LibraryTest, ThePlanTunnelDialsTheProxyOnlyForTheUsersOwnToolsAndNotForAWebPage) {
  PublishAdminLayers(kOwnerOrgNum);
  EXPECT_TRUE(Run([](Host& host) {
    // A proxy that takes connections and hangs up: the tunnel then fails its handshake.
    ASSERT_OK(host.Start());
    const http::Listener proxy = http::Listener::Open(0).value();
    const ScopedSettings to_the_proxy([&](Settings& settings) {
      settings.Proxy.PlanProxyTest = Sprintf("127.0.0.1:%d", proxy.port());
    });
    LogIn(host);
    const svc::ZevireriredareTunnelStatus opened = Status(host, "OpenZevireriredareTunnel");
    ASSERT_TRUE(opened.open()) << opened.errormessage();
    const int port = PortOf(opened);
    host.TakeLog();

    const std::string database_hello("\0\0\0\x08\x04\xd2\x16\x2f", 8);
    EXPECT_TRUE(
        Refused(port, "POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\nhi"));
    EXPECT_TRUE(Refused(port, "GET / HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(Refused(port, "get / HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(Refused(port, "\r\nDELETE /x HTTP/1.1\r\n\r\n"));
    // What fetch("https://127.0.0.1:PORT/") sends first.
    EXPECT_TRUE(Refused(port, std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)));
    // The test can only be another user where it may become one. Another user's flood of
    // connections is refused before it takes a place, with one line.
    const bool as_nobody = geteuid() == 0;
    if (as_nobody) EXPECT_TRUE(RefusedForNobody(port, database_hello, 200));
    std::string log = host.TakeLog();
    // Four requests refused within the minute make one line.
    EXPECT_EQ(text::Count(log, "plan tunnel: refused an HTTP request"), 1) << log;
    EXPECT_EQ(text::Count(log, "plan tunnel: refused a TLS handshake"), 1) << log;
    if (as_nobody) {
      EXPECT_EQ(text::Count(log, "INFO plan tunnel: refused a connection from uid 65534\n"), 1)
          << log;
    }
    EXPECT_THAT(log, Not(HasSubstr("plan tunnel: refused a connection from uid 65534,")));
    EXPECT_THAT(log, Not(HasSubstr("qgistunnel: could not open tunnel")));
    EXPECT_THAT(log, Not(HasSubstr("too many connections")));

    // The user's own tool is carried.
    http::Socket tool = http::Socket::ConnectToLoopback(port).value();
    ASSERT_OK(tool.Write(database_hello));
    const CancelContext patience = Context().WithTimeout(10s);
    Result<http::Socket> dialled = http::AwaitConnection(patience, proxy);
    ASSERT_TRUE(dialled) << host.TakeLog();
    dialled->Shutdown();
    // And it was the first to be dialled.
    EXPECT_FALSE(http::Accept(proxy.sockets().front().get()).value());
  }));
}

TEST_F(LibraryTest, ImpersonateChangesNothingInAReleasedBuild) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start(/*test_build=*/false));
    const auto ask_for_a_code = [&] {
      pb::RequestActivationRequest asked;
      asked.set_phonenumber(kOwner);
      const auto sent = host.Call<pb::RequestActivationResponse>("RequestActivationCode", asked);
      return sent ? Sprintf("%v %s", sent->success(), sent->failure()) : sent.error().text();
    };
    const std::string without = ask_for_a_code();
    pb::PBBoolean on;
    on.set_success(true);
    ASSERT_TRUE(host.Call<svc::EmptyResponse>("Impersonate", on)->success());
    EXPECT_THAT(host.TakeLog(), HasSubstr("INFO Impersonate is ignored: only a test build"));
    // The request goes where it went before, and not to whoever holds a developer's port.
    EXPECT_EQ(ask_for_a_code(), without);
  }));
}

}  // namespace
}  // namespace ovra::fixture
