#include "base/http/socket_owner.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "base/file/file.h"
#include "base/text/parse.h"
#include "base/text/strings.h"

namespace ovra::http {
namespace {

constexpr std::string_view kListenState = "0A";
constexpr std::array<uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// The kernel writes each 32-bit word of an address as one hexadecimal number, in the machine's
// byte order, and the port as a plain hexadecimal number: "0100007F:3039".
std::optional<TcpEndpoint> ParseEndpoint(std::string_view text) {
  const text::CutResult cut = text::Cut(text, ":");
  const std::string_view ip = cut.before;
  const std::string_view port = cut.after;
  if (ip.size() != 8 && ip.size() != 32) return std::nullopt;
  const Result<uint64_t> number = text::ParseUint(port, 16);
  if (!number || *number > kHighestPort) return std::nullopt;

  TcpEndpoint endpoint{.port = static_cast<int>(*number)};
  uint8_t* out = endpoint.ip.data();
  if (ip.size() == 8) {
    std::ranges::copy(kMappedPrefix, out);
    out += kMappedPrefix.size();
  }
  for (size_t at = 0; at < ip.size(); at += 8, out += 4) {
    const Result<uint64_t> word = text::ParseUint(ip.substr(at, 8), 16);
    if (!word) return std::nullopt;
    const auto value = static_cast<uint32_t>(*word);
    std::memcpy(out, &value, sizeof(value));
  }
  return endpoint;
}

// "sl local remote st queues timer retransmits uid ..."
std::optional<TcpTableEntry> ParseLine(std::string_view line) {
  const std::vector<std::string> fields = text::Fields(line);
  if (fields.size() < 8 || !fields[0].ends_with(':')) return std::nullopt;
  const std::optional<TcpEndpoint> local = ParseEndpoint(fields[1]);
  const std::optional<TcpEndpoint> remote = ParseEndpoint(fields[2]);
  const Result<uint64_t> uid = text::ParseUint(fields[7]);
  if (!local || !remote || !uid || *uid > UINT32_MAX) return std::nullopt;
  return TcpTableEntry{.local = *local,
                       .remote = *remote,
                       .listening = fields[3] == kListenState,
                       .uid = static_cast<uid_t>(*uid)};
}

std::optional<TcpEndpoint> FromSocketAddress(const sockaddr_storage& address) {
  TcpEndpoint endpoint;
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    std::ranges::copy(kMappedPrefix, endpoint.ip.begin());
    std::memcpy(endpoint.ip.data() + kMappedPrefix.size(), &v4.sin_addr, 4);
    endpoint.port = ntohs(v4.sin_port);
    return endpoint;
  }
  if (address.ss_family != AF_INET6) return std::nullopt;
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
  std::memcpy(endpoint.ip.data(), &v6.sin6_addr, endpoint.ip.size());
  endpoint.port = ntohs(v6.sin6_port);
  return endpoint;
}

template <auto kName>
std::optional<TcpEndpoint> Endpoint(const Socket& socket) {
  sockaddr_storage address = {};
  socklen_t size = sizeof(address);
  if (kName(socket.fd(), reinterpret_cast<sockaddr*>(&address), &size) != 0) return std::nullopt;
  return FromSocketAddress(address);
}

// 127/8, ::1 and the unspecified addresses, where a listener takes loopback connections.
bool TakesLoopback(const TcpEndpoint& endpoint) {
  const auto& ip = endpoint.ip;
  const bool mapped = std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), ip.begin());
  if (mapped) return ip[12] == 127 || (ip[12] == 0 && ip[13] == 0 && ip[14] == 0 && ip[15] == 0);
  const bool zero_head = std::all_of(ip.begin(), ip.end() - 1, [](uint8_t b) { return b == 0; });
  return zero_head && ip[15] <= 1;
}

}  // namespace

std::vector<TcpTableEntry> ParseTcpTable(std::string_view table) {
  std::vector<TcpTableEntry> entries;
  for (const std::string_view line : text::SplitViews(table, "\n")) {
    if (std::optional<TcpTableEntry> entry = ParseLine(line)) entries.push_back(*entry);
  }
  return entries;
}

std::vector<TcpTableEntry> ReadTcpTables() {
  std::vector<TcpTableEntry> all;
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    const Result<std::string> table = file::ReadFile(path);
    if (!table) continue;
    std::vector<TcpTableEntry> entries = ParseTcpTable(*table);
    all.insert(all.end(), entries.begin(), entries.end());
  }
  return all;
}

std::optional<uid_t> PeerOwner(const std::vector<TcpTableEntry>& table, const TcpEndpoint& local,
                               const TcpEndpoint& remote) {
  const auto peer = std::ranges::find_if(table, [&](const TcpTableEntry& entry) {
    return !entry.listening && entry.local == remote && entry.remote == local;
  });
  if (peer == table.end()) return std::nullopt;
  return peer->uid;
}

std::optional<uid_t> PeerOwner(const Socket& socket) {
  const std::optional<TcpEndpoint> local = Endpoint<getsockname>(socket);
  const std::optional<TcpEndpoint> remote = Endpoint<getpeername>(socket);
  if (!local || !remote) return std::nullopt;
  return PeerOwner(ReadTcpTables(), *local, *remote);
}

std::vector<uid_t> ListenerOwners(const std::vector<TcpTableEntry>& table, int port) {
  std::vector<uid_t> owners;
  for (const TcpTableEntry& entry : table) {
    if (!entry.listening || entry.local.port != port || !TakesLoopback(entry.local)) continue;
    if (std::ranges::find(owners, entry.uid) == owners.end()) owners.push_back(entry.uid);
  }
  return owners;
}

std::vector<uid_t> ListenerOwners(int port) { return ListenerOwners(ReadTcpTables(), port); }

}  // namespace ovra::http
