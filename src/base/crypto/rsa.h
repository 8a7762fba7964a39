// RS256 signatures (RSASSA-PKCS1-v1_5 over SHA-256), as service-account logins use them.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::crypto {

// The raw signature of `data` under an unencrypted PEM private key (PKCS #8 or PKCS #1).
Result<std::string> SignRs256(std::string_view private_key_pem, std::string_view data);

// Succeeds only when `signature` was made over `data` by the owner of the PEM public key.
Status VerifyRs256(std::string_view public_key_pem, std::string_view data,
                   std::string_view signature);

struct RsaKeyPair {
  std::string private_key_pem;
  std::string public_key_pem;
};
// A fresh 2048-bit key, so that stand-ins and tests need no key in the repository.
Result<RsaKeyPair> GenerateRsaKeyPair();

}  // namespace ovra::crypto
