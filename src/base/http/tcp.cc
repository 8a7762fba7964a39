/*
 * Opens and accepts TCP connections with waits that a context can cut short. Dial resolves the
 * host in LookUp and hands its addresses to Connect one by one. Connect and AwaitConnection both
 * sleep in AwaitReady, whose poll wakes for a socket or for the end of the context.
 */
#include "base/http/tcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <memory>
#include <vector>

#include "base/file/system_error.h"
#include "base/http/errors.h"
#include "base/task/future.h"

namespace ovra::http {
namespace {

using file::Descriptor;
using Addresses = std::shared_ptr<const addrinfo>;

constexpr int kKeepAliveSeconds = 15;

Error CallFailed(std::string_view call, int code) {
  return Error(kConnectionFailure, Sprintf("%s: %s", call, file::SystemErrorText(code)));
}

// Waits until one of `watched` is ready.
Status AwaitReady(const Context& ctx, std::vector<pollfd> watched) {
  const Descriptor ended(eventfd(0, EFD_CLOEXEC));
  if (!ended) return CallFailed("eventfd", errno);
  watched.push_back({.fd = ended.get(), .events = POLLIN});
  // A context cannot be polled, so its end is turned into a readable eventfd. The subscription is
  // declared after `ended` and so is destroyed first, while the descriptor its callback writes to
  // still exists.
  const Context::Subscription wake = ctx.OnDone([&] { eventfd_write(ended.get(), 1); });
  if (file::RetryInterrupted([&] { return poll(watched.data(), watched.size(), -1); }) < 0) {
    return CallFailed("poll", errno);
  }
  // Asked even when a socket is ready: if the context has ended too, the wait counts as failed.
  return ctx.Err();
}

// The system's lookup cannot be interrupted, so it runs as a task that may be left behind.
Result<Addresses> LookUp(const Context& ctx, const HostPort& address) {
  // Copies the address, since the task may outlive the caller's reference.
  const auto lookup = task::Async([address]() -> Result<Addresses> {
    const addrinfo wanted{.ai_socktype = SOCK_STREAM};
    addrinfo* found = nullptr;
    const int code = getaddrinfo(address.host.c_str(), address.port.c_str(), &wanted, &found);
    if (code != 0)
      return Error(kDnsFailure, Sprintf("lookup %s: %s", address.host, gai_strerror(code)));
    return Addresses(found, freeaddrinfo);
  });
  RETURN_IF_ERROR(lookup.Wait(ctx));
  return lookup.Get();
}

void SetOption(const Descriptor& socket, int level, int option, int value) {
  setsockopt(socket.get(), level, option, &value, sizeof(value));
}

Result<Socket> Connect(const Context& ctx, const addrinfo& address) {
  Descriptor connected(socket(address.ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!connected) return CallFailed("socket", errno);
  if (connect(connected.get(), address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
    return CallFailed("connect", errno);
  }
  // Writable means only that the attempt is over, refused or not; SO_ERROR below tells which.
  RETURN_IF_ERROR(AwaitReady(ctx, {{.fd = connected.get(), .events = POLLOUT}}));

  int failure = 0;
  socklen_t size = sizeof(failure);
  if (getsockopt(connected.get(), SOL_SOCKET, SO_ERROR, &failure, &size) != 0) failure = errno;
  if (failure != 0) return CallFailed("connect", failure);
  // Clears O_NONBLOCK, which only the interruptible connect needed. Close-on-exec is a descriptor
  // flag, so it stays.
  if (fcntl(connected.get(), F_SETFL, 0) != 0) return CallFailed("fcntl", errno);

  SetOption(connected, IPPROTO_TCP, TCP_NODELAY, 1);
  SetOption(connected, SOL_SOCKET, SO_KEEPALIVE, 1);
  SetOption(connected, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveSeconds);
  SetOption(connected, IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveSeconds);
  return Socket(std::move(connected));
}

}  // namespace

Result<Socket> Dial(const Context& ctx, const HostPort& address) {
  ASSIGN_OR_RETURN(const Addresses addresses, LookUp(ctx, address));
  // A successful lookup has at least one address, so the first needs no null check. Of two
  // addresses, the second is tried if the first refuses, and its error is the one returned if it
  // fails too.
  for (const addrinfo* next = addresses.get();; next = next->ai_next) {
    Result<Socket> socket = Connect(ctx, *next);
    if (socket || ctx.Done() || next->ai_next == nullptr) return socket;
  }
}

Result<Socket> AwaitConnection(const Context& ctx, const Listener& listener) {
  std::vector<pollfd> watched;
  for (const Descriptor& socket : listener.sockets())
    watched.push_back({.fd = socket.get(), .events = POLLIN});
  while (true) {
    // AwaitReady takes the list by value, so its eventfd does not pile up here. The poll results
    // stay in that copy, which is why the listeners are then tried in turn.
    RETURN_IF_ERROR(AwaitReady(ctx, watched));
    for (const pollfd& socket : watched) {
      ASSIGN_OR_RETURN(std::optional<Socket> accepted, Accept(socket.fd));
      if (accepted) return *std::move(accepted);
    }
  }
}

}  // namespace ovra::http
