// Typed values in the caching proxy's key/value store. Any thread may call these.
//
// Reading a key that is absent is not an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "base/value/ref.h"

namespace ovra::cache {

// Only status 404 means absent, and only a failure of the handler is an error.
Result<std::optional<std::string>> BytesFromCache(CacheRequestHandler& handler,
                                                  std::string_view key,
                                                  std::string_view collection = kLocalObjects);
Status BytesToCache(CacheRequestHandler& handler, std::string_view key, std::string_view bytes,
                    std::string_view collection = kLocalObjects);
Status RemoveFromCache(CacheRequestHandler& handler, std::string_view key,
                       std::string_view collection = kLocalObjects);

// Store and read a value as JSON; an absent key leaves `target` as it is. A Bytes is stored and
// read as it is, but a std::string is a JSON text, with quotes.
Status MarshalToCache(CacheRequestHandler& handler, std::string_view key, ConstRef value,
                      std::string_view collection = kLocalObjects);
Status UnmarshalFromCache(CacheRequestHandler& handler, std::string_view key, Ref target,
                          std::string_view collection = kLocalObjects);

Result<std::optional<std::string>> StringFromCache(CacheRequestHandler& handler,
                                                   std::string_view key);
Result<std::string> StringFromCacheDefaultEmpty(CacheRequestHandler& handler, std::string_view key);

// Numbers are stored as decimal text. A stored text that is not a number is an error.
Status IntToCache(CacheRequestHandler& handler, std::string_view key, int64_t value);
Result<std::optional<int64_t>> IntFromCache(CacheRequestHandler& handler, std::string_view key);
Status FloatToCache(CacheRequestHandler& handler, std::string_view key, double value);
Result<std::optional<double>> FloatFromCache(CacheRequestHandler& handler, std::string_view key);

// A flag is written with IntToCache, and only 1 is true.
Result<std::optional<bool>> BoolFromCache(CacheRequestHandler& handler, std::string_view key);

// False when the flag is absent, and when it cannot be read, which is logged.
bool BoolFromCacheNoErr(CacheRequestHandler& handler, std::string_view key);

}  // namespace ovra::cache
