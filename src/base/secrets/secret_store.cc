#include "base/secrets/secret_store.h"

#include "base/crypto/aes_gcm.h"
#include "base/crypto/random.h"
#include "base/file/file.h"
#include "base/file/path.h"
#include "base/log/log.h"
#include "base/text/strings.h"

namespace ovra::secrets {
namespace {

// A sealed value is one of these and then what crypto::SealAesGcm makes. No UTF-8 text holds 0xFF.
constexpr std::string_view kKeyRingMark = "\xFFOS1R";
constexpr std::string_view kFileMark = "\xFFOS1F";

std::string NewKey() { return crypto::RandomBytes(crypto::kAesKeySize); }

// Nothing when the key ring has no key and none is to be made.
Result<std::optional<std::string>> LoadKey(KeyRing& key_ring, bool create) {
  ASSIGN_OR_RETURN(std::optional<std::string> key, key_ring.Load());
  if (!key && create) {
    RETURN_IF_ERROR(key_ring.Store(NewKey()));
    // Reading it back shows that it was kept, and finds the winner if two processes stored one.
    ASSIGN_OR_RETURN(key, key_ring.Load());
    if (!key) return Errorf("the key ring did not keep the key");
  }
  if (key && key->size() != crypto::kAesKeySize) return Errorf("the key ring's key is damaged");
  return key;
}

Result<std::string> SealWith(std::string_view mark, std::string_view key, std::string_view name,
                             std::string_view secret) {
  ASSIGN_OR_RETURN(const std::string sealed, crypto::SealAesGcm(key, secret, name));
  return text::Concat({mark, sealed});
}

}  // namespace

SecretStore::SecretStore(std::string folder, std::shared_ptr<KeyRing> key_ring)
    : folder_(std::move(folder)), key_ring_(std::move(key_ring)) {}

Result<std::string> SecretStore::Seal(std::string_view name, std::string_view secret) {
  if (const Result<std::string> key = KeyRingKey(/*create=*/true)) {
    return SealWith(kKeyRingMark, *key, name, secret);
  }
  ASSIGN_OR_RETURN(const std::string key, FileKey(/*create=*/true), "unable to encrypt %s", name);
  return SealWith(kFileMark, key, name, secret);
}

Result<std::string> SecretStore::Open(std::string_view name, std::string_view sealed) {
  if (!IsSealed(sealed)) return Errorf("unable to decrypt %s: not an encrypted value", name);
  ASSIGN_OR_RETURN(
      const std::string key,
      sealed.starts_with(kKeyRingMark) ? KeyRingKey(/*create=*/false) : FileKey(/*create=*/false),
      "unable to decrypt %s", name);
  static_assert(kKeyRingMark.size() == kFileMark.size());
  ASSIGN_OR_RETURN(std::string secret,
                   crypto::OpenAesGcm(key, sealed.substr(kFileMark.size()), name),
                   "unable to decrypt %s", name);
  return secret;
}

bool SecretStore::IsSealed(std::string_view bytes) {
  return bytes.starts_with(kKeyRingMark) || bytes.starts_with(kFileMark);
}

Result<std::string> SecretStore::KeyRingKey(bool create) {
  if (!key_ring_) return Errorf("there is no key ring");
  std::unique_lock lock(mutex_);
  if (key_ring_key_) return *key_ring_key_;

  const Result<std::optional<std::string>> loaded = LoadKey(*key_ring_, create);
  if (!loaded) {
    key_ring_key_.emplace(std::unexpect, loaded.error());
    lock.unlock();
    log::Warnf("Keeping the key for secrets in a file, as the key ring failed: %v", loaded.error());
    return loaded.error();
  }
  if (!loaded->has_value()) return Errorf("the key ring has no key");
  return key_ring_key_.emplace(**loaded);
}

// Read anew each time: sealing with a remembered key after the folder has been wiped would give
// values that the next start cannot open.
Result<std::string> SecretStore::FileKey(bool create) const {
  const std::string path = file::JoinPath(folder_, kKeyFileName);
  Result<std::string> key = file::ReadFile(path);
  if (create && !key && file::IsNotExist(key.error())) {
    RETURN_IF_ERROR(file::MakeDirs(file::DirName(path)));
    RETURN_IF_ERROR(file::WriteFileIfAbsent(path, NewKey(), file::Access::kOwnerOnly));
    key = file::ReadFile(path);
  }
  if (create && key && key->size() != crypto::kAesKeySize) {
    // What a damaged key sealed is lost already; without a new one nobody could log in again.
    key = NewKey();
    RETURN_IF_ERROR(file::WriteFile(path, *key, file::Access::kOwnerOnly));
  }
  return key;
}

}  // namespace ovra::secrets
