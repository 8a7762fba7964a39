/*
 * Writes a list's cache key as JSON text, or as nothing on failure.
 */
#include "devadav/jobslist/cache_key.h"

#include <utility>

#include "base/value/json.h"

namespace ovra::jobslist {

std::string KeyText(const ListCacheKey& key) {
  Result<std::string> json = ToJson(key);
  return json ? *std::move(json) : std::string();
}

}  // namespace ovra::jobslist
