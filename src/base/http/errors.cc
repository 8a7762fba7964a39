#include "base/http/errors.h"

#include "base/http/redact.h"
#include "base/task/context.h"
#include "base/text/unicode.h"

namespace ovra::http {

Error NewUrlError(std::string_view method, std::string_view url, Error cause) {
  UrlError payload{.operation = text::UpperFirst(text::ToLowerAscii(method)),
                   .url = RedactSensitiveURL(url),
                   .cause = cause};
  std::string text = Sprintf("%s %q: %v", payload.operation, payload.url, cause);
  return Error::With(std::move(payload), std::move(text), {std::move(cause)});
}

std::string_view ToString(NetworkErrorKind kind) {
  switch (kind) {
    case NetworkErrorKind::kDns:
      return "dns";
    case NetworkErrorKind::kTimeout:
      return "timeout";
    case NetworkErrorKind::kConnection:
      break;
  }
  return "connection";
}

std::optional<NetworkErrorKind> NetworkErrorKindOf(const Error& error) {
  if (error.Is(kCanceled)) return std::nullopt;
  if (error.Is(kDeadlineExceeded)) return NetworkErrorKind::kTimeout;
  if (error.Is(kDnsFailure)) return NetworkErrorKind::kDns;
  if (error.Is(kTimeout)) return NetworkErrorKind::kTimeout;
  if (error.Is(kConnectionFailure)) return NetworkErrorKind::kConnection;
  return std::nullopt;
}

}  // namespace ovra::http
