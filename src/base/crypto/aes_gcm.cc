/*
 * Seals and opens messages through one routine, RunCipher, whose direction decides whether the tag
 * is an output or an input. Sealing joins nonce, ciphertext and tag into one string, and opening
 * cuts that string at the same fixed offsets. Calls share no cipher state, since each run makes
 * its own context.
 */
#include "base/crypto/aes_gcm.h"

#include <openssl/evp.h>

#include <limits>

#include "base/crypto/openssl.h"
#include "base/crypto/random.h"

namespace ovra::crypto {
namespace {

using Cipher = Owned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

enum class Direction { kOpen = 0, kSeal = 1 };

// Answers the transformed input. `tag` is written when sealing and checked when opening.
Result<std::string> RunCipher(Direction direction, std::string_view key, std::string_view nonce,
                              std::string_view associated, std::string_view input,
                              std::string& tag) {
  InitOpenSsl();
  // OpenSSL gets the key without a length and reads 32 bytes from it, so a shorter one would be
  // read past its end.
  if (key.size() != kAesKeySize) return Errorf("invalid key size %d", key.size());
  if (input.size() + associated.size() > std::numeric_limits<int>::max()) {
    return Errorf("message is too large to encrypt");
  }
  const Cipher cipher(EVP_CIPHER_CTX_new());
  std::string output(input.size(), '\0');
  int written = 0;
  const auto feed = [&](unsigned char* out, std::string_view in) {
    return EVP_CipherUpdate(cipher.get(), out, &written, Unsigned(in),
                            static_cast<int>(in.size())) == 1;
  };
  const auto pass_tag = [&](int command) {
    return EVP_CIPHER_CTX_ctrl(cipher.get(), command, kTagSize, tag.data()) == 1;
  };
  const bool sealing = direction == Direction::kSeal;
  // The order matters: associated text goes in before the message, without an output buffer. The
  // expected tag must be set before the final step, which checks it, while a new tag exists only
  // after that step.
  const bool done =
      cipher &&
      EVP_CipherInit(cipher.get(), EVP_aes_256_gcm(), Unsigned(key), Unsigned(nonce),
                     static_cast<int>(direction)) == 1 &&
      feed(nullptr, associated) && feed(Writable(output), input) &&
      (sealing || pass_tag(EVP_CTRL_GCM_SET_TAG)) &&
      EVP_CipherFinal_ex(cipher.get(), Writable(output) + output.size(), &written) == 1 &&
      (!sealing || pass_tag(EVP_CTRL_GCM_GET_TAG));
  // When opening, `output` may already hold unauthenticated plaintext here, so it must not reach
  // the caller.
  if (!done) return OpenSslError(sealing ? "encryption failed" : "message authentication failed");
  return output;
}

}  // namespace

Result<std::string> SealAesGcm(std::string_view key, std::string_view plaintext,
                               std::string_view associated) {
  // GCM loses its protection when a nonce repeats under one key, so each call draws a new one.
  const std::string nonce = RandomBytes(kNonceSize);
  std::string tag(kTagSize, '\0');
  ASSIGN_OR_RETURN(const std::string ciphertext,
                   RunCipher(Direction::kSeal, key, nonce, associated, plaintext, tag));
  return nonce + ciphertext + tag;
}

Result<std::string> OpenAesGcm(std::string_view key, std::string_view sealed,
                               std::string_view associated) {
  // Keeps the subtractions below from wrapping around. An empty plaintext seals to exactly 28
  // bytes, and "secret" to 12 + 6 + 16 = 34, of which 6 are ciphertext.
  if (sealed.size() < kNonceSize + kTagSize) return Errorf("encrypted message is too short");
  std::string tag(sealed.substr(sealed.size() - kTagSize));
  const std::string_view ciphertext =
      sealed.substr(kNonceSize, sealed.size() - kNonceSize - kTagSize);
  return RunCipher(Direction::kOpen, key, sealed.substr(0, kNonceSize), associated, ciphertext,
                   tag);
}

}  // namespace ovra::crypto
