/*
 * Opens, accepts and uses TCP sockets on loopback addresses. A Listener is built by binding each
 * address through BindTo, which reports the port actually received, and then listening on all of
 * its sockets; Accept turns a waiting connection into a Socket. Listening sockets do not block,
 * while connected ones do, and their read and write loops rely on that. System failures become
 * errors that name the call, and a call interrupted by a signal while reading or writing is
 * repeated.
 */
#include "base/http/socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/file/system_error.h"
#include "base/http/url.h"

namespace ovra::http {
namespace {

using file::Descriptor;

// How often a search for any free port tries again because the port was taken on ::1.
constexpr int kAnyPortAttempts = 20;

// A socket address of either family.
union Address {
  // The view that the socket calls take. The family field lies at the same place in each member
  // and tells which of the others to read.
  sockaddr any;
  sockaddr_in v4;
  sockaddr_in6 v6 = {};

  static Address Loopback(int family, int port) {
    Address address;
    if (family == AF_INET) {
      // Makes v4 the member in use and zeroes it, padding included, before its fields are set.
      address.v4 = {};
      address.v4.sin_family = AF_INET;
      address.v4.sin_port = htons(static_cast<uint16_t>(port));
      address.v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    } else {
      address.v6.sin6_family = AF_INET6;
      address.v6.sin6_port = htons(static_cast<uint16_t>(port));
      address.v6.sin6_addr = in6addr_loopback;
    }
    return address;
  }

  // The family must be AF_INET or AF_INET6; anything but AF_INET is read as IPv6.
  int Port() const { return ntohs(any.sa_family == AF_INET ? v4.sin_port : v6.sin6_port); }

  // INET6_ADDRSTRLEN has room for either family. Brackets keep the colons of an IPv6 address apart
  // from the one before the port.
  std::string String() const {
    std::array<char, INET6_ADDRSTRLEN> host = {};
    if (any.sa_family == AF_INET) {
      return Sprintf("%s:%d", inet_ntop(AF_INET, &v4.sin_addr, host.data(), host.size()), Port());
    }
    return Sprintf("[%s]:%d", inet_ntop(AF_INET6, &v6.sin6_addr, host.data(), host.size()), Port());
  }
};

// Takes the code as an argument so that callers read errno before any other call can change it.
Error SystemError(std::string_view call, int code) {
  return Errorf("%s: %s", call, file::SystemErrorText(code));
}

// For options whose value is an int used as a switch.
void Enable(const Descriptor& socket, int level, int option) {
  const int on = 1;
  setsockopt(socket.get(), level, option, &on, sizeof(on));
}

// Binds a new socket to `address` and fills in its port. None when the machine lacks the address.
Result<std::optional<Descriptor>> BindTo(Address& address) {
  // Non-blocking, so that Accept() can answer "nobody is waiting" instead of hanging when a
  // connection has vanished in the meantime.
  Descriptor bound(socket(address.any.sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (bound) {
    // Without this, connections that linger after a stop would keep the port from a restart.
    Enable(bound, SOL_SOCKET, SO_REUSEADDR);
    socklen_t size = sizeof(address);
    // When port 0 was asked for, getsockname() replaces it in `address` with the port that the
    // kernel chose.
    if (bind(bound.get(), &address.any, size) == 0 &&
        getsockname(bound.get(), &address.any, &size) == 0) {
      return bound;
    }
  }
  const int failure = errno;
  // socket() fails with EAFNOSUPPORT where the kernel lacks the family, bind() with EADDRNOTAVAIL
  // where no interface has the address. Callers can then go on with the other family.
  if (failure == EAFNOSUPPORT || failure == EADDRNOTAVAIL) return std::nullopt;
  return Errorf("listen tcp %s: %w", address.String(), SystemError("bind", failure));
}

}  // namespace

Result<Socket> Socket::ConnectToLoopback(int port) {
  const Address address = Address::Loopback(AF_INET, port);
  Descriptor connected(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connected || connect(connected.get(), &address.any, sizeof(address)) != 0) {
    return SystemError("connect", errno);
  }
  // Small writes go out at once instead of waiting for the peer to acknowledge earlier ones.
  Enable(connected, IPPROTO_TCP, TCP_NODELAY);
  return Socket(std::move(connected));
}

Result<size_t> Socket::Read(std::span<char> buffer) {
  while (true) {
    const ssize_t count = recv(fd(), buffer.data(), buffer.size(), 0);
    if (count >= 0) return static_cast<size_t>(count);
    if (errno != EINTR) return SystemError("read", errno);
  }
}

// The fallback for streams that cannot gather two buffers. Only the length of `second` chooses
// between copying and two writes.
Status Stream::WriteJoined(std::string_view first, std::string_view second) {
  // Beyond this, copying costs more than the packet of its own.
  constexpr size_t kJoinedBytes = 256 << 10;
  if (second.size() > kJoinedBytes) {
    RETURN_IF_ERROR(Write(first));
    return Write(second);
  }
  std::string joined;
  joined.reserve(first.size() + second.size());
  joined.append(first).append(second);
  return Write(joined);
}

// Hands both buffers to the kernel together and repeats until nothing is left. With parts of 100
// and 1000 bytes and 150 sent, the first part is dropped and the second moves on by 50, leaving
// 950.
Status Socket::WriteJoined(std::string_view first, std::string_view second) {
  // iovec has no const form; sendmsg() only reads the bytes.
  std::array<iovec, 2> parts = {iovec{const_cast<char*>(first.data()), first.size()},
                                iovec{const_cast<char*>(second.data()), second.size()}};
  std::span<iovec> unsent(parts);
  while (!unsent.empty()) {
    msghdr message{};
    message.msg_iov = unsent.data();
    message.msg_iovlen = unsent.size();
    // With MSG_NOSIGNAL, writing to a closed connection gives EPIPE instead of a signal that would
    // end the process.
    const ssize_t count = sendmsg(fd(), &message, MSG_NOSIGNAL);
    if (count < 0 && errno != EINTR) return SystemError("write", errno);
    // What was sent comes off the front, whole parts first.
    for (auto sent = static_cast<size_t>(std::max<ssize_t>(count, 0)); !unsent.empty();) {
      iovec& part = unsent.front();
      // An empty part is never greater than `sent`, so it is dropped here and cannot keep the
      // outer loop going. After an interrupted call `sent` is 0 and the unsent bytes stay as they
      // were.
      if (sent < part.iov_len) {
        part.iov_base = static_cast<char*>(part.iov_base) + sent;
        part.iov_len -= sent;
        break;
      }
      sent -= part.iov_len;
      unsent = unsent.subspan(1);
    }
  }
  return {};
}

// send() may take only part of the bytes, so the rest is offered again until all are taken or an
// error ends it.
Status Socket::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = send(fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count < 0 && errno != EINTR) return SystemError("write", errno);
    if (count > 0) bytes.remove_prefix(static_cast<size_t>(count));
  }
  return {};
}

void Socket::ShutdownWrite() { shutdown(fd(), SHUT_WR); }

// Leaves the descriptor open. Closing it here would let its number be reused while another thread
// is still waiting on it.
void Socket::Shutdown() { shutdown(fd(), SHUT_RDWR); }

// Empty when the socket is no longer connected.
std::string Socket::PeerAddress() const {
  Address address;
  socklen_t size = sizeof(address);
  return getpeername(fd(), &address.any, &size) == 0 ? address.String() : "";
}

Result<Listener> Listener::Open(int port) {
  ASSIGN_OR_RETURN(Listener listener, Bind(port));
  RETURN_IF_ERROR(listener.Listen());
  return listener;
}

Result<Listener> Listener::OpenOn(const std::string& host, int port) {
  if (host == "localhost") return Open(port);
  // Checked before the cast to uint16_t, which would turn 65536 into 0 and so ask for any free
  // port.
  if (port < 0 || port > kHighestPort) return Errorf("listen tcp: invalid port %d", port);
  const int family = host.contains(':') ? AF_INET6 : AF_INET;
  Address address = Address::Loopback(family, port);
  // inet_pton() below writes the parsed address over the default loopback one, leaving family and
  // port as set.
  void* const ip =
      family == AF_INET ? static_cast<void*>(&address.v4.sin_addr) : &address.v6.sin6_addr;
  if (!IsLoopbackHost(host) || inet_pton(family, host.c_str(), ip) != 1) {
    return Errorf("listen tcp: %q is not a loopback address", host);
  }
  ASSIGN_OR_RETURN(std::optional<Descriptor> socket, BindTo(address));
  if (!socket) return Errorf("listen tcp %s: no such address on this machine", address.String());

  Listener listener;
  // Read back from `address`, since `port` may have been 0.
  listener.port_ = address.Port();
  listener.sockets_.push_back(*std::move(socket));
  RETURN_IF_ERROR(listener.Listen());
  return listener;
}

Status Listener::Listen() const {
  for (const Descriptor& socket : sockets_) {
    if (listen(socket.get(), SOMAXCONN) != 0) {
      const Error cause = SystemError("listen", errno);
      return Errorf("listen tcp localhost:%d: %w", port_, cause);
    }
  }
  return {};
}

Result<Listener> Listener::Bind(int port) {
  if (port < 0 || port > kHighestPort) return Errorf("listen tcp: invalid port %d", port);
  // Makes one attempt at both families. For port 0 the IPv4 socket gets a free port, say 40000,
  // and the IPv6 socket must then get the same one.
  const auto bind_both = [port]() -> Result<Listener> {
    Listener listener;
    listener.port_ = port;
    for (const int family : {AF_INET, AF_INET6}) {
      Address address = Address::Loopback(family, listener.port_);
      ASSIGN_OR_RETURN(std::optional<Descriptor> socket, BindTo(address));
      // A family that the machine lacks is passed over; a port already in use is an error and ends
      // the attempt.
      if (!socket) continue;
      listener.port_ = address.Port();
      listener.sockets_.push_back(std::move(*socket));
    }
    if (listener.sockets_.empty()) return Errorf("listen tcp: no loopback address");
    return listener;
  };
  for (int attempt = 1;; ++attempt) {
    Result<Listener> listener = bind_both();
    // Another attempt helps only for port 0, where the kernel may choose a different port. A port
    // asked for by number fails at once, and the last attempt's error is returned.
    if (listener || port != 0 || attempt == kAnyPortAttempts) return listener;
  }
}

Result<std::optional<Socket>> Accept(int listening_fd) {
  // On Linux an accepted socket does not inherit the listener's non-blocking mode, so Socket's
  // calls on it wait as they should.
  Descriptor accepted(accept4(listening_fd, nullptr, nullptr, SOCK_CLOEXEC));
  if (!accepted) {
    // Nobody waiting, a signal, or a peer that gave up before being accepted: none is a fault of
    // the listener, and the caller can simply try later.
    if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) return std::nullopt;
    return SystemError("accept", errno);
  }
  Enable(accepted, IPPROTO_TCP, TCP_NODELAY);
  return Socket(std::move(accepted));
}

}  // namespace ovra::http
