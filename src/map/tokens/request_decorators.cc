#include "map/tokens/request_decorators.h"

#include "base/settings/settings.h"
#include "base/text/encoding.h"
#include "base/text/unicode.h"

namespace ovra::maptokens {

Status AddOqAuthKey(http::Request& request) {
  const settings::Servers& servers = GetSettings().Servers;
  ASSIGN_OR_RETURN(const std::string prefix, servers.OqAuthPrefix.Require());
  ASSIGN_OR_RETURN(const std::string digits, servers.OqAuthKey.Require());
  // The decoder's own error could quote the secret.
  const std::string key = text::HexDecode(digits).value_or("");
  if (key.size() != 4) {
    return Errorf("the setting servers.oqAuthKey is not eight hexadecimal digits");
  }
  request.headers.Set("oqauth",
                      text::Base64Encode(prefix + text::HexEncode(key) + text::ToUpper(key)));
  return {};
}

Result<http::Response> WrappyClient::Do(http::Request request) {
  if (preparer_) RETURN_IF_ERROR(preparer_(request));
  if (!sniffer_) return client_->Do(std::move(request));
  Result<http::Response> response = client_->Do(request);
  sniffer_(request, response);
  return response;
}

}  // namespace ovra::maptokens
