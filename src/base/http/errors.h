// How a request fails, so that callers can tell the network's trouble from their own.
//
// A request whose context ended fails with kCanceled or kDeadlineExceeded among its causes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::http {

// Test for these with Error::Is. The texts say more: "connection refused", "connection reset by
// peer", "network is unreachable", "no such host", "handshake failure", "i/o timeout".
inline constexpr Sentinel kDnsFailure{"no such host"};
inline constexpr Sentinel kTimeout{"i/o timeout"};
inline constexpr Sentinel kConnectionFailure{"connection failure"};
inline constexpr Sentinel kCertificateRefused{"tls: failed to verify certificate"};
inline constexpr Sentinel kBodyTooLarge{"response body too large"};

// The request was never sent: its URL, method or a header is malformed.
inline constexpr Sentinel kInvalidRequest{"invalid request"};

// Found beside the cause when the status and headers had arrived but the body did not.
inline constexpr Sentinel kBodyIncomplete{"response body incomplete"};

// The payload of every error from Client::Do, whose text is `Get "URL": CAUSE`.
struct UrlError {
  std::string operation;  // "Get", "Post" and so on.
  std::string url;        // Redacted.
  Error cause;
};

Error NewUrlError(std::string_view method, std::string_view url, Error cause);

enum class NetworkErrorKind { kDns, kTimeout, kConnection };

// "dns", "timeout" or "connection".
std::string_view ToString(NetworkErrorKind kind);

// The kind of network trouble in `error` or its causes. An expired deadline is a timeout. A
// cancellation is none, nor is a refused certificate.
std::optional<NetworkErrorKind> NetworkErrorKindOf(const Error& error);

}  // namespace ovra::http
