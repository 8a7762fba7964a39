/*
 * Returns the installation's client id from the cache, or makes and stores one of the form
 * identifier_random_environment. A stored id that begins with "_" was made without a login and is
 * rebuilt around its old random part. An id is returned only if it was read from the store or has
 * been saved there.
 */
#include "planner/planner/client_id.h"

#include "base/cache/values.h"
#include "base/crypto/random.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace ovra::planner {
namespace {

// Applies to new random parts only; a recovered one keeps its own length.
constexpr size_t kRandomPartLength = 5;

// The random part of an id that was made without a login ("_RANDOM_ENV"), if it has one.
std::string RandomPartOf(std::string_view stored) {
  // "_abcde_stg" splits into "", "abcde" and "stg", so the second part is the random one. A bare
  // "_" gives an empty part, and a new one is then drawn.
  const std::vector<std::string> parts = text::SplitN(stored, "_", 3);
  return parts.size() > 1 ? parts[1] : "";
}

}  // namespace

Result<std::string> EnsureClientId(cache::CacheRequestHandler& store,
                                   std::string_view login_identifier, std::string_view sd_env) {
  Result<std::string> stored = cache::StringFromCacheDefaultEmpty(store, kClientIdKey);
  // A failed read must not pass for a missing id, or a new id would replace the one already
  // stored.
  if (!stored) {
    return log::Failure(stored.error().Wrap("unable to read clientId from cache"),
                        "Unable to check if client id exist");
  }
  // A complete id is kept as it is, even if the login given now is a different one.
  if (!stored->empty() && !stored->starts_with("_")) {
    log::Debugf("Client ID is %v", text::ClientIdForLog(*stored));
    return *std::move(stored);
  }

  std::string random_part;
  if (!stored->empty()) {
    log::Warnf("Client ID '%v' is missing user identifier, will regenerate",
               text::ClientIdForLog(*stored));
    random_part = RandomPartOf(*stored);
  }
  const std::string identifier = text::ToLower(text::TrimSpace(login_identifier));
  if (identifier.empty()) {
    return Errorf("cannot create client ID: login email or phone number is empty");
  }
  if (random_part.empty()) random_part = crypto::RandomAlphanumeric(kRandomPartLength);

  // Dots are taken out of the environment only. With "Ola", "xY12z" and "s.tg" the id is
  // "ola_xY12z_stg".
  const std::string id =
      text::Concat({identifier, "_", random_part, "_", text::ReplaceAll(sd_env, ".", "")});
  if (Status saved = cache::BytesToCache(store, kClientIdKey, id); !saved) {
    return log::Failure(saved.error(),
                        "Unable to persist new clientId " + text::ClientIdForLog(id));
  }
  log::Info("Created client id " + text::ClientIdForLog(id));
  return id;
}

}  // namespace ovra::planner
