#include "proxy/tunnel/tunnel.h"

#include <poll.h>
#include <unistd.h>

#include "base/http/tcp.h"
#include "base/oqtime/fake_clock.h"
#include "base/task/guarded.h"
#include "base/text/strings.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/plan_proxy/plan_proxy.h"

namespace ovra::qgistunnel {
namespace {

using standin::PlanProxy;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

struct Tokens final : TokenSource {
  Result<qgistunnel::Credentials> Credentials(const Context&) override { return next.Load(); }
  task::Guarded<Result<qgistunnel::Credentials>> next;
};

std::string ReadAll(http::Socket& socket) {
  std::string all;
  std::array<char, 1 << 16> buffer;
  while (const size_t count = socket.Read(buffer).value_or(0)) all.append(buffer.data(), count);
  return all;
}

class TunnelTest : public ::testing::Test {
 protected:
  TunnelTest() { Use("s3cret"); }

  void Use(std::string token, std::string server_name = "") {
    tokens_->next.Store(Credentials{std::move(token), {proxy_.address(), std::move(server_name)}});
  }
  std::unique_ptr<Tunnel> Open(std::string roots, const Context& ctx = {}) {
    return Start(ctx, Trusting(std::move(roots))).value();
  }
  Options Trusting(std::string roots) {
    return {.Tokens = tokens_,
            .LoopbackAddress = "127.0.0.1:0",
            .Tls = {.TrustedRootsPem = std::move(roots)}};
  }
  static Result<http::Socket> Connect(const Tunnel& tunnel) {
    return http::Dial({}, http::SplitHostPort(tunnel.Addr()).value());
  }

  // Sends, closes the sending side, and answers all that comes back.
  static std::string Exchange(const Tunnel& tunnel, const std::string& bytes) {
    http::Socket socket = Connect(tunnel).value();
    task::Group writer;
    writer.Spawn([&] {
      std::ignore = socket.Write(bytes);
      socket.ShutdownWrite();
    });
    return ReadAll(socket);
  }

  fixture::LogCapture log_;
  PlanProxy proxy_;
  std::shared_ptr<Tokens> tokens_ = std::make_shared<Tokens>();
  std::unique_ptr<Tunnel> tunnel_ = Open(proxy_.certificate_pem());
};

TEST_F(TunnelTest, CarriesBytesBothWaysAndTheAnswerAfterAHalfClose) {
  // More than all buffers on the way hold, so both directions must move at once.
  std::string bytes(24 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); i += 997) bytes[i] = static_cast<char>(i);
  EXPECT_TRUE(Exchange(*tunnel_, bytes) == bytes + PlanProxy::kFarewell);

  const std::string longest(kMaxTokenBytes, 't');
  for (const std::string& token : {longest, std::string()}) {
    Use(token, "localhost");
    EXPECT_EQ(Exchange(*tunnel_, ""), PlanProxy::kFarewell);
  }
  EXPECT_THAT(proxy_.Tokens(), ElementsAre("s3cret", longest, ""));
  tunnel_->Close();
  EXPECT_THAT(log_.Text(), HasSubstr("proxy=" + proxy_.address() + " token_bytes=6\n"));
  EXPECT_THAT(log_.Text(), Not(HasSubstr("s3cret")));
}

TEST_F(TunnelTest, SendsNoTokenToAServerThatItCannotVerify) {
  EXPECT_EQ(Exchange(*Open(""), "x"), "");
  EXPECT_EQ(Exchange(*Open(standin::GenerateCertificate().certificate_pem), "x"), "");
  for (const char* name : {"other.example", "127.0.0.2"}) {
    Use("s3cret", name);
    EXPECT_EQ(Exchange(*tunnel_, "x"), "");
  }
  EXPECT_THAT(proxy_.Tokens(), IsEmpty());
  EXPECT_EQ(text::Count(log_.Text(),
                        "dial proxy " + proxy_.address() + ": tls: failed to verify certificate: "),
            4);
}

TEST_F(TunnelTest, AFailingConnectionEndsOnlyItself) {
  const http::Listener refusing = http::Listener::Bind(0).value();
  const std::pair<Result<Credentials>, std::string> failures[] = {
      {Errorf("not logged in"), "could not obtain credentials err=not logged in"},
      {Credentials{}, "err=connection profile has no proxy address"},
      {Credentials{.Profile = {"portless"}}, R"(err=parse proxy address "portless": )"},
      {Credentials{.Profile = {Sprintf("127.0.0.1:%d", refusing.port())}}, "connection refused"},
      {Credentials{std::string(8193, 't'), {proxy_.address()}},
       "token exceeds the maximum length: 8193 bytes, limit 8192"},
  };
  for (const auto& [credentials, message] : failures) {
    tokens_->next.Store(credentials);
    EXPECT_EQ(Exchange(*tunnel_, "x"), "");
    EXPECT_THAT(log_.Text(), HasSubstr(message));
  }
  Use("renewed");
  EXPECT_EQ(Exchange(*tunnel_, "x"), text::Concat({"x", PlanProxy::kFarewell}));
  EXPECT_THAT(proxy_.Tokens(), ElementsAre("renewed"));
}

TEST_F(TunnelTest, ClosingCutsOpenAndHalfMadeConnections) {
  ASSERT_OK_AND_ASSIGN(http::Socket open, Connect(*tunnel_));
  ASSERT_OK(open.Write("x"));
  std::array<char, 1> echo;
  ASSERT_EQ(open.Read(echo).value(), 1);

  const http::Listener silent = http::Listener::Open(0).value();
  tokens_->next.Store(Credentials{.Profile = {Sprintf("127.0.0.1:%d", silent.port())}});
  ASSERT_OK_AND_ASSIGN(http::Socket shaking_hands, Connect(*tunnel_));
  ASSERT_OK_AND_ASSIGN(const http::Socket unanswered, http::AwaitConnection({}, silent));

  tunnel_->Close();
  EXPECT_THAT(log_.Text(), HasSubstr("INFO qgistunnel: tunnel closed local=127.0.0.1:"));
  EXPECT_EQ(ReadAll(shaking_hands), "");
  ReadAll(open);
  tunnel_->Close();
}

TEST_F(TunnelTest, EndsWithItsContext) {
  const CancelContext ctx;
  const auto tunnel = Open(proxy_.certificate_pem(), ctx);
  ASSERT_OK_AND_ASSIGN(http::Socket open, Connect(*tunnel));
  ctx.Cancel();
  ReadAll(open);
}

// Whether the peer has closed the connection, after waiting at most `wait` for it.
bool Closed(http::Socket& socket, Duration wait = 10s) {
  pollfd watched{.fd = socket.fd(), .events = POLLIN};
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
  if (poll(&watched, 1, static_cast<int>(ms)) != 1) return false;
  std::array<char, 64> buffer;
  return socket.Read(buffer).value_or(0) == 0;
}

TEST_F(TunnelTest, CarriesOnlyTheUsersOwnConnectionsAndNoWebPagesRequest) {
  task::Guarded<std::optional<uid_t>> owner;
  Options options = Trusting(proxy_.certificate_pem());
  options.PeerOwner = [&](const http::Socket&) { return owner.Load(); };
  const auto tunnel = Start({}, options).value();
  for (const std::optional<uid_t> other :
       {std::optional<uid_t>(getuid() + 1), std::optional<uid_t>(), std::optional<uid_t>(65534)}) {
    owner.Store(other);
    EXPECT_EQ(Exchange(*tunnel, "x"), "");
  }
  owner.Store(getuid());
  for (const char* request : {"GET / HTTP/1.1\r\nHost: 127.0.0.1:15432\r\n\r\n",
                              "POST /api HTTP/1.1\r\n", "OPTIONS * HTTP/1.1\r\n", "M "}) {
    EXPECT_EQ(Exchange(*tunnel, request), "") << request;
  }
  EXPECT_THAT(proxy_.Tokens(), IsEmpty());
  EXPECT_EQ(text::Count(log_.Text(), "INFO plan tunnel: refused a connection from uid "), 3);
  EXPECT_THAT(log_.Text(), HasSubstr(Sprintf("from uid %d\n", getuid() + 1)));
  EXPECT_THAT(log_.Text(), HasSubstr("from uid -1\n"));
  EXPECT_EQ(text::Count(log_.Text(), "INFO plan tunnel: refused an HTTP request local=127.0.0.1:"),
            4);

  // A database client's first bytes, what a client sends after a wait, and words that are no
  // method go through.
  const std::string carried[] = {std::string("\0\0\0\x08\x04\xd2\x16\x2f", 8), "GET", "get / x",
                                 "SELECT1 "};
  for (const std::string& bytes : carried) {
    EXPECT_EQ(Exchange(*tunnel, bytes), bytes + PlanProxy::kFarewell);
  }
  EXPECT_EQ(proxy_.Tokens().size(), std::size(carried));
}

TEST_F(TunnelTest, CarriesABoundedNumberOfConnectionsAndCutsSilentOnes) {
  FakeClock clock;
  Options options = Trusting(proxy_.certificate_pem());
  options.MaxConnections = 2;
  options.clock = &clock;
  const auto tunnel = Start({}, options).value();
  const auto echoes = [](http::Socket& socket) {
    std::array<char, 1> echo;
    return socket.Write("x") && socket.Read(echo).value_or(0) == 1;
  };

  ASSERT_OK_AND_ASSIGN(http::Socket first, Connect(*tunnel));
  ASSERT_OK_AND_ASSIGN(http::Socket second, Connect(*tunnel));
  ASSERT_TRUE(echoes(first));
  ASSERT_TRUE(echoes(second));
  ASSERT_OK_AND_ASSIGN(http::Socket third, Connect(*tunnel));
  EXPECT_TRUE(Closed(third));
  EXPECT_EQ(proxy_.Tokens().size(), 2u);
  EXPECT_EQ(text::Count(log_.Text(), "WARN qgistunnel: too many connections"), 1);

  // Traffic keeps a connection; silence for the whole limit cuts it, and frees its place.
  clock.AwaitAlarms(2);
  clock.Advance(29min);
  EXPECT_TRUE(echoes(first));
  EXPECT_FALSE(Closed(second, 0s));
  clock.Advance(2min);
  EXPECT_TRUE(Closed(second));
  EXPECT_TRUE(echoes(first));
  clock.Advance(28min);
  EXPECT_FALSE(Closed(first, 0s));
  clock.AwaitAlarms(1);
  clock.Advance(2min);
  EXPECT_TRUE(Closed(first));
  ASSERT_OK_AND_ASSIGN(http::Socket fourth, Connect(*tunnel));
  EXPECT_TRUE(echoes(fourth));
}

TEST_F(TunnelTest, ListensOnLoopbackOnly) {
  const auto start = [&](std::string address) {
    return Start({}, {.Tokens = tokens_, .LoopbackAddress = std::move(address)});
  };
  EXPECT_THAT(Start({}, {}), FailsWith("qgistunnel: Tokens is required"));
  EXPECT_THAT(start("0.0.0.0:0"),
              FailsWith(R"(qgistunnel: loopback address "0.0.0.0:0" must bind a loopback IP)"));
  EXPECT_THAT(start(":0"), FailsWith("must bind a loopback IP"));
  EXPECT_THAT(start("127.0.0.1"), FailsWith(R"(qgistunnel: parse loopback address "127.0.0.1": )"));
  EXPECT_THAT(start(tunnel_->Addr()), FailsWith("qgistunnel: listen on " + tunnel_->Addr() + ": "));
  for (const char* address : {"localhost:0", "127.0.0.2:0"}) {
    ASSERT_OK_AND_ASSIGN(const auto tunnel, start(address));
    EXPECT_OK(Connect(*tunnel));
  }
  // A machine may lack IPv6, but the address itself is a valid one.
  EXPECT_THAT(start("[::1]:0"), Not(FailsWith("loopback address")));
}

}  // namespace
}  // namespace ovra::qgistunnel
