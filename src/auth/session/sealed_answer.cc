#include "auth/session/sealed_answer.h"

#include "auth/session/request.h"
#include "base/cache/secret_values.h"
#include "base/log/log.h"

namespace ovra::auth {

std::optional<std::string> StoredCopy(Auth& auth, const SealedAnswer& answer) {
  return cache::SecretFromCache(*auth.store(), auth.secrets(), answer.key, answer.collection)
      .value_or(std::nullopt);
}

Result<std::string> FetchSealed(Auth& auth, const SealedAnswer& answer, wire::Message& out) {
  const uint64_t login_number = auth.login_number();
  Result<std::string> bytes =
      authRequest(auth, {.path = answer.path, .mode = cache::kWebNoCache}, &out);
  if (!bytes) {
    if (!bytes.error().Is(errNoResponse)) return bytes;
    std::optional<std::string> copy = StoredCopy(auth, answer);
    if (copy && wire::Decode(*copy, out)) return *std::move(copy);
    return bytes;
  }
  if (answer.empty_is_none && bytes->empty()) return Errorf("the %s record was empty", answer.name);

  Status kept;
  auth.IfStillLoggedIn(login_number, [&] {
    kept =
        cache::SecretToCache(*auth.store(), auth.secrets(), answer.key, *bytes, answer.collection);
  });
  if (!kept) log::Warnf("Unable to persist %s to cache: %v", answer.name, kept.error());
  return bytes;
}

}  // namespace ovra::auth
