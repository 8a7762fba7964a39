// Encrypts tokens and passwords before they are stored. Where the sealed bytes go is the caller's
// choice, usually the key/value store.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/secrets/key_ring.h"

namespace ovra::secrets {

// The key file's name. Nothing that leaves the machine, such as a support upload, may include it.
inline constexpr std::string_view kKeyFileName = "secrets.key";

// AES-256-GCM under a key that is made on first use and kept in the key ring or, when there is no
// working one, in an owner-only file in `folder`. A sealed value says which of the two it needs,
// so a key ring that comes or goes between starts spoils nothing. Threads may share one store.
class SecretStore {
 public:
  // The application passes DesktopKeyRing(). Nothing is touched until the first Seal or Open.
  explicit SecretStore(std::string folder, std::shared_ptr<KeyRing> key_ring = nullptr);

  // `name` says what the secret is, such as the key it is stored under; Open needs the same name.
  Result<std::string> Seal(std::string_view name, std::string_view secret);
  // Fails for anything that Seal did not make under this name with a key that is still at hand.
  Result<std::string> Open(std::string_view name, std::string_view sealed);

  // Whether the bytes look like Seal's, which no text does: for finding secrets that an older
  // version stored in the clear.
  static bool IsSealed(std::string_view bytes);

 private:
  Result<std::string> KeyRingKey(bool create);
  Result<std::string> FileKey(bool create) const;

  const std::string folder_;
  const std::shared_ptr<KeyRing> key_ring_;

  std::mutex mutex_;
  // The key ring's key, or why it failed. Both are final, so that the user is asked only once.
  std::optional<Result<std::string>> key_ring_key_;
};

}  // namespace ovra::secrets
