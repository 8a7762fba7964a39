/*
 * Answers a JSON request that names a service with the token set for it and the time when that
 * token expires.
 */
#include "testing/map_services/token_service.h"

#include "base/value/json.h"

namespace ovra::standin {

MapTokenService::MapTokenService(const Clock& clock) : clock_(clock) {
  server_.Route("POST /token", [this](const Call& call) { return Issue(call); });
}

void MapTokenService::SetToken(const std::string& service, std::string token) {
  (*tokens_.Lock())[service] = std::move(token);
}

http::Response MapTokenService::Issue(const Call& call) const {
  const Result<Value> request = ParseJson(call.body);
  if (!request) return http::TextResponse(400, "not JSON");
  const auto tokens = tokens_.Lock();
  const auto token = tokens->find(request->Get("service").AsText());
  if (token == tokens->end()) return http::TextResponse(403, "unknown service");
  // The expiry counts anew from the clock at each request, in Unix milliseconds: at 1,000,000 it
  // is 4,600,000, one hour on.
  const Value answer = ValueMap{{"token", token->second},
                                {"expires", oqtime::ToUnixMilli(clock_.Now() + kLifetime)}};
  return http::JsonResponse(200, ToJson(answer).value());
}

}  // namespace ovra::standin
