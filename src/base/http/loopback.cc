#include "base/http/loopback.h"

#include <algorithm>
#include <set>

#include "base/crypto/random.h"
#include "base/log/log.h"
#include "base/task/guarded.h"
#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace ovra::http {
namespace {

constexpr size_t kCapabilityBytes = 16;

constexpr int kMisdirected = 421;
constexpr int kForbidden = 403;

// The position where the path of `target` begins, for a request target or an absolute URL.
size_t PathStart(std::string_view target) {
  if (target.starts_with("/")) return 0;
  const size_t scheme_end = target.find("://");
  if (scheme_end == std::string_view::npos) return std::string_view::npos;
  return target.find('/', scheme_end + 3);
}

task::Guarded<std::multiset<int>>& OwnPorts() {
  static auto* const ports = new task::Guarded<std::multiset<int>>();
  return *ports;
}

// Checked for every request, so the "Host" is cut at its port rather than each name built whole.
bool IsOwnHost(std::string_view host, int port) {
  const auto [name, given_port, has_port] = text::CutLast(host, ":");
  if (!has_port || given_port != std::to_string(port)) return false;
  return std::ranges::any_of(
      std::initializer_list<std::string_view>{"127.0.0.1", "localhost", "[::1]"},
      [&](std::string_view own) { return text::EqualFoldAscii(name, own); });
}

}  // namespace

// Never destroyed: servers and background tasks may still use it while the process exits. Whoever
// reads a log line may be someone else, so it appears in none.
const std::string& LoopbackCapability() {
  static const std::string* const capability = [] {
    auto* const drawn = new std::string(
        "c-" + text::Base64Encode(crypto::RandomBytes(kCapabilityBytes), text::Base64::kUrlRaw));
    log::BlankInEveryLine(*drawn, "c-REDACTED");
    return drawn;
  }();
  return *capability;
}

std::string LoopbackOrigin(int port) {
  return Sprintf("http://localhost:%d/%s", port, LoopbackCapability());
}

std::string LoopbackPortAndCapability(int port) {
  return Sprintf("%d/%s", port, LoopbackCapability());
}

bool StripCapability(std::string& target) {
  const size_t start = PathStart(target);
  if (start == std::string::npos) return false;
  const std::string_view path = std::string_view(target).substr(start + 1);
  const std::string& capability = LoopbackCapability();
  if (!path.starts_with(capability)) return false;
  const std::string_view rest = path.substr(capability.size());
  if (!rest.empty() && !rest.starts_with("/") && !rest.starts_with("?")) return false;
  target.erase(start, capability.size() + 1);
  if (start == target.size() || target[start] != '/') target.insert(start, "/");
  return true;
}

int AdmitLoopbackRequest(Request& head, int port) {
  if (!IsOwnHost(head.host, port)) return kMisdirected;
  if (!head.url.starts_with("/") || !StripCapability(head.url)) return kForbidden;
  return 0;
}

OwnPort::OwnPort(int port) : port_(port) { OwnPorts().Lock()->insert(port); }

OwnPort::~OwnPort() {
  auto ports = OwnPorts().Lock();
  ports->erase(ports->find(port_));
}

bool IsOwnPort(int port) { return OwnPorts().Lock()->contains(port); }

}  // namespace ovra::http
