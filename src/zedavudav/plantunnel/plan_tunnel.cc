#include "zedavudav/plantunnel/plan_tunnel.h"

#include <utility>

#include "base/log/log.h"
#include "base/settings/settings.h"
#include "zedavudav/answers/answers.h"

namespace ovra::plantunnel {
namespace {

svc::ZevireriredareTunnelStatus NotOpen(std::string why) {
  svc::ZevireriredareTunnelStatus status;
  status.set_errormessage(std::move(why));
  return status;
}

}  // namespace

Result<qgistunnel::Credentials> zedaVudavTunnelTokenSource::Credentials(const Context&) {
  if (!auth_) return Errorf("zedavudav is not initialized");
  const Result<std::optional<std::string>> token = auth_->GetAuthToken();
  if (!token) return Errorf("read auth token: %w", token.error());
  if (!*token || (*token)->empty()) return Errorf("not logged in");
  return qgistunnel::Credentials{.Token = **token, .Profile = profile_};
}

Result<ProxyChoice> zevireriredareProxyAddress(const appdoc::Config* config, bool is_test_build) {
  const settings::Proxy& proxies = GetSettings().Proxy;
  if (config == nullptr) {
    ASSIGN_OR_RETURN(std::string address, proxies.PlanProxyTest.Require());
    return ProxyChoice{std::move(address), "zedavudav not initialised; defaulting to test"};
  }
  // A test build of the library may well be pointed at production, and then uses its proxy.
  const Setting& chosen = config->Prod ? proxies.PlanProxy : proxies.PlanProxyTest;
  ASSIGN_OR_RETURN(std::string address, chosen.Require());
  return ProxyChoice{std::move(address),
                     Sprintf("zedavudav.Config.Prod=%v (isTestBuild=%v, authServer=%s)",
                             config->Prod, is_test_build, config->AuthServer)};
}

TunnelState::~TunnelState() {
  const log::Hold hold;
  const std::lock_guard lock(mutex_);
  closeZevireriredareTunnelLocked();
}

svc::ZevireriredareTunnelStatus TunnelState::OpenZevireriredareTunnel(
    const appstate::Environment* env) {
  const Result<ProxyChoice> proxy = env ? zevireriredareProxyAddress(&env->Config, env->isTestBuild)
                                        : zevireriredareProxyAddress(nullptr, false);
  if (!proxy) return NotOpen(proxy.error().text());
  log::Infof("Zevireriredare tunnel: proxy %s selected because %s", proxy->address, proxy->reason);
  return openZevireriredareTunnel(std::make_shared<zedaVudavTunnelTokenSource>(
      env ? env->Auth : nullptr, qgistunnel::ConnectionProfile{.ProxyAddress = proxy->address}));
}

svc::ZevireriredareTunnelStatus TunnelState::openZevireriredareTunnel(
    const std::shared_ptr<qgistunnel::TokenSource>& source) {
  const log::Hold hold;  // The host's log sink may call back in.
  const std::lock_guard lock(mutex_);
  // A tunnel opened now would carry the token that the logout is removing.
  if (logouts_ > 0) return NotOpen("logging out; the tunnel cannot be opened");
  // It keeps the proxy that it was opened with.
  if (tunnel_) return zevireriredareTunnelStatusLocked();
  if (const auto credentials = source->Credentials(Context()); !credentials) {
    return NotOpen(credentials.error().text());
  }

  CancelContext cancel;
  const settings::Proxy& settings = GetSettings().Proxy;
  Result<std::unique_ptr<qgistunnel::Tunnel>> started = qgistunnel::Start(
      cancel, {.Tokens = source,
               .LoopbackAddress = Sprintf("127.0.0.1:%d", settings.PlanTunnelPort),
               .Tls = tls_,
               .Log = std::make_shared<zevireriredareTunnelLogHandler>(),
               .MaxConnections = settings.PlanTunnelMaxConnections,
               .IdleTimeout = std::chrono::minutes(settings.PlanTunnelIdleMinutes)});
  if (!started) {
    cancel.Cancel();
    log::Warnf("Zevireriredare tunnel failed to open: %v", started.error());
    return NotOpen(started.error().text());
  }
  tunnel_ = *std::move(started);
  cancel_.emplace(std::move(cancel));
  log::Infof("Zevireriredare tunnel open on %s", tunnel_->Addr());
  return zevireriredareTunnelStatusLocked();
}

void TunnelState::closeZevireriredareTunnelLocked() {
  if (!tunnel_) return;
  // Closing cannot fail: the port is released and every connection has ended when it returns.
  tunnel_->Close();
  cancel_->Cancel();
  tunnel_.reset();
  cancel_.reset();
  log::Info("Zevireriredare tunnel closed");
}

svc::EmptyResponse TunnelState::CloseZevireriredareTunnel() {
  const log::Hold hold;
  const std::lock_guard lock(mutex_);
  closeZevireriredareTunnelLocked();
  return answers::Success();
}

svc::ZevireriredareTunnelStatus TunnelState::GetZevireriredareTunnelStatus() {
  const std::lock_guard lock(mutex_);
  return zevireriredareTunnelStatusLocked();
}

svc::ZevireriredareTunnelStatus TunnelState::zevireriredareTunnelStatusLocked() const {
  svc::ZevireriredareTunnelStatus status;
  if (!tunnel_) return status;
  status.set_open(true);
  status.set_loopbackaddress(tunnel_->Addr());
  return status;
}

Status TunnelState::logoutWithZevireriredareTunnelClosed(const std::function<Status()>& logout) {
  {
    const log::Hold hold;
    const std::lock_guard lock(mutex_);
    ++logouts_;
    closeZevireriredareTunnelLocked();
  }
  // Also when the logout fails.
  struct Reopenable {
    TunnelState& state;
    ~Reopenable() {
      const std::lock_guard lock(state.mutex_);
      --state.logouts_;
    }
  } const reopenable{*this};
  return logout();
}

}  // namespace ovra::plantunnel
