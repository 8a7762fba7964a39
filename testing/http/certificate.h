// Throw-away certificates, and the server's side of TLS.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/http/socket.h"

namespace ovra::standin {

// A self-signed certificate with its key. A client accepts it by trusting `certificate_pem`.
struct Certificate {
  std::string certificate_pem;
  std::string key_pem;
};

// `names` are its subject alternative names, in OpenSSL's notation. It is valid for a day, or, when
// `expired`, ran out two days ago.
Certificate GenerateCertificate(std::string_view names = "DNS:localhost,IP:127.0.0.1,IP:::1",
                                bool expired = false);

// Performs the server's handshake on `socket`, which must outlive the stream. One thread at a time
// may use the stream. Destroying it tells the peer that nothing more will come.
Result<std::unique_ptr<http::Stream>> AcceptTls(http::Socket& socket,
                                                const Certificate& certificate);

}  // namespace ovra::standin
