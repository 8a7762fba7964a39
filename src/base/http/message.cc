#include "base/http/message.h"

#include "base/http/redact.h"
#include "base/http/status.h"
#include "base/oqtime/layout.h"

namespace ovra::http {

std::string Request::String() const { return Sprintf("%s %s", method, RedactSensitiveURL(url)); }

std::string Response::StatusLine() const { return http::StatusLine(status); }

Response TextResponse(int status, std::string text) {
  return {.status = status,
          .headers = {{"Content-Type", "text/plain; charset=utf-8"}},
          .body = std::move(text)};
}

Response JsonResponse(int status, std::string json) {
  return {.status = status,
          .headers = {{"Content-Type", "application/json; charset=utf-8"}},
          .body = std::move(json)};
}

Result<Time> ParseHttpDate(std::string_view text) {
  for (std::string_view layout :
       {oqtime::kHttpDate, std::string_view("Monday, 02-Jan-06 15:04:05 MST")}) {
    if (Result<Time> time = oqtime::Parse(layout, text)) return time;
  }
  return oqtime::Parse("Mon Jan _2 15:04:05 2006", text);
}

}  // namespace ovra::http
