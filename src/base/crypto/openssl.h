// What this module's files share for calling OpenSSL. Not for other modules.
#pragma once

#include <openssl/err.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::crypto {

template <auto Free>
struct Freer {
  void operator()(auto* object) const { Free(object); }
};
template <typename T, auto Free>
using Owned = std::unique_ptr<T, Freer<Free>>;

inline const unsigned char* Unsigned(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.empty() ? "" : text.data());
}
inline unsigned char* Writable(std::string& text) {
  return reinterpret_cast<unsigned char*>(text.data());
}

// Also empties this thread's error queue, whose leftovers would confuse a later TLS call.
inline Error OpenSslError(std::string_view what) {
  const char* reason = ERR_reason_error_string(ERR_peek_error());
  ERR_clear_error();
  if (reason == nullptr) return Errorf("%s", what);
  return Errorf("%s: %s", what, reason);
}

// Starts OpenSSL without its clean-up at exit, during which this library's threads still run.
void InitOpenSsl();

// For calls that fail only when memory or the system's random source is gone.
void AbortUnless(bool succeeded, const char* what);

}  // namespace ovra::crypto
