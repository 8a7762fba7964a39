#include "proxy/tunnel/tunnel.h"

#include <poll.h>
#include <unistd.h>

#include <deque>

#include "base/http/tcp.h"
#include "base/oqtime/fake_clock.h"
#include "base/task/event.h"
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

TEST_F(TunnelTest, JudgesTheClientsFirstBytesWheneverTheyCome) {
  // A client that waits for the server is dialled at once here, before it speaks.
  Options options = Trusting(proxy_.certificate_pem());
  options.FirstBytesWait = 0s;
  const auto waiting = Start({}, options).value();
  const auto after_dial = [&](const std::string& bytes) {
    const size_t opened = log_.Count({"qgistunnel: tunnel open"});
    http::Socket socket = Connect(*waiting).value();
    log_.Await({"qgistunnel: tunnel open"}, opened + 1);
    std::ignore = socket.Write(bytes);
    socket.ShutdownWrite();
    return ReadAll(socket);
  };

  // What a web page can make the browser send: a request with a method in any case, after empty
  // lines too, the HTTP/2 preface, and the first record of an https handshake.
  const std::string requests[] = {"GET / HTTP/1.1\r\nHost: 127.0.0.1:15432\r\n\r\n",
                                  "post /api HTTP/1.1\r\n",
                                  "\r\n\r\nPUT /x HTTP/1.1\r\n",
                                  "M-SEARCH * HTTP/1.1\r\n",
                                  "SELECT1 ",
                                  "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n"};
  const std::string client_hello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
  for (const std::string& bytes : requests) {
    EXPECT_EQ(Exchange(*tunnel_, bytes), "") << bytes;
    EXPECT_EQ(after_dial(bytes), "") << bytes;
  }
  EXPECT_EQ(Exchange(*tunnel_, client_hello), "");
  EXPECT_EQ(after_dial(client_hello), "");
  // Only the clients that were silent at first were dialled, and none of their bytes went on. Each
  // tunnel logs the first refusal of each kind.
  EXPECT_EQ(log_.Count({"qgistunnel: tunnel open"}), std::size(requests) + 1);
  EXPECT_EQ(log_.Count({"INFO plan tunnel: refused an HTTP request local=127.0.0.1:"}), 2u);
  EXPECT_EQ(log_.Count({"INFO plan tunnel: refused a TLS handshake local=127.0.0.1:"}), 2u);

  // A database client's first bytes, and bytes that end before they could be a request or a
  // handshake, go through.
  const std::string carried[] = {std::string("\0\0\0\x08\x04\xd2\x16\x2f", 8),
                                 "GET",
                                 "get",
                                 "PING\r\n",
                                 "\r\n",
                                 std::string("\x16\x01\x00", 3),
                                 "\x16"};
  for (const std::string& bytes : carried) {
    EXPECT_EQ(Exchange(*tunnel_, bytes), bytes + PlanProxy::kFarewell);
    EXPECT_EQ(after_dial(bytes), bytes + PlanProxy::kFarewell);
  }
}

TEST_F(TunnelTest, LogsRefusedOpeningsOnceAMinuteForEachKind) {
  // A page that loops `fetch` at the tunnel's port, over http and over https.
  FakeClock clock;
  Options options = Trusting(proxy_.certificate_pem());
  options.clock = &clock;
  const auto tunnel = Start({}, options).value();
  const std::string request = "GET / HTTP/1.1\r\n";
  const std::string client_hello("\x16\x03\x01\x02\x00", 5);
  const auto refuse = [&](int times) {
    for (int i = 0; i < times; ++i) {
      EXPECT_EQ(Exchange(*tunnel, request), "");
      EXPECT_EQ(Exchange(*tunnel, client_hello), "");
    }
  };
  const auto lines = [&](const std::string& kind) {
    return log_.Count({"INFO plan tunnel: refused " + kind});
  };

  refuse(3);
  EXPECT_EQ(lines("an HTTP request local="), 1u);
  EXPECT_EQ(lines("a TLS handshake local="), 1u);
  clock.Advance(59s);
  refuse(1);
  clock.Advance(1s);
  refuse(2);
  EXPECT_EQ(lines("an HTTP request"), 2u);
  EXPECT_EQ(lines("a TLS handshake"), 2u);
  EXPECT_TRUE(log_.Holds(
      "INFO plan tunnel: refused an HTTP request, and 3 more since the last such line local="));
  EXPECT_TRUE(log_.Holds(
      "INFO plan tunnel: refused a TLS handshake, and 3 more since the last such line local="));
  EXPECT_THAT(proxy_.Tokens(), IsEmpty());
}

// Whether a byte sent on `socket` comes back. A letter could begin a request, and would wait.
bool Echoes(http::Socket& socket) {
  std::array<char, 1> echo;
  return socket.Write(std::string(1, '\0')) && socket.Read(echo).value_or(0) == 1;
}

// Whether the tunnel closes a new connection without a word.
bool Refuses(const Tunnel& tunnel) {
  http::Socket socket = http::Dial({}, http::SplitHostPort(tunnel.Addr()).value()).value();
  return Closed(socket);
}

TEST_F(TunnelTest, ChecksTheOwnerBeforeAConnectionTakesAPlaceAndLogsRefusalsOnceAMinute) {
  // The answers of the owner checks to come, in order; after them the user's own. The check of a
  // slow one takes until it is let go, as a check may in a flood of connections.
  struct Check {
    std::optional<uid_t> owner;
    bool slow = false;
  };
  task::Guarded<std::deque<Check>> checks;
  task::Event checking, let_go;
  FakeClock clock;
  Options options = Trusting(proxy_.certificate_pem());
  options.MaxConnections = 1;
  options.clock = &clock;
  options.PeerOwner = [&](const http::Socket&) {
    const Check check = checks.With([](std::deque<Check>& next) {
      if (next.empty()) return Check{getuid()};
      const Check first = next.front();
      next.pop_front();
      return first;
    });
    if (check.slow) {
      checking.Set();
      let_go.Wait();
    }
    return check.owner;
  };
  const auto tunnel = Start({}, options).value();

  checks.Store({{getuid() + 1, true}});
  ASSERT_OK_AND_ASSIGN(http::Socket stranger, Connect(*tunnel));
  checking.Wait();
  ASSERT_OK_AND_ASSIGN(http::Socket tool, Connect(*tunnel));
  let_go.Set();
  EXPECT_TRUE(Echoes(tool));
  EXPECT_TRUE(Closed(stranger));
  checks.Store({{std::nullopt}, {65534}});
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(Refuses(*tunnel)) << i;

  // One line a minute at most, which counts those that it stands for.
  EXPECT_EQ(log_.Count({"plan tunnel: refused a connection from uid"}), 1u);
  EXPECT_TRUE(
      log_.Holds(Sprintf("INFO plan tunnel: refused a connection from uid %d", getuid() + 1)));
  clock.Advance(59s);
  checks.Store({{std::nullopt}});
  EXPECT_TRUE(Refuses(*tunnel));
  EXPECT_EQ(log_.Count({"plan tunnel: refused a connection from uid"}), 1u);
  clock.Advance(1s);
  checks.Store({{getuid() + 2}});
  EXPECT_TRUE(Refuses(*tunnel));
  EXPECT_TRUE(log_.Holds(Sprintf(
      "INFO plan tunnel: refused a connection from uid %d, and 3 more since the last such line",
      getuid() + 2)));

  // None of them took the user's tool's place or reached the proxy.
  EXPECT_TRUE(Echoes(tool));
  EXPECT_FALSE(log_.Holds("too many connections"));
  EXPECT_THAT(proxy_.Tokens(), ElementsAre("s3cret"));
}

TEST_F(TunnelTest, CutsAConnectionAcrossWhichNothingPassedAMinuteAfterItsAcceptance) {
  FakeClock clock;
  Options options = Trusting(proxy_.certificate_pem());
  options.FirstBytesWait = 0s;
  options.clock = &clock;
  const auto tunnel = Start({}, options).value();

  // Dialled and then silent both ways, like a page's preconnect; one whose proxy has not finished
  // its handshake; and one that talks.
  ASSERT_OK_AND_ASSIGN(http::Socket silent, Connect(*tunnel));
  log_.Await({"qgistunnel: tunnel open"});
  const http::Listener mute = http::Listener::Open(0).value();
  tokens_->next.Store(Credentials{.Profile = {Sprintf("127.0.0.1:%d", mute.port())}});
  ASSERT_OK_AND_ASSIGN(http::Socket shaking_hands, Connect(*tunnel));
  ASSERT_OK(shaking_hands.Write(std::string(1, '\0')));
  ASSERT_OK_AND_ASSIGN(const http::Socket unanswered, http::AwaitConnection({}, mute));
  Use("s3cret");
  ASSERT_OK_AND_ASSIGN(http::Socket talking, Connect(*tunnel));
  ASSERT_TRUE(Echoes(talking));

  clock.AwaitAlarms(3);
  clock.Advance(59s);
  EXPECT_FALSE(Closed(silent, 0s));
  clock.Advance(1s);
  EXPECT_TRUE(Closed(silent));
  EXPECT_TRUE(Closed(shaking_hands));
  EXPECT_TRUE(Echoes(talking));
  EXPECT_THAT(proxy_.Tokens(), ElementsAre("s3cret", "s3cret"));

  // The one that talked is held to the idle cut alone.
  clock.Advance(29min);
  EXPECT_TRUE(Echoes(talking));
}

TEST_F(TunnelTest, CarriesABoundedNumberOfConnectionsAndCutsSilentOnes) {
  FakeClock clock;
  Options options = Trusting(proxy_.certificate_pem());
  options.MaxConnections = 2;
  options.clock = &clock;
  const auto tunnel = Start({}, options).value();
  const auto echoes = Echoes;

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
  log_.Await({"qgistunnel: tunnel closed"}, 2);
  ASSERT_OK_AND_ASSIGN(http::Socket fourth, Connect(*tunnel));
  EXPECT_TRUE(echoes(fourth));
}

TEST_F(TunnelTest, WarnsThatItIsFullOnceEachTimeItFills) {
  Options options = Trusting(proxy_.certificate_pem());
  options.MaxConnections = 2;
  const auto tunnel = Start({}, options).value();
  std::deque<http::Socket> carried;
  const auto take = [&] {
    carried.push_back(Connect(*tunnel).value());
    ASSERT_TRUE(Echoes(carried.back()));
  };
  const auto end_oldest = [&] {
    const size_t closed = log_.Count({"qgistunnel: tunnel closed"});
    carried.front().ShutdownWrite();
    ReadAll(carried.front());
    carried.pop_front();
    log_.Await({"qgistunnel: tunnel closed"}, closed + 1);
  };
  const auto warnings = [&] { return log_.Count({"WARN qgistunnel: too many connections"}); };

  take();
  take();
  EXPECT_TRUE(Refuses(*tunnel));
  // A place that frees while connections keep coming is taken again at once: still full.
  for (int i = 0; i < 3; ++i) {
    end_oldest();
    take();
    EXPECT_TRUE(Refuses(*tunnel));
  }
  EXPECT_EQ(warnings(), 1u);

  // Once it has had a place to spare, filling up again is worth a new line.
  end_oldest();
  end_oldest();
  take();
  take();
  EXPECT_TRUE(Refuses(*tunnel));
  EXPECT_EQ(warnings(), 2u);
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
