/*
 * Draws all randomness from OpenSSL through RandomBytes, which the numbers, texts and ids are
 * built on. A failed draw aborts there, so nothing above it checks for errors.
 */
#include "base/crypto/random.h"

#include <openssl/rand.h>

#include <cstring>

#include "base/crypto/openssl.h"
#include "base/text/encoding.h"

namespace ovra::crypto {
namespace {

uint64_t RandomWord() {
  uint64_t word = 0;
  std::memcpy(&word, RandomBytes(sizeof word).data(), sizeof word);
  return word;
}

}  // namespace

std::string RandomBytes(size_t count) {
  InitOpenSsl();
  std::string bytes(count, '\0');
  AbortUnless(RAND_bytes_ex(nullptr, Writable(bytes), count, 0) == 1, "drawing random bytes");
  return bytes;
}

uint64_t RandomBelow(uint64_t bound) {
  if (bound == 0) return 0;
  // Words below 2^64 mod bound would make the low results more likely.
  const uint64_t lowest_fair = (0 - bound) % bound;
  // For a bound of 3, 2^64 mod 3 is 1, so only the word 0 is drawn again and the remaining 2^64 -
  // 1 words split evenly. A power of two rejects nothing.
  uint64_t word = RandomWord();
  while (word < lowest_fair) word = RandomWord();
  return word % bound;
}

// Keeps the top 53 bits, as many as a double holds exactly, so the largest result is 1 - 2^-53 and
// rounding cannot reach 1.
double RandomFraction() { return static_cast<double>(RandomWord() >> 11) * 0x1p-53; }

std::string RandomAlphanumeric(size_t length) {
  constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string text(length, ' ');
  for (char& c : text) c = kAlphabet[RandomBelow(kAlphabet.size())];
  return text;
}

std::string NewUuid() {
  std::string bytes = RandomBytes(16);
  bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);  // Version 4.
  bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);  // The variant of RFC 4122.
  std::string uuid = text::HexEncode(bytes);
  // The positions count the hyphens already inserted, so they must be taken in ascending order: 13
  // is 12 digits and one hyphen.
  for (size_t hyphen : {8U, 13U, 18U, 23U}) uuid.insert(hyphen, 1, '-');
  return uuid;
}

}  // namespace ovra::crypto
