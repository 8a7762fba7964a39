// Whose process holds a TCP socket on this machine, as the kernel tells of the one socket, or as
// its tables (/proc/net/tcp and /proc/net/tcp6) tell. A loopback port can be reached, and a free
// one taken, by every user of the machine, so a server that acts with the user's login asks who is
// at the other end.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/http/socket.h"

namespace ovra::http {

// An address and port; an IPv4 address is held as the IPv6 address that maps it (::ffff:a.b.c.d).
struct TcpEndpoint {
  std::array<uint8_t, 16> ip = {};
  int port = 0;

  bool operator==(const TcpEndpoint&) const = default;
};

struct TcpTableEntry {
  TcpEndpoint local;
  TcpEndpoint remote;
  bool listening = false;
  uid_t uid = 0;
};

// The entries of a table in the kernel's format; the heading and lines that do not parse are
// skipped.
std::vector<TcpTableEntry> ParseTcpTable(std::string_view table);

// The entries of both of the kernel's tables, or none where they cannot be read.
std::vector<TcpTableEntry> ReadTcpTables();

// The owner of the socket at the other end of a connection from `local` to `remote`: the client's
// process for a connection that a server accepted, the server's for one that a client opened.
std::optional<uid_t> PeerOwner(const std::vector<TcpTableEntry>& table, const TcpEndpoint& local,
                               const TcpEndpoint& remote);
// The same for a connection of this process's, asked of the kernel for that one socket; from the
// tables only where the kernel cannot be asked so.
std::optional<uid_t> PeerOwner(const Socket& socket);

// The owners of the sockets that listen on `port` at a loopback or an unspecified address, each
// once, in the order found.
std::vector<uid_t> ListenerOwners(const std::vector<TcpTableEntry>& table, int port);
std::vector<uid_t> ListenerOwners(int port);

}  // namespace ovra::http
