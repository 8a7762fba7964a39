/*
 * Puts encryption around the byte functions of values.h: a write seals and then stores, a read
 * fetches and then opens, so the handler only gets sealed bytes.
 */
#include "base/cache/secret_values.h"

#include "base/cache/values.h"

namespace ovra::cache {

Result<std::optional<std::string>> SecretFromCache(CacheRequestHandler& handler,
                                                   secrets::SecretStore& secrets,
                                                   std::string_view key,
                                                   std::string_view collection) {
  ASSIGN_OR_RETURN(const auto sealed, BytesFromCache(handler, key, collection));
  // An absent entry is nullopt, not an error; an empty one still goes to Open.
  if (!sealed) return std::nullopt;
  ASSIGN_OR_RETURN(std::string secret, secrets.Open(key, *sealed));
  return secret;
}

Status SecretToCache(CacheRequestHandler& handler, secrets::SecretStore& secrets,
                     std::string_view key, std::string_view secret, std::string_view collection) {
  ASSIGN_OR_RETURN(const std::string sealed, secrets.Seal(key, secret));
  return BytesToCache(handler, key, sealed, collection);
}

}  // namespace ovra::cache
