/*
 * Turns a collection, key and mode into the proxy's request form, and flattens the proxy's answer
 * into a plain HTTP response.
 */
#include "base/cache/request_handler.h"

namespace ovra::cache {

http::Request NewRequest(std::string_view method, std::string_view collection,
                         std::string_view rest, CollectionMode mode) {
  return {.method = std::string(method),
          .url = Sprintf("/%s/%s", collection, rest),
          .headers = {{kModeHeader, std::string(mode)}}};
}

http::Response ToHttpResponse(CacheServerResponse answer) {
  // KeptBody is not read here, so only bytes already in Body reach the response.
  return {.status = answer.StatusCode == 0 ? 200 : answer.StatusCode,
          .headers = answer.Response ? std::move(answer.Response->headers) : http::Headers(),
          .body = std::move(answer.Body)};
}

}  // namespace ovra::cache
