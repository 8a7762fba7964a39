/*
 * Splits a token at its dots, decodes the middle segment and hands back the JSON object found
 * there.
 */
#include "base/jwt/jwt.h"

#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::jwt {

Result<ValueMap> GetClaims(std::string_view token) {
  const std::vector<std::string_view> segments = text::SplitViews(token, ".");
  if (segments.size() != 3) return Errorf("token contains an invalid number of segments");
  // The raw form takes no padding, so any "=" at the end is cut off first.
  ASSIGN_OR_RETURN(const std::string json,
                   text::Base64Decode(text::TrimRight(segments[1], "="), text::Base64::kUrlRaw),
                   "could not base64 decode claims");
  Result<Value> claims = ParseJson(json);
  // "null" and "[1]" parse, but hold no map.
  if (!claims || claims->IfMap() == nullptr) return Errorf("token claims are not a JSON object");
  return std::move(*claims->IfMap());
}

}  // namespace ovra::jwt
