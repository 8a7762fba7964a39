// Requests to the authentication server. They pass through the caching proxy and carry the token.
//
// A status of 300 or more is a LocalizedError. No error quotes a body, which may hold a secret.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include "auth/session/auth.h"
#include "base/value/ref.h"
#include "schema/wire/wire.h"

namespace ovra::auth {

inline constexpr Sentinel errCreateRequest{"failed to create HTTP request"};
inline constexpr Sentinel errNoResponse{"no HTTP response"};
inline constexpr Sentinel errReadResponseBody{"failed to read response body"};
inline constexpr Sentinel kNoImpersonationServer{"unable to find an auth server to impersonate"};

struct Call {
  std::string_view method = "GET";
  std::string path;  // Below the server's base address, escaped.
  std::string body;
  std::string content_type;

  // Without one, a GET takes the proxy's default, and other methods are not cached.
  cache::CollectionMode mode;
};

// `path` with one more segment, which is escaped so that it cannot name another resource.
std::string Below(std::string_view path, std::string_view segment);

// POSTs of a record as JSON, of a message, and of bytes that encode a message of the given type.
Result<Call> PostJson(std::string_view path, ConstRef body);
Result<Call> PostMessage(std::string_view path, const wire::Message& body);
Call PostEncoded(std::string_view path, std::string_view bytes, const wire::Message& type);

// These answer the body, and decode it into `out` if there is one.
Result<std::string> authRequest(Auth& auth, const Call& call, wire::Message* out = nullptr);
Result<std::string> authRequestJson(Auth& auth, const Call& call, Ref out);

// For a call whose answer is not used, and for one of which only the message is.
Status Send(Auth& auth, const Call& call);
template <std::derived_from<wire::Message> M>
Result<M> Fetch(Auth& auth, const Call& call) {
  M message;
  RETURN_IF_ERROR(authRequest(auth, call, &message));
  return message;
}

}  // namespace ovra::auth
