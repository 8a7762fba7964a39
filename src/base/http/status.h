// The standard reason phrases of HTTP status codes.
#pragma once

#include <string>
#include <string_view>

namespace ovra::http {

// "Not Found" for 404; empty for a code without a standard phrase.
std::string_view StatusText(int status);

// "404 Not Found"; the code alone when it has no standard phrase.
std::string StatusLine(int status);

}  // namespace ovra::http
