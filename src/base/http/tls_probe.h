// A diagnostic GET over HTTPS that reports what the TLS connection was: its version, cipher and
// certificates. It has a client of its own, with certificate and host checks always on, and
// changes nothing that other clients use: no process-wide TLS option, environment or pool. It
// sends no credential and no configured header. Any thread may call these.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"

namespace ovra::http {

struct TlsCertificateInfo {
  std::string subject;  // RFC 2253 one-line forms.
  std::string issuer;
  std::string common_name;
  std::string valid_from;  // "2006-01-02", in UTC.
  std::string valid_until;
};

struct TlsProbeResult {
  int status = 0;
  bool tls = false;  // False for plain HTTP; the members below are then empty.
  uint16_t version = 0;
  std::string cipher;       // The IANA name.
  std::string server_name;  // As sent in the handshake.
  std::optional<TlsCertificateInfo> server_certificate;
  std::vector<std::vector<TlsCertificateInfo>> verified_chains;
};

struct TlsProbeOptions {
  // PEM certificates to trust; empty trusts the system's roots.
  std::string trusted_roots_pem;
  std::chrono::milliseconds timeout = std::chrono::seconds(10);
};

// A failure's text begins with its kind: "x509: certificate signed by unknown authority",
// "x509: certificate has expired", "x509: certificate is not trusted", "tls: handshake failure",
// "timeout", or another text; what the TLS library said follows.
Result<TlsProbeResult> ProbeTls(std::string_view url, const TlsProbeOptions& options = {});

// The number of certificates in the system's root store.
Result<size_t> SystemRootCount();

// What the probe is built with, one entry per component: the compiler, the TLS library and the
// HTTP library, as (name, version).
struct BuildComponent {
  std::string name;
  std::string version;
};
std::vector<BuildComponent> TlsBuildComponents();
std::string CompilerVersion();

}  // namespace ovra::http
