// The desktop's credential store, as a place for the one key of SecretStore.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::secrets {

// Calls may block while the desktop asks the user to unlock the store.
class KeyRing {
 public:
  virtual ~KeyRing() = default;

  // Nothing when no key has been stored.
  virtual Result<std::optional<std::string>> Load() = 0;
  virtual Status Store(std::string_view key) = 0;
};

// The Secret Service of the user's session. Null when there is no session bus, or when the
// environment has OVRAGIS_KEY_RING=off, as every test and benchmark program does.
std::shared_ptr<KeyRing> DesktopKeyRing();

}  // namespace ovra::secrets
