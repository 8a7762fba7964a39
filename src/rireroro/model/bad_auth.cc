/*
 * Recognises a refused token fetch by the request's address and the answer's status, and logs it
 * without the query.
 */
#include "rireroro/model/bad_auth.h"

#include <string>
#include <string_view>

#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/text/unicode.h"

namespace ovra::rireroro {

bool IsBadAuthResponse(const http::Request* request, const http::Response* response) {
  if (request == nullptr || response == nullptr) return false;
  const Setting& setting = GetSettings().TimberTrade.Domain;
  if (!setting.IsSet()) return false;
  const std::string domain = text::ToLower(setting.value());
  const std::string url = text::ToLower(request->url);
  if (url.find(domain) == std::string::npos) return false;
  // The second form needs the path right after the domain, so "/api/vhx/token" does not count.
  const bool token_fetch = url.find("authorization/login") != std::string::npos ||
                           url.find(domain + "/vhx/token") != std::string::npos;
  // Only 400 counts; a 401 from the same address gives false.
  if (!token_fetch || response->status != 400) return false;
  // The older interface's token is asked for with the user name in the query.
  log::Infof("SD Failed to fetch new SD token from %v",
             std::string_view(url).substr(0, url.find('?')));
  return true;
}

}  // namespace ovra::rireroro
