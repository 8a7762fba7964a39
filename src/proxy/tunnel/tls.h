// The client's side of a TLS connection that can be read and written at the same time.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/error/error.h"
#include "base/http/socket.h"

struct ssl_st;

namespace ovra::qgistunnel {

enum class TlsVersion { kTls12, kTls13 };

struct TlsConfig {
  // What the certificate must be for. Empty leaves that to each connection.
  std::string ServerName;
  // PEM certificates to trust in place of the system's roots.
  std::string TrustedRootsPem;
  TlsVersion MinVersion = TlsVersion::kTls13;
};

// One thread may read while another writes. Shutting the socket down ends whatever is waiting.
class TlsStream final : public http::Stream {
 public:
  // Performs the handshake and verifies the server. `socket` must outlive the stream.
  static Result<std::unique_ptr<TlsStream>> Connect(http::Socket& socket, const TlsConfig& config);

  Result<size_t> Read(std::span<char> buffer) override;
  Status Write(std::string_view bytes) override;

  // For the writing thread: tells the server that nothing more will come. Reading goes on.
  void CloseWrite();

 private:
  using Session = std::unique_ptr<ssl_st, void (*)(ssl_st*)>;

  TlsStream(http::Socket& socket, Session session)
      : socket_(socket), session_(std::move(session)) {}

  Status Handshake();
  Status Receive();
  Status Send();

  http::Socket& socket_;
  std::mutex mutex_;  // Over the session; never held while the socket is waited for.
  const Session session_;
};

}  // namespace ovra::qgistunnel
