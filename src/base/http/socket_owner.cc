/*
 * Finds the user ID that owns the other end of a loopback connection, or that listens on a port.
 * PeerOwner(socket) reads both endpoints of the connection and asks the kernel through a netlink
 * socket; if that fails, it searches the tables under /proc/net, which ListenerOwners(port) uses
 * as well. Addresses from all these sources are brought to one form, 16 bytes in network order
 * with IPv4 as ::ffff:a.b.c.d, so that endpoints can be compared directly.
 */
#include "base/http/socket_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "base/file/file.h"
#include "base/file/system_error.h"
#include "base/text/parse.h"
#include "base/text/strings.h"

namespace ovra::http {
namespace {

// The table gives the state in hexadecimal, and TCP_LISTEN is 10.
constexpr std::string_view kListenState = "0A";
constexpr std::array<uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// The kernel writes each 32-bit word of an address as one hexadecimal number, in the machine's
// byte order, and the port as a plain hexadecimal number: "0100007F:3039".
std::optional<TcpEndpoint> ParseEndpoint(std::string_view text) {
  const text::CutResult cut = text::Cut(text, ":");
  const std::string_view ip = cut.before;
  const std::string_view port = cut.after;
  // Eight digits are an IPv4 address and 32 an IPv6 one.
  if (ip.size() != 8 && ip.size() != 32) return std::nullopt;
  const Result<uint64_t> number = text::ParseUint(port, 16);
  if (!number || *number > kHighestPort) return std::nullopt;

  TcpEndpoint endpoint{.port = static_cast<int>(*number)};
  uint8_t* out = endpoint.ip.data();
  if (ip.size() == 8) {
    // An IPv4 address fills only the last four bytes, after the prefix.
    std::ranges::copy(kMappedPrefix, out);
    out += kMappedPrefix.size();
  }
  for (size_t at = 0; at < ip.size(); at += 8, out += 4) {
    const Result<uint64_t> word = text::ParseUint(ip.substr(at, 8), 16);
    if (!word) return std::nullopt;
    const auto value = static_cast<uint32_t>(*word);
    // Copying the number in the machine's own byte order undoes the kernel's formatting. On a
    // little-endian machine "0100007F" is stored as 7F 00 00 01, which is 127.0.0.1.
    std::memcpy(out, &value, sizeof(value));
  }
  return endpoint;
}

// "sl local remote st queues timer retransmits uid ..."
std::optional<TcpTableEntry> ParseLine(std::string_view line) {
  const std::vector<std::string> fields = text::Fields(line);
  // Passes over the table's heading and blank lines, whose first field does not end in a colon,
  // and makes sure that fields[7] exists.
  if (fields.size() < 8 || !fields[0].ends_with(':')) return std::nullopt;
  const std::optional<TcpEndpoint> local = ParseEndpoint(fields[1]);
  const std::optional<TcpEndpoint> remote = ParseEndpoint(fields[2]);
  const Result<uint64_t> uid = text::ParseUint(fields[7]);
  // A larger uid would be cut by the cast below and could name another user.
  if (!local || !remote || !uid || *uid > UINT32_MAX) return std::nullopt;
  return TcpTableEntry{.local = *local,
                       .remote = *remote,
                       .listening = fields[3] == kListenState,
                       .uid = static_cast<uid_t>(*uid)};
}

// Gives the same form as ParseEndpoint. The address is already in network order and is copied as
// it is; only the port is converted.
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

// `kName` is getsockname or getpeername, which share one signature, for this end or the other.
template <auto kName>
std::optional<TcpEndpoint> Endpoint(const Socket& socket) {
  sockaddr_storage address = {};
  socklen_t size = sizeof(address);
  if (kName(socket.fd(), reinterpret_cast<sockaddr*>(&address), &size) != 0) return std::nullopt;
  return FromSocketAddress(address);
}

// Tells IPv4 from IPv6, since an endpoint does not store its family.
bool IsMapped(const TcpEndpoint& endpoint) {
  return std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), endpoint.ip.begin());
}

// Sent as one message, with the body directly behind the header as netlink expects.
struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

// `local` is the address of the socket being looked for, not of the caller's own.
DiagRequest AskingFor(const TcpEndpoint& local, const TcpEndpoint& remote) {
  // An IPv4 socket is found by its IPv4 addresses, and so is an IPv6 one that carries IPv4.
  const bool v4 = IsMapped(local) && IsMapped(remote);
  // Skips the 12 prefix bytes for IPv4, so that four bytes are copied to the start of each address
  // field and the rest stays zero. For IPv6 all 16 are copied.
  const size_t from = v4 ? kMappedPrefix.size() : 0;
  DiagRequest request = {};
  // Without NLM_F_DUMP the kernel looks up a single socket instead of listing them all.
  request.header = {.nlmsg_len = sizeof(DiagRequest),
                    .nlmsg_type = SOCK_DIAG_BY_FAMILY,
                    .nlmsg_flags = NLM_F_REQUEST};
  inet_diag_req_v2& body = request.body;
  body.sdiag_family = v4 ? AF_INET : AF_INET6;
  body.sdiag_protocol = IPPROTO_TCP;
  body.idiag_states = ~0U;
  body.id.idiag_sport = htons(static_cast<uint16_t>(local.port));
  body.id.idiag_dport = htons(static_cast<uint16_t>(remote.port));
  std::memcpy(body.id.idiag_src, local.ip.data() + from, local.ip.size() - from);
  std::memcpy(body.id.idiag_dst, remote.ip.data() + from, remote.ip.size() - from);
  // No cookie is known for the socket, so it is matched by its addresses and ports alone.
  body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  return request;
}

// Asks the kernel for the owner of the one socket at `local` that is connected to `remote`, which
// takes the same few microseconds however many connections there are, while reading the tables
// takes longer the more there are. None when there is no such socket; an error when the kernel
// cannot be asked.
Result<std::optional<uid_t>> AskKernel(const TcpEndpoint& local, const TcpEndpoint& remote) {
  const file::Descriptor diag(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!diag) return file::SystemError("socket", "sock_diag");
  const DiagRequest request = AskingFor(local, remote);
  sockaddr_nl kernel = {.nl_family = AF_NETLINK};
  const ssize_t sent = file::RetryInterrupted([&] {
    return sendto(diag.get(), &request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&kernel),
                  sizeof(kernel));
  });
  if (sent < 0) return file::SystemError("send", "sock_diag");

  // The answer is there by the time the request has been sent.
  alignas(nlmsghdr) std::array<char, 8192> answer;
  // MSG_DONTWAIT turns a missing answer into an error, which sends PeerOwner() to the tables,
  // instead of a wait without end.
  const ssize_t size = file::RetryInterrupted(
      [&] { return recv(diag.get(), answer.data(), answer.size(), MSG_DONTWAIT); });
  if (size < 0) return file::SystemError("receive", "sock_diag");
  const auto* header = reinterpret_cast<const nlmsghdr*>(answer.data());
  if (!NLMSG_OK(header, static_cast<size_t>(size))) return Errorf("sock_diag: a short answer");
  if (header->nlmsg_type == NLMSG_ERROR && header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
    // Netlink reports errors as negative errno values. ENOENT means that the question was answered
    // and no such socket exists, so it is not returned as an error.
    const int code = -static_cast<const nlmsgerr*>(NLMSG_DATA(header))->error;
    if (code == ENOENT) return std::nullopt;
    return file::SystemError("ask", "sock_diag", code);
  }
  if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return Errorf("sock_diag: an answer of type %d", header->nlmsg_type);
  }
  const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
  // What is left of a closed connection belongs to nobody; the kernel says uid 0.
  if (found->idiag_state == TCP_TIME_WAIT) return std::nullopt;
  return std::optional<uid_t>(found->idiag_uid);
}

// 127/8, ::1 and the unspecified addresses, where a listener takes loopback connections.
bool TakesLoopback(const TcpEndpoint& endpoint) {
  const auto& ip = endpoint.ip;
  if (IsMapped(endpoint))
    return ip[12] == 127 || (ip[12] == 0 && ip[13] == 0 && ip[14] == 0 && ip[15] == 0);
  // With the first 15 bytes zero, a last byte of 0 is :: and 1 is ::1.
  const bool zero_head = std::all_of(ip.begin(), ip.end() - 1, [](uint8_t b) { return b == 0; });
  return zero_head && ip[15] <= 1;
}

}  // namespace

// Lines that cannot be parsed are left out without an error, the heading among them.
std::vector<TcpTableEntry> ParseTcpTable(std::string_view table) {
  std::vector<TcpTableEntry> entries;
  for (const std::string_view line : text::SplitViews(table, "\n")) {
    if (std::optional<TcpTableEntry> entry = ParseLine(line)) entries.push_back(*entry);
  }
  return entries;
}

std::vector<TcpTableEntry> ReadTcpTables() {
  std::vector<TcpTableEntry> all;
  // Both are needed: an IPv6 socket that carries IPv4 is listed in tcp6, with mapped addresses.
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    const Result<std::string> table = file::ReadFile(path);
    // A table that cannot be read, as where IPv6 is absent, adds nothing; the other still counts.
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
  // The peer's socket is at `remote`, connected to `local`.
  if (const Result<std::optional<uid_t>> owner = AskKernel(*remote, *local)) return *owner;
  // Reached only when the kernel could not be asked. Its answer that there is no such socket is
  // final and was returned above.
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

// Reads the tables anew on each call, so the answer holds for that moment only.
std::vector<uid_t> ListenerOwners(int port) { return ListenerOwners(ReadTcpTables(), port); }

}  // namespace ovra::http
