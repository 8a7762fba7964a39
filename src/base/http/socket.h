// Blocking TCP sockets on the loopback interface. None of them raises SIGPIPE or is inherited by
// child processes.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error/error.h"
#include "base/file/stream.h"

namespace ovra::http {

inline constexpr int kHighestPort = 65535;

// Bytes in both directions: a socket, or TLS on top of one.
class Stream {
 public:
  virtual ~Stream() = default;

  // Waits for at least one byte. Answers 0 once the peer has finished sending.
  virtual Result<size_t> Read(std::span<char> buffer) = 0;

  // Writes all of `bytes`.
  virtual Status Write(std::string_view bytes) = 0;

  // Writes `first` and then `second` as if they were one: a head sent on its own is a packet of
  // its own, for which the peer wakes before its body arrives. Up to 256 KiB of `second` is
  // copied behind `first` unless the stream can gather them itself.
  virtual Status WriteJoined(std::string_view first, std::string_view second);
};

// One TCP connection. One thread may read while another writes; any may call Shutdown().
class Socket final : public Stream {
 public:
  explicit Socket(file::Descriptor descriptor) : descriptor_(std::move(descriptor)) {}

  // Connects to `port` on 127.0.0.1.
  static Result<Socket> ConnectToLoopback(int port);

  Result<size_t> Read(std::span<char> buffer) override;
  Status Write(std::string_view bytes) override;
  // In one call of the system where the socket takes it all, and with nothing copied.
  Status WriteJoined(std::string_view first, std::string_view second) override;

  // Tells the peer that nothing more will be written.
  void ShutdownWrite();

  // Ends the connection, and with it any Read() or Write() that is waiting.
  void Shutdown();

  // "127.0.0.1:50123" or "[::1]:50123".
  std::string PeerAddress() const;

  int fd() const { return descriptor_.get(); }

 private:
  file::Descriptor descriptor_;
};

// One port held on 127.0.0.1 and on ::1, or on one of them where the other does not exist. A port
// that is taken on either is refused, since "localhost" could lead a client to that other owner.
class Listener {
 public:
  // Binds `port`, or any free port for 0, and listens on it.
  static Result<Listener> Open(int port);

  // Binds without listening: connections are refused, and the port is not given to anyone who asks
  // for a free one, but Open() can still take it by its number.
  static Result<Listener> Bind(int port);

  // Listens on the one loopback IP address `host`, or as Open() for "localhost".
  static Result<Listener> OpenOn(const std::string& host, int port);

  int port() const { return port_; }

  // The sockets, one for each address. They do not block.
  const std::vector<file::Descriptor>& sockets() const { return sockets_; }

 private:
  Listener() = default;

  Status Listen() const;

  int port_ = 0;
  std::vector<file::Descriptor> sockets_;
};

// Takes a waiting connection from one of a listener's sockets; none when nobody is waiting.
Result<std::optional<Socket>> Accept(int listening_fd);

}  // namespace ovra::http
