// Authenticated encryption with AES-256-GCM. Secrets at rest use it through base/secrets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::crypto {

inline constexpr size_t kAesKeySize = 32;

// Answers a random 12-byte nonce, the ciphertext and the 16-byte tag, in that order. `associated`
// is authenticated but not stored: opening needs the same text.
Result<std::string> SealAesGcm(std::string_view key, std::string_view plaintext,
                               std::string_view associated = {});

// Fails when the key or `associated` differs, or a single bit of `sealed` has changed.
Result<std::string> OpenAesGcm(std::string_view key, std::string_view sealed,
                               std::string_view associated = {});

}  // namespace ovra::crypto
