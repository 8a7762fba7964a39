// An answer of the authentication server that holds passwords. The proxy would cache it in the
// clear, so it is fetched past the cache, and a sealed copy serves when the server cannot.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "auth/session/auth.h"
#include "schema/wire/wire.h"

namespace ovra::auth {

struct SealedAnswer {
  std::string path;

  // Where the copy is kept.
  std::string_view collection;
  std::string key;

  std::string_view name;  // For the log.

  // A record that always names something: an empty answer is none, and is not kept.
  bool empty_is_none = false;
};

// None when there is no copy, or it cannot be read or decrypted.
std::optional<std::string> StoredCopy(Auth& auth, const SealedAnswer& answer);

// Asks the server, decodes into `out`, and keeps the bytes that it answers as the new copy. The
// copy is used only when no answer comes; an error status or a malformed answer is an error.
Result<std::string> FetchSealed(Auth& auth, const SealedAnswer& answer, wire::Message& out);

}  // namespace ovra::auth
