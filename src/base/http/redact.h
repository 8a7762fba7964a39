// The forms in which URLs and form bodies may appear in logs and error texts.
#pragma once

#include <string>
#include <string_view>

namespace ovra::http {

// Replaces a password before the host, and the values of the query keys "bearerToken",
// "access_token", "refresh_token" and "token", by "REDACTED", and the loopback servers' capability
// (loopback.h) by "c-REDACTED", and blanks personal query values as RedactPersonalQueryValues
// does. The query is encoded anew, with its keys sorted. The user name in the older trade
// interface's token address, "/vhx/token?uNAME", shows as "?uREDACTED". Takes any text: a full
// URL, a proxy target without scheme, a cache key.
std::string RedactSensitiveURL(std::string_view url);

// Replaces by "" the value of every query parameter whose key names personal data, as
// RedactPersonalJsonValues judges a key ("name=Kari+Nordmann" shows as "name="); the rest of the
// URL stays as it is written.
std::string RedactPersonalQueryValues(std::string_view url);

// Replaces what follows "password=", "client_secret=", "refresh_token=", "access_token=" and
// "username=", in any letter case and up to the next "&" or white space, by "<redacted>": a user
// name may be an e-mail address.
std::string RedactFormSecrets(std::string_view body);

// Replaces by "" the text value of every JSON member whose key names personal data: a key
// holding "name", "phone", "mobile", "mail", "address" or "account" in any letter case, such as
// "SearchSellerName". Takes any text; what is not such a member is kept as it stands.
std::string RedactPersonalJsonValues(std::string_view body);

// What a log line or an error text shows of a short text that a caller sent, such as a request
// target or a name in it: its first 200 bytes, and "... (skipped N characters)" after a longer one.
std::string CallerTextForLog(std::string_view text);

// A request body, which may hold anything, personal data too, is shown only by its size at the
// levels ERROR and WARN and in error texts: "<N bytes>". At DEBUG, use text::HeadString().
std::string BodySizeForLog(std::string_view body);

}  // namespace ovra::http
