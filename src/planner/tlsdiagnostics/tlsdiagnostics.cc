#include "planner/tlsdiagnostics/tlsdiagnostics.h"

#include "base/format/format.h"
#include "base/http/redact.h"
#include "base/log/log.h"
#include "base/oqtime/clock.h"
#include "base/oqtime/layout.h"
#include "base/settings/settings.h"

namespace ovra::planner {
namespace {

std::string syncServerRoot(const PlannerState& state) {
  return state.appConfig ? state.appConfig->SyncServerRoot : "";
}

void classify(std::string& report, const std::string& error) {
  report += "Error type: ";
  const auto has = [&](std::string_view part) { return error.find(part) != std::string::npos; };
  if (has("x509:")) {
    report += "Certificate validation error\n";
    if (has("certificate signed by unknown authority")) {
      report += "   → Missing CA root certificate\n";
      report += "   → The fallback root-certificate bundle must be built into the program\n";
      report += "   → The bundle's version must be current\n";
    } else if (has("certificate has expired")) {
      report += "   → Server certificate expired\n";
    } else if (has("certificate is not trusted")) {
      report += "   → Certificate trust chain broken\n";
    }
  } else if (has("tls:")) {
    report += "TLS handshake error\n";
    if (has("handshake failure")) {
      report += "   → TLS handshake failed\n";
      report += "   → May be protocol version mismatch\n";
    }
  } else if (has("timeout")) {
    report += "Connection timeout\n";
    report += "   → Network connectivity issue\n";
  } else {
    report += "Other error\n";
  }
}

void describeSession(std::string& report, const http::TlsProbeResult& probe) {
  report += Sprintf("✓ Connection successful! Status: %d\n", probe.status);
  if (!probe.tls) return;
  report += "\nTLS Info:\n";
  report += Sprintf("  Version: %s\n", tlsVersionName(probe.version));
  report += Sprintf("  Cipher: %s\n", probe.cipher);
  report += Sprintf("  Server: %s\n", probe.server_name);
  if (const auto& certificate = probe.server_certificate) {
    report += "\nServer Certificate:\n";
    report += Sprintf("  Subject: %s\n", certificate->subject);
    report += Sprintf("  Issuer: %s\n", certificate->issuer);
    report += Sprintf("  Valid from: %s\n", certificate->valid_from);
    report += Sprintf("  Valid until: %s\n", certificate->valid_until);
  }
  report += Sprintf("\nVerified chains: %d\n", probe.verified_chains.size());
  for (size_t i = 0; i < probe.verified_chains.size(); ++i) {
    const auto& chain = probe.verified_chains[i];
    report += Sprintf("  Chain %d: %d certificates\n", i + 1, chain.size());
    for (size_t j = 0; j < chain.size(); ++j) {
      report += Sprintf("    [%d] %s\n", j, chain[j].common_name);
    }
  }
}

void describeBuild(std::string& report) {
  report += "\n=== Build Info ===\n";
  report += Sprintf("Built with %s\n", http::CompilerVersion());
  report += "\nDependencies:\n";
  for (const http::BuildComponent& component : http::TlsBuildComponents()) {
    report += Sprintf("  ✓ %s %s\n", component.name, component.version);
  }
}

}  // namespace

std::string tlsVersionName(uint16_t version) {
  switch (version) {
    case 0x0301:
      return "TLS 1.0";
    case 0x0302:
      return "TLS 1.1";
    case 0x0303:
      return "TLS 1.2";
    case 0x0304:
      return "TLS 1.3";
    default:
      return Sprintf("Unknown (0x%04x)", version);
  }
}

std::string DebugTLSConnection(PlannerEnv&, const PlannerStatePtr&, const std::string& url,
                               const http::TlsProbeOptions& options) {
  // The report is logged and passed on: a password in the address is not shown.
  std::string report = Sprintf("=== TLS Debug for %s ===\n", http::RedactSensitiveURL(url));
  report += Sprintf("Time: %s\n\n",
                    oqtime::Format(SystemClock().Now(), oqtime::kRfc3339, oqtime::Zone::Local()));
  if (const Result<size_t> roots = http::SystemRootCount()) {
    report += Sprintf("✓ SystemCertPool available (subjects count: %d)\n\n", *roots);
  } else {
    report += Sprintf("❌ SystemCertPool error: %v\n", roots.error());
    report += "   This is expected on iOS - using fallback roots\n\n";
  }
  report += "Testing HTTPS connection...\n";
  const Result<http::TlsProbeResult> probe = http::ProbeTls(url, options);
  if (!probe) {
    report += Sprintf("❌ Connection failed: %v\n\n", probe.error());
    classify(report, probe.error().text());
  } else {
    describeSession(report, *probe);
  }
  describeBuild(report);
  log::Info(report);
  return report;
}

std::string TestGoogleTLS(PlannerEnv& env, const PlannerStatePtr& state,
                          const http::TlsProbeOptions& options) {
  return DebugTLSConnection(env, state, GetSettings().Planner.TlsReferenceSite.value(), options);
}

std::string TestSyncServerTLS(PlannerEnv& env, const PlannerStatePtr& state,
                              const http::TlsProbeOptions& options) {
  const std::string root = syncServerRoot(*state);
  if (root.empty()) return "⚠️ Sync server not configured yet";
  return DebugTLSConnection(env, state, root, options);
}

std::string TestMultipleEndpoints(PlannerEnv& env, const PlannerStatePtr& state,
                                  const http::TlsProbeOptions& options) {
  std::string report = "=== Testing Multiple Endpoints ===\n\n";
  report += "1. Google:\n" + TestGoogleTLS(env, state, options) + "\n\n";
  report +=
      "2. Google APIs:\n" +
      DebugTLSConnection(env, state, GetSettings().Planner.TlsReferenceApiSite.value(), options) +
      "\n\n";
  if (const std::string root = syncServerRoot(*state); !root.empty()) {
    report += "3. OvraGIS Sync Server:\n" + DebugTLSConnection(env, state, root, options) + "\n\n";
  }
  return report;
}

}  // namespace ovra::planner
