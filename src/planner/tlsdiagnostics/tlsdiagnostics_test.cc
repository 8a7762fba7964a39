#include "planner/tlsdiagnostics/tlsdiagnostics.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "base/format/format.h"
#include "base/http/client.h"
#include "base/settings/settings.h"
#include "testing/check/check.h"
#include "testing/http/certificate.h"
#include "testing/http/server.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

std::string Localhost(const standin::HttpServer& server) {
  return "https://localhost:" + std::to_string(server.port()) + "/";
}

// A proxy of the kind offices put between their machines and the internet: it answers one
// CONNECT with "200 Connection established" and then carries the bytes to `port` on loopback.
class ConnectProxy {
 public:
  explicit ConnectProxy(int port) : port_(port) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "no proxy port";
    }
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    thread_ = std::thread([this] { Serve(); });
  }
  ~ConnectProxy() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  const std::string& url() const { return url_; }
  int tunnels() const { return tunnels_; }

 private:
  void Serve() {
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    std::string head;
    char buffer[16384];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = read(client, buffer, sizeof(buffer));
      if (got <= 0) return (void)close(client);
      head.append(buffer, static_cast<size_t>(got));
    }
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target{.sin_family = AF_INET,
                       .sin_port = htons(static_cast<uint16_t>(port_)),
                       .sin_addr = {htonl(INADDR_LOOPBACK)}};
    if (!head.starts_with("CONNECT ") ||
        connect(server, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0) {
      close(server);
      return (void)close(client);
    }
    ++tunnels_;
    const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
    if (write(client, established.data(), established.size()) < 0) return;
    pollfd ends[] = {{.fd = client, .events = POLLIN}, {.fd = server, .events = POLLIN}};
    while (poll(ends, 2, 5000) > 0) {
      const int from = (ends[0].revents & (POLLIN | POLLHUP)) ? 0 : 1;
      const ssize_t got = read(ends[from].fd, buffer, sizeof(buffer));
      if (got <= 0 || write(ends[1 - from].fd, buffer, static_cast<size_t>(got)) < 0) break;
    }
    close(server);
    close(client);
  }

  const int port_;
  int listener_ = -1;
  std::string url_;
  std::atomic<int> tunnels_ = 0;
  std::thread thread_;
};

class TlsReportTest : public ::testing::Test {
 protected:
  std::string Report(const std::string& url, const http::TlsProbeOptions& options = {}) {
    return DebugTLSConnection(app_.env(), app_.state(), url, options);
  }

  const standin::Certificate good_ = standin::GenerateCertificate();
  const standin::Certificate expired_ =
      standin::GenerateCertificate("DNS:localhost,IP:127.0.0.1,IP:::1", /*expired=*/true);
  const http::TlsProbeOptions trusting_{.trusted_roots_pem = good_.certificate_pem};
  standin::HttpServer trusted_{good_};
  fixture::PlannerApp app_;
};

TEST_F(TlsReportTest, DescribesATrustedConnection) {
  trusted_.Route("GET /", http::Response{.status = 404});
  const std::string url = Localhost(trusted_);
  const std::string report = Report(url, trusting_);
  EXPECT_THAT(report, StartsWith("=== TLS Debug for " + url + " ===\nTime: "));
  EXPECT_THAT(report,
              MatchesRegex("(.|\n)*Time: 20[0-9-]{8}T[0-9:]{8}(Z|[+-][0-9]{2}:[0-9]{2})\n\n"
                           "✓ SystemCertPool available \\(subjects count: [1-9][0-9]*\\)\n\n"
                           "Testing HTTPS connection...\n"
                           "✓ Connection successful! Status: 404\n"
                           "\nTLS Info:\n  Version: TLS 1.[23]\n  Cipher: TLS_[A-Z0-9_]+\n"
                           "  Server: localhost\n"
                           "\nServer Certificate:\n  Subject: CN=Stand-in\n"
                           "  Issuer: CN=Stand-in\n  Valid from: 20[0-9-]{8}\n"
                           "  Valid until: 20[0-9-]{8}\n"
                           "\nVerified chains: 1\n  Chain 1: 1 certificates\n"
                           "    \\[0\\] Stand-in\n"
                           "\n=== Build Info ===\nBuilt with clang [^\n]+\n"
                           "\nDependencies:\n  ✓ OpenSSL 3[^\n]+\n  ✓ libcurl [^\n]+\n"));
}

TEST_F(TlsReportTest, DescribesTheSessionWithTheServerBehindAProxy) {
  const standin::Certificate named = standin::GenerateCertificate("DNS:probe.test");
  standin::HttpServer server(named);
  server.Route("GET /", http::TextResponse(200, "ok"));
  const ConnectProxy proxy(server.port());
  ASSERT_EQ(setenv("https_proxy", proxy.url().c_str(), 1), 0);
  const std::string report = Report(Sprintf("https://probe.test:%d/", server.port()),
                                    {.trusted_roots_pem = named.certificate_pem});
  unsetenv("https_proxy");
  EXPECT_EQ(proxy.tunnels(), 1);
  EXPECT_THAT(report, AllOf(HasSubstr("✓ Connection successful! Status: 200\n\nTLS Info:\n"),
                            HasSubstr("  Server: probe.test\n"),
                            HasSubstr("\nVerified chains: 1\n  Chain 1: 1 certificates\n")));
}

TEST_F(TlsReportTest, ClassifiesFailuresAndLeavesTheLibrarysClientStrict) {
  standin::HttpServer old(expired_);
  standin::HttpServer plain;
  plain.Route("GET /", http::TextResponse(200, "ok"));
  standin::HttpServer stalling(good_);
  stalling.Inject(standin::Fault::Stall());
  const std::string build = "\n=== Build Info ===\n";

  EXPECT_THAT(Report(Localhost(trusted_)),
              AllOf(HasSubstr("❌ Connection failed: x509: certificate signed by unknown "
                              "authority"),
                    HasSubstr("\n\nError type: Certificate validation error\n"
                              "   → Missing CA root certificate\n"
                              "   → The fallback root-certificate bundle must be built into the "
                              "program\n"
                              "   → The bundle's version must be current\n" +
                              build)));
  EXPECT_THAT(Report(Localhost(old), {.trusted_roots_pem = expired_.certificate_pem}),
              HasSubstr("Error type: Certificate validation error\n"
                        "   → Server certificate expired\n" +
                        build));
  EXPECT_THAT(Report("https://" + plain.host() + "/"),
              HasSubstr("Error type: TLS handshake error\n   → TLS handshake failed\n"
                        "   → May be protocol version mismatch\n" +
                        build));
  EXPECT_THAT(
      Report(Localhost(stalling), {.trusted_roots_pem = good_.certificate_pem,
                                   .timeout = std::chrono::milliseconds(300)}),
      HasSubstr("Error type: Connection timeout\n   → Network connectivity issue\n" + build));
  stalling.ReleaseStalled();
  EXPECT_THAT(
      Report(plain.url() + "/"),
      HasSubstr("Testing HTTPS connection...\n✓ Connection successful! Status: 200\n" + build));

  // A certificate for another host is refused although its root is trusted: no hint.
  const standin::Certificate other = standin::GenerateCertificate("DNS:example.org");
  standin::HttpServer elsewhere(other);
  EXPECT_THAT(Report(Localhost(elsewhere), {.trusted_roots_pem = other.certificate_pem}),
              AllOf(HasSubstr("❌ Connection failed: x509: certificate is valid for another host"),
                    HasSubstr("Error type: Certificate validation error\n" + build)));

  // Whatever address the host gives, a report; no other scheme is followed.
  for (const std::string& address :
       {std::string(), std::string("\xff\x01", 2), std::string("https://"),
        std::string("https://localhost:"), std::string("file:///etc/hostname")}) {
    EXPECT_THAT(Report(address), AllOf(HasSubstr("❌ Connection failed: "),
                                       HasSubstr("Error type: Other error\n" + build)))
        << address;
  }

  // A password in the address is neither sent nor shown.
  const std::string with_login =
      "https://kari:hemmelig@localhost:" + std::to_string(trusted_.port()) + "/";
  const size_t before = trusted_.Requests().size();
  EXPECT_THAT(Report(with_login, trusting_),
              AllOf(HasSubstr("❌ Connection failed: "), Not(HasSubstr("hemmelig"))));
  EXPECT_EQ(trusted_.Requests().size(), before);

  // The probes changed nothing for the library's own client.
  EXPECT_FALSE(http::Client().Get(Localhost(trusted_)));
  EXPECT_FALSE(http::Client().Get(Localhost(old)));
}

TEST_F(TlsReportTest, ProbesTheEndpointsThatAreSet) {
  trusted_.Route("GET /", http::TextResponse(200, "ok"));
  standin::HttpServer api(good_);
  api.Route("GET /", http::TextResponse(204, ""));
  const ScopedSettings settings([&](Settings& s) {
    s.Planner.TlsReferenceSite = Localhost(trusted_);
    s.Planner.TlsReferenceApiSite = Localhost(api);
  });
  app_.Update([](PlannerState& state) {
    auto config = std::make_shared<appconfig::Config>(*state.appConfig);
    config->SyncServerRoot = "";
    state.appConfig = std::move(config);
  });
  EXPECT_EQ(TestSyncServerTLS(app_.env(), app_.state(), trusting_),
            "⚠️ Sync server not configured yet");
  EXPECT_THAT(TestGoogleTLS(app_.env(), app_.state(), trusting_), HasSubstr("Status: 200"));
  const std::string two = TestMultipleEndpoints(app_.env(), app_.state(), trusting_);
  EXPECT_THAT(two, StartsWith("=== Testing Multiple Endpoints ===\n\n1. Google:\n=== TLS Debug"));
  EXPECT_THAT(two, AllOf(HasSubstr("\n\n2. Google APIs:\n=== TLS Debug for " + Localhost(api)),
                         HasSubstr("Status: 204"), Not(HasSubstr("3. OvraGIS"))));

  app_.Update([&](PlannerState& state) {
    auto config = std::make_shared<appconfig::Config>(*state.appConfig);
    config->SyncServerRoot = Localhost(api);
    state.appConfig = std::move(config);
  });
  EXPECT_THAT(TestMultipleEndpoints(app_.env(), app_.state(), trusting_),
              HasSubstr("\n\n3. OvraGIS Sync Server:\n=== TLS Debug for " + Localhost(api)));
  EXPECT_THAT(TestSyncServerTLS(app_.env(), app_.state(), trusting_), HasSubstr("Status: 204"));
}

TEST(TlsEmptyStateTest, NoSyncServer) {
  PlannerEnv env(nullptr);
  EXPECT_EQ(TestSyncServerTLS(env, std::make_shared<PlannerState>()),
            "⚠️ Sync server not configured yet");
}

TEST(TlsVersionNameTest, NamesKnownVersions) {
  const std::pair<uint16_t, std::string> kNames[] = {
      {0x0301, "TLS 1.0"}, {0x0302, "TLS 1.1"},          {0x0303, "TLS 1.2"},
      {0x0304, "TLS 1.3"}, {0x0300, "Unknown (0x0300)"}, {0xfefd, "Unknown (0xfefd)"}};
  for (const auto& [version, name] : kNames) EXPECT_EQ(tlsVersionName(version), name);
}

}  // namespace
}  // namespace ovra::planner
