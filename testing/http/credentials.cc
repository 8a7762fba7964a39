/*
 * Compares a call's whole "Authorization" header with one that SetBasicAuth built, so the caller's
 * header is never decoded.
 */
#include "testing/http/credentials.h"

namespace ovra::standin {

void BasicCredentials::Set(std::string_view user, std::string_view password) {
  // Serves only to have the header's value encoded.
  http::Headers headers;
  headers.SetBasicAuth(user, password);
  expected_.Store(headers.Get("Authorization"));
}

std::optional<http::Response> BasicCredentials::Refusal(const Call& call) const {
  const std::string given = call.headers.Get("Authorization");
  if (given.empty()) return http::TextResponse(401, "missing credentials");
  if (given != expected_.Load()) return http::TextResponse(401, "wrong credentials");
  return std::nullopt;
}

}  // namespace ovra::standin
