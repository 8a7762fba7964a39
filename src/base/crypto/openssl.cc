/*
 * Starts OpenSSL once, on the first call from whichever thread arrives first, and aborts the
 * process with a message when that or another required call fails.
 */
#include "base/crypto/openssl.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>

namespace ovra::crypto {

void InitOpenSsl() {
  static const bool kStarted = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
  AbortUnless(kStarted, "starting OpenSSL");
}

void AbortUnless(bool succeeded, const char* what) {
  if (succeeded) return;
  std::fprintf(stderr, "%s failed\n", what);
  std::abort();
}

}  // namespace ovra::crypto
