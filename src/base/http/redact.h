// The forms in which URLs and form bodies may appear in logs and error texts.
#pragma once

#include <string>
#include <string_view>

namespace ovra::http {

// Replaces a password before the host, and the values of the query keys "bearerToken",
// "access_token", "refresh_token" and "token", by "REDACTED". The query is encoded anew, with its
// keys sorted. Takes any text: a full URL, a proxy target without scheme, a cache key.
std::string RedactSensitiveURL(std::string_view url);

// Replaces what follows "password=", "client_secret=", "refresh_token=" and "access_token=", in
// any letter case and up to the next "&" or white space, by "<redacted>".
std::string RedactFormSecrets(std::string_view body);

}  // namespace ovra::http
