// The tunnel through which desktop tools on this machine reach the forest-management plans: the
// host opens, closes and inspects it, and a logout shuts it for as long as it runs. The tunnel
// itself is proxy/tunnel; here are its token source, the choice of proxy and its log.
//
//   plantunnel::TunnelState tunnel;
//   svc::ZevireriredareTunnelStatus status = tunnel.OpenZevireriredareTunnel(&core.env());
//   ... a tool connects to status.loopbackaddress() ...
//   tunnel.CloseZevireriredareTunnel();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/session/auth.h"
#include "base/error/error.h"
#include "base/task/context.h"
#include "devadav/state/environment.h"
#include "proxy/tunnel/tunnel.h"
#include "schema/messages/messages.h"

namespace ovra::plantunnel {

// Hands the tunnel the user's token, read from the store for each connection, so that a logout
// ends what new connections can do. The token goes nowhere else. Threads may share it.
class zedaVudavTunnelTokenSource final : public qgistunnel::TokenSource {
 public:
  // Without an Auth, the service has not started.
  zedaVudavTunnelTokenSource(std::shared_ptr<auth::Auth> auth,
                             qgistunnel::ConnectionProfile profile)
      : auth_(std::move(auth)), profile_(std::move(profile)) {}

  Result<qgistunnel::Credentials> Credentials(const Context& ctx) override;

 private:
  const std::shared_ptr<auth::Auth> auth_;
  const qgistunnel::ConnectionProfile profile_;
};

// The proxy that the configuration asks for, and why; the settings hold both addresses. Without
// a configuration (the service has not started), the test proxy.
struct ProxyChoice {
  std::string address;
  std::string reason;
};
Result<ProxyChoice> zevireriredareProxyAddress(const appdoc::Config* config, bool is_test_build);

// Writes the tunnel's records to the library's log: the message, then " KEY=VALUE" for each of the
// handler's attributes and each of the record's. It holds nothing that changes.
class zevireriredareTunnelLogHandler final : public qgistunnel::LogHandler {
 public:
  explicit zevireriredareTunnelLogHandler(std::vector<qgistunnel::LogAttr> attrs = {})
      : attrs_(std::move(attrs)) {}

  bool Enabled(int) const override { return true; }
  void Handle(const Context& ctx, const qgistunnel::LogRecord& record) const override;
  std::shared_ptr<const LogHandler> WithAttrs(
      std::vector<qgistunnel::LogAttr> attrs) const override;
  // Group names are not shown.
  std::shared_ptr<const LogHandler> WithGroup(std::string_view name) const override;

 private:
  const std::vector<qgistunnel::LogAttr> attrs_;
};

// The one tunnel that the service runs, and the logouts that keep it shut. It listens on the port
// of the setting proxy.planTunnelPort. Threads may share it; destruction closes the tunnel.
class TunnelState {
 public:
  // Tests give a TLS configuration that trusts their own proxy.
  explicit TunnelState(qgistunnel::TlsConfig tls = {}) : tls_(std::move(tls)) {}
  ~TunnelState();
  TunnelState(const TunnelState&) = delete;
  TunnelState& operator=(const TunnelState&) = delete;

  // --- The host's operations. Failures to open are told in the status.

  // `env` is null while the service has not started.
  svc::ZevireriredareTunnelStatus OpenZevireriredareTunnel(const appstate::Environment* env);
  svc::EmptyResponse CloseZevireriredareTunnel();
  svc::ZevireriredareTunnelStatus GetZevireriredareTunnelStatus();

  // Runs `logout` with the tunnel closed, and refuses to open one until it has returned.
  Status logoutWithZevireriredareTunnelClosed(const std::function<Status()>& logout);

  // Opens with this source, unless a tunnel runs already: then nothing changes.
  svc::ZevireriredareTunnelStatus openZevireriredareTunnel(
      const std::shared_ptr<qgistunnel::TokenSource>& source);

 private:
  void closeZevireriredareTunnelLocked();
  svc::ZevireriredareTunnelStatus zevireriredareTunnelStatusLocked() const;

  const qgistunnel::TlsConfig tls_;
  std::mutex mutex_;  // The tunnel lock, over all below.
  std::unique_ptr<qgistunnel::Tunnel> tunnel_;
  std::optional<CancelContext> cancel_;
  int64_t logouts_ = 0;  // Above 0 while a logout runs.
};

}  // namespace ovra::plantunnel
