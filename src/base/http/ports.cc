#include "base/http/ports.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "base/crypto/random.h"
#include "base/log/log.h"

namespace ovra::http {
namespace {

struct HandedOut {
  std::mutex mutex;
  // Every port handed out so far, with its listener until a server takes it.
  std::map<int, std::optional<Listener>> ports;
};

HandedOut& handed_out() {
  static HandedOut& instance = *new HandedOut;
  return instance;
}

// It listens and does not merely bind, because two processes can both bind a port that neither
// listens on.
std::optional<Listener> TryPort(int port) {
  Result<Listener> listener = Listener::Open(port);
  if (listener) return std::move(*listener);
  log::Debugf("Port checker: Port %v not available: %s", port, listener.error());
  return std::nullopt;
}

}  // namespace

int GetAvailablePort(int start) {
  const log::Hold hold;
  HandedOut& state = handed_out();
  const std::lock_guard lock(state.mutex);
  for (int port = std::max(start, 1); port <= kHighestPort; ++port) {
    if (state.ports.contains(port)) continue;
    if (std::optional<Listener> listener = TryPort(port)) {
      state.ports.emplace(port, std::move(listener));
      return port;
    }
  }
  const int random = 5000 + static_cast<int>(crypto::RandomBelow(5000));
  log::Errorf("Unable to get available port, using random %v", random);
  return random;
}

std::vector<int> GetAvailablePorts(int count, int start) {
  std::vector<int> ports;
  for (int i = 0; i < count; ++i) {
    ports.push_back(GetAvailablePort(ports.empty() ? start : ports.back() + 1));
  }
  return ports;
}

bool PortCheckTcp(int port) { return TryPort(port).has_value(); }

Result<Listener> TakePort(int port) {
  HandedOut& state = handed_out();
  const std::lock_guard lock(state.mutex);
  const auto found = state.ports.find(port);
  if (found == state.ports.end() || !found->second) return Listener::Open(port);
  return *std::exchange(found->second, std::nullopt);
}

}  // namespace ovra::http
