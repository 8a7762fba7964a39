/*
 * Computes digests through OpenSSL and checksums through zlib or a plain loop. The digest
 * functions start OpenSSL first and end the process if a digest cannot be made, so callers have no
 * error to handle.
 */
#include "base/crypto/hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <zlib.h>

#include "base/crypto/openssl.h"
#include "base/text/encoding.h"

namespace ovra::crypto {

std::string Sha256(std::string_view data) {
  InitOpenSsl();
  std::string digest(SHA256_DIGEST_LENGTH, '\0');
  AbortUnless(SHA256(Unsigned(data), data.size(), Writable(digest)) != nullptr, "SHA-256");
  return digest;
}

std::string Sha256Hex(std::string_view data) { return text::HexEncode(Sha256(data)); }

std::string HmacSha256(std::string_view key, std::string_view data) {
  InitOpenSsl();
  std::string digest(SHA256_DIGEST_LENGTH, '\0');
  AbortUnless(
      EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, Unsigned(key), key.size(),
                Unsigned(data), data.size(), Writable(digest), digest.size(), nullptr) != nullptr,
      "HMAC");
  return digest;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  // The sizes must be compared first, since CRYPTO_memcmp reads the same count from both. Only the
  // contents are compared in constant time; a difference in length shows.
  return a.size() == b.size() && CRYPTO_memcmp(Unsigned(a), Unsigned(b), a.size()) == 0;
}

uint32_t Crc32(std::string_view data) {
  return static_cast<uint32_t>(crc32_z(0, Unsigned(data), data.size()));
}

uint32_t Fnv1a32(std::string_view data) {
  uint32_t hash = 2166136261;
  // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and the hash
  // would differ between platforms. The product wraps modulo 2^32.
  for (char c : data) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619;
  return hash;
}

}  // namespace ovra::crypto
