// The one request and the one response type, for clients, servers and the caching proxy alike.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/http/headers.h"
#include "base/http/url.h"
#include "base/oqtime/time.h"
#include "base/task/context.h"

namespace ovra::http {

inline constexpr std::string_view kJsonContentType = "application/json";
inline constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";

// What a Client does with one request besides sending it. Callbacks run on the calling thread.
struct TransferOptions {
  // Sends this file, read piece by piece, in place of the request's body.
  std::string upload_file;

  // Called as the body goes out, each time with a higher `sent`; never for an empty body.
  std::function<void(int64_t sent, int64_t total)> on_upload_progress;

  // Either of these takes the body of a 2xx answer, which the Response then lacks. The file is
  // replaced only by a whole body. An error from the sink ends the transfer and is its cause.
  std::string download_file;
  std::function<Status(std::string_view piece)> download_sink;

  // A longer body, counted after unpacking, fails with kBodyTooLarge. 0 bounds a body kept in
  // memory at kDefaultMaxResponseBytes, and sets no limit on one for a file or a sink.
  int64_t max_response_bytes = 0;

  // A packed answer that unpacks to more than this many times its packed size, once it is over
  // kUnpackRatioFloorBytes, fails with kBodyTooLarge. 0 sets no such limit.
  int64_t max_unpack_ratio = 0;

  // The most bytes that the packed answers being unpacked into memory, by all transfers that set
  // this, hold together (UnpackBudget). One past it waits its turn, or fails with kBodyTooLarge.
  // 0 sets no such limit.
  int64_t max_unpacking_bytes = 0;

  // A redirect that would send the request on as a GET without its body (a 301, 302 or 303 to
  // another method than GET or HEAD) is not followed: its answer is returned as it came, so that
  // no other answer passes for the one to the request that was sent.
  bool follows_only_whole_redirects = false;

  // Someone outside chose where the request goes, as a map service's address in a layer: like a
  // redirect, it may not lead to a port that this program serves (OwnPort in loopback.h).
  bool keeps_off_own_ports = false;
};

// A few kilobytes of gzip can unpack to gigabytes, so no body is kept in memory unbounded.
inline constexpr int64_t kDefaultMaxResponseBytes = 256 << 20;

// Up to this size an answer may unpack to any multiple of its packed size.
inline constexpr int64_t kUnpackRatioFloorBytes = 1 << 20;

//   client.Do({.method = "POST", .url = url, .headers = {{"Tag", tag}}, .body = json});
struct Request {
  std::string method = "GET";

  // Kept as text, since proxy paths and cache keys are not valid URLs. In a server's handler this
  // is the request target exactly as it arrived: "/path?query".
  std::string url;

  Headers headers;
  std::string body;

  // Ends the transfer. In a server's handler it ends when the caller hangs up or the server stops.
  Context context;

  TransferOptions transfer;

  // Set by a server: the caller's "address:port", and the "Host" field, which `headers` then lacks.
  std::string remote_address;
  std::string host;

  // The unescaped path and the parameters of `url`.
  std::string Path() const { return SplitUrl(url).DecodedPath(); }
  Query QueryParameters() const { return Query::Parse(SplitUrl(url).query); }

  // For logs: the method and the redacted URL.
  std::string String() const;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;

  // A server sends this in place of `body`, which is then empty: bytes kept elsewhere and never
  // changed, which the response keeps alive until it has been written. Clients never set it.
  std::shared_ptr<const std::string> shared_body;

  bool IsSuccess() const { return status >= 200 && status < 300; }

  // The bytes a server sends.
  std::string_view Body() const { return shared_body ? *shared_body : body; }

  // "404 Not Found".
  std::string StatusLine() const;
};

// A response with its "Content-Type" set.
Response TextResponse(int status, std::string text);
Response JsonResponse(int status, std::string json);

// Reads the value of a field such as "Last-Modified", in any of the three forms of RFC 9110.
Result<Time> ParseHttpDate(std::string_view text);

}  // namespace ovra::http
