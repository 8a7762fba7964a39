/*
 * Runs the probe against local servers and checks what it reports on success and how the text of
 * each failure begins. The certificates are generated in each test and trusted only where a probe
 * is given them as roots, so the same kind of server can play the trusted and the unknown one.
 */
#include "base/http/tls_probe.h"

#include <gmock/gmock.h>

#include "testing/check/check.h"
#include "testing/http/certificate.h"
#include "testing/http/server.h"

namespace ovra::http {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Uses the name and not the address, because a client sends a server name in the handshake only
// for a host name.
std::string Localhost(const standin::HttpServer& server) {
  return "https://localhost:" + std::to_string(server.port()) + "/";
}

TEST(TlsProbeTest, ReportsTheSessionOfATrustedServer) {
  const standin::Certificate good = standin::GenerateCertificate();
  standin::HttpServer server(good);
  // A 404 shows that an HTTP error still counts as a finished probe.
  server.Route("GET /", Response{.status = 404});
  ASSERT_OK_AND_ASSIGN(const TlsProbeResult probe,
                       ProbeTls(Localhost(server), {.trusted_roots_pem = good.certificate_pem}));
  EXPECT_EQ(probe.status, 404);
  EXPECT_TRUE(probe.tls);
  // The protocol numbers of TLS 1.2 and TLS 1.3.
  EXPECT_THAT(probe.version, AnyOf(0x0303, 0x0304));
  // The IANA names begin so; OpenSSL's own names for TLS 1.2 ciphers do not.
  EXPECT_THAT(probe.cipher, StartsWith("TLS_"));
  EXPECT_EQ(probe.server_name, "localhost");
  ASSERT_TRUE(probe.server_certificate.has_value());
  EXPECT_EQ(probe.server_certificate->subject, "CN=Stand-in");
  EXPECT_EQ(probe.server_certificate->issuer, "CN=Stand-in");
  EXPECT_THAT(probe.server_certificate->valid_from, ::testing::MatchesRegex("20[0-9-]{8}"));
  // The certificate signs itself and is its own root, so the chain has one member.
  ASSERT_EQ(probe.verified_chains.size(), 1u);
  EXPECT_THAT(probe.verified_chains[0],
              ElementsAre(Field(&TlsCertificateInfo::common_name, "Stand-in")));
  // Nothing of the caller's goes along.
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].headers.Has("Authorization"));
  EXPECT_FALSE(requests[0].headers.Has("Cookie"));
}

TEST(TlsProbeTest, ClassifiesEachFailure) {
  const standin::Certificate good = standin::GenerateCertificate();
  const standin::Certificate expired =
      standin::GenerateCertificate("DNS:localhost,IP:127.0.0.1,IP:::1", /*expired=*/true);
  standin::HttpServer unknown(good);
  standin::HttpServer old(expired);
  standin::HttpServer plain;
  standin::HttpServer stalling(good);
  stalling.Inject(standin::Fault::Stall());

  EXPECT_THAT(ProbeTls(Localhost(unknown)),
              FailsWith("x509: certificate signed by unknown authority"));
  // The expired certificate is trusted here, which leaves its dates as the only reason to refuse
  // it.
  EXPECT_THAT(ProbeTls(Localhost(old), {.trusted_roots_pem = expired.certificate_pem}),
              FailsWith("x509: certificate has expired"));
  // This server speaks no TLS, so the handshake gets no valid answer.
  EXPECT_THAT(ProbeTls("https://" + plain.host() + "/"), FailsWith("tls: handshake failure"));
  // Trusting the certificate rules out a verification error, and 300 ms spares the test the
  // default ten seconds.
  EXPECT_THAT(ProbeTls(Localhost(stalling), {.trusted_roots_pem = good.certificate_pem,
                                             .timeout = std::chrono::milliseconds(300)}),
              FailsWith("timeout"));
  stalling.ReleaseStalled();

  // Plain HTTP answers without any TLS part.
  plain.Route("GET /", TextResponse(200, "ok"));
  // The same server failed above under https; here only the scheme differs.
  ASSERT_OK_AND_ASSIGN(const TlsProbeResult probe, ProbeTls(plain.url() + "/"));
  EXPECT_EQ(probe.status, 200);
  EXPECT_FALSE(probe.tls);
  EXPECT_FALSE(probe.server_certificate.has_value());
  EXPECT_THAT(probe.verified_chains, IsEmpty());
}

TEST(TlsProbeTest, KnowsItsBuild) {
  ASSERT_OK_AND_ASSIGN(const size_t roots, SystemRootCount());
  EXPECT_GT(roots, 0u);
  const std::vector<BuildComponent> components = TlsBuildComponents();
  // The order is part of what is checked: OpenSSL first, then libcurl.
  ASSERT_EQ(components.size(), 2u);
  EXPECT_EQ(components[0].name, "OpenSSL");
  EXPECT_THAT(components[0].version, StartsWith("3."));
  EXPECT_EQ(components[1].name, "libcurl");
  // Holds for a build with clang only; gcc would give a text that begins with "gcc ".
  EXPECT_THAT(CompilerVersion(), StartsWith("clang "));
}

}  // namespace
}  // namespace ovra::http
