// Who may use the library's own loopback servers: the host, through the URLs that the library hands
// out, and the library itself.
//
// Any web page in the user's browser can send requests to a port on 127.0.0.1, and a page whose
// name is rebound to 127.0.0.1 even sends them with its own "Host". So a server admits a request
// only when
//   - its "Host" is 127.0.0.1, localhost or [::1] with the server's own port (else 421), and
//   - its path begins with the segment "/c-CAPABILITY" (else 403), which is taken off before the
//     handler sees the request.
// The capability is 128 random bits, drawn once in the process, and is found only in the URLs that
// LoopbackOrigin() builds. Both checks are made on the request's head, before its body is read.
#pragma once

#include <string>
#include <string_view>

#include "base/http/message.h"

namespace ovra::http {

// "c-" and the capability in base64url. The same for the life of the process.
const std::string& LoopbackCapability();

// "http://localhost:PORT/c-CAPABILITY", to which a path beginning with "/" is appended.
std::string LoopbackOrigin(int port);

// "PORT/c-CAPABILITY": what "[CACHEPORT]" stands for in a body replacement, so that the text
// "localhost:[CACHEPORT]/PATH" becomes a URL that the proxy on `port` admits.
std::string LoopbackPortAndCapability(int port);

// Takes the capability segment off `target`, a request target "/c-CAPABILITY/..." or an absolute
// URL "SCHEME://HOST/c-CAPABILITY/...". Answers whether it was there; without it, nothing changes.
bool StripCapability(std::string& target);

// Marks a loopback port on which this process serves, for as long as it lives: the plan tunnel,
// which serves with the user's login and without the capability, and the ports of the proxy and
// the feature server. No redirect may lead there, nor a request whose target someone outside chose
// (TransferOptions::keeps_off_own_ports). Any thread may use these.
class OwnPort {
 public:
  explicit OwnPort(int port);
  ~OwnPort();
  OwnPort(const OwnPort&) = delete;
  OwnPort& operator=(const OwnPort&) = delete;

 private:
  const int port_;
};
bool IsOwnPort(int port);

// 0 when a request with this head may be served on `port`, else the status to refuse it with. An
// admitted request has lost its capability segment.
int AdmitLoopbackRequest(Request& head, int port);

}  // namespace ovra::http
