/*
 * Stores typed values as bytes through a CacheRequestHandler and parses them on the way back. The
 * byte functions build kCacheOnly requests, so nothing here goes to the web; the JSON, text and
 * number functions end in them. Absence travels up as nullopt from the 404 check, past each
 * parser, so no parser sees a missing value.
 */
#include "base/cache/values.h"

#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/value/json.h"

namespace ovra::cache {

Result<std::optional<std::string>> BytesFromCache(CacheRequestHandler& handler,
                                                  std::string_view key,
                                                  std::string_view collection) {
  ASSIGN_OR_RETURN(CacheServerResponse answer,
                   handler.HandleRequest(NewRequest("GET", collection, key, kCacheOnly)));
  if (answer.StatusCode == 404) return std::nullopt;
  // Returning a member does not move it by itself, so without std::move the body would be copied.
  return std::move(answer.Body);
}

Status BytesToCache(CacheRequestHandler& handler, std::string_view key, std::string_view bytes,
                    std::string_view collection) {
  http::Request request = NewRequest("POST", collection, key, kCacheOnly);
  request.body = bytes;
  RETURN_IF_ERROR(handler.HandleRequest(std::move(request)));
  return {};
}

Status RemoveFromCache(CacheRequestHandler& handler, std::string_view key,
                       std::string_view collection) {
  // The answer's status is not looked at, so removing a key that is already absent succeeds too.
  RETURN_IF_ERROR(handler.HandleRequest(NewRequest("DELETE", collection, key, kCacheOnly)));
  return {};
}

Status MarshalToCache(CacheRequestHandler& handler, std::string_view key, ConstRef value,
                      std::string_view collection) {
  // Bytes must be picked out before ToJson. Bytes{"A"} is stored as one byte, the string "A" as
  // three, with its quotes.
  if (const Bytes* bytes = value.If<Bytes>())
    return BytesToCache(handler, key, bytes->data, collection);
  // The JSON is made before any request goes out, so a value that has none, such as NaN, leaves
  // the old entry in place.
  ASSIGN_OR_RETURN(const std::string json, ToJson(value));
  return BytesToCache(handler, key, json, collection);
}

Status UnmarshalFromCache(CacheRequestHandler& handler, std::string_view key, Ref target,
                          std::string_view collection) {
  ASSIGN_OR_RETURN(const auto json, BytesFromCache(handler, key, collection),
                   "unable to fetch %v from cache", key);
  if (!json) return {};
  if (Bytes* bytes = target.If<Bytes>()) {
    bytes->data = *json;
    return {};
  }
  RETURN_IF_ERROR(ReadJson(*json, target), "unable to unmarshal '%s' into %s", *json,
                  target.TypeName());
  return {};
}

Result<std::optional<std::string>> StringFromCache(CacheRequestHandler& handler,
                                                   std::string_view key) {
  return BytesFromCache(handler, key);
}

Result<std::string> StringFromCacheDefaultEmpty(CacheRequestHandler& handler,
                                                std::string_view key) {
  ASSIGN_OR_RETURN(auto stored, StringFromCache(handler, key));
  return std::move(stored).value_or("");
}

Status IntToCache(CacheRequestHandler& handler, std::string_view key, int64_t value) {
  return BytesToCache(handler, key, Sprintf("%d", value));
}

Result<std::optional<int64_t>> IntFromCache(CacheRequestHandler& handler, std::string_view key) {
  ASSIGN_OR_RETURN(const auto stored, StringFromCache(handler, key));
  if (!stored) return std::nullopt;
  ASSIGN_OR_RETURN(const int64_t value, text::ParseInt(*stored));
  return value;
}

Status FloatToCache(CacheRequestHandler& handler, std::string_view key, double value) {
  // Large values get an exponent: 1e6 is stored as "1e+06".
  return BytesToCache(handler, key, FormatDouble(value));
}

Result<std::optional<double>> FloatFromCache(CacheRequestHandler& handler, std::string_view key) {
  ASSIGN_OR_RETURN(const auto stored, StringFromCache(handler, key));
  if (!stored) return std::nullopt;
  ASSIGN_OR_RETURN(const double value, text::ParseDouble(*stored));
  return value;
}

Result<std::optional<bool>> BoolFromCache(CacheRequestHandler& handler, std::string_view key) {
  // Going through the integer makes a text such as "true" an error rather than false.
  ASSIGN_OR_RETURN(const auto number, IntFromCache(handler, key));
  if (!number) return std::nullopt;
  return *number == 1;
}

bool BoolFromCacheNoErr(CacheRequestHandler& handler, std::string_view key) {
  const Result<std::optional<bool>> flag = BoolFromCache(handler, key);
  // An absent flag is false without a log line; only a failed fetch or a text that is not a number
  // goes on to the log.
  if (flag) return flag->value_or(false);
  log::Errorf("Unable to fetch %v from cache: %v", key, flag.error());
  return false;
}

}  // namespace ovra::cache
