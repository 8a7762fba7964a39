// Tokens and passwords in the caching proxy's key/value store. The proxy serves that store over
// HTTP and support uploads include it, so they are kept sealed. Any thread may call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "base/secrets/secret_store.h"

namespace ovra::cache {

// Fails for a value that cannot be decrypted. RemoveFromCache() removes one.
Result<std::optional<std::string>> SecretFromCache(CacheRequestHandler& handler,
                                                   secrets::SecretStore& secrets,
                                                   std::string_view key,
                                                   std::string_view collection = kLocalObjects);
Status SecretToCache(CacheRequestHandler& handler, secrets::SecretStore& secrets,
                     std::string_view key, std::string_view secret,
                     std::string_view collection = kLocalObjects);

}  // namespace ovra::cache
