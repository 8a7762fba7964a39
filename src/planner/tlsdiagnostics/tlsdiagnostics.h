// A plain-text report of an HTTPS connection, for people who chase certificate and TLS trouble:
// the system's root store, the outcome of one GET with the kind of failure and hints, the TLS
// session and certificates, and what the build's TLS is made of. It never fails: every problem is
// written into the report. The probe has a client of its own (see base/http/tls_probe.h), so the
// library's other traffic is checked as before. Any thread may call these.
#pragma once

#include <cstdint>
#include <string>

#include "base/http/tls_probe.h"
#include "planner/planner/env.h"

namespace ovra::planner {

// `options` name the roots to trust: the system's unless a test gives its own.
std::string DebugTLSConnection(PlannerEnv& env, const PlannerStatePtr& state,
                               const std::string& url, const http::TlsProbeOptions& options = {});
// The reference site of the setting planner.tlsReferenceSite.
std::string TestGoogleTLS(PlannerEnv& env, const PlannerStatePtr& state,
                          const http::TlsProbeOptions& options = {});
std::string TestSyncServerTLS(PlannerEnv& env, const PlannerStatePtr& state,
                              const http::TlsProbeOptions& options = {});
// Both reference sites, then the sync server when one is configured.
std::string TestMultipleEndpoints(PlannerEnv& env, const PlannerStatePtr& state,
                                  const http::TlsProbeOptions& options = {});

std::string tlsVersionName(uint16_t version);

}  // namespace ovra::planner
