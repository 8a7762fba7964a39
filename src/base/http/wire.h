// HTTP/1.1 as bytes, on a server's side: reading requests and writing responses.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "base/http/message.h"
#include "base/http/socket.h"

namespace ovra::http {

struct IncomingRequest {
  Request request;
  bool keep_alive = false;  // Whether the client means to send more on this connection.
};

// Why there is no request: the status to refuse it with, or 0 when the client has gone.
struct Refusal {
  int status = 0;
};

// Looks at a request's head before its body is read: 0 lets it go on, any other status refuses it.
using HeadCheck = std::function<int(Request& head)>;

// Reads one connection's requests, one after the other. `stream` must outlive it.
class RequestReader {
 public:
  RequestReader(Stream& stream, uint32_t max_header_bytes, uint64_t max_body_bytes,
                HeadCheck check_head = nullptr)
      : stream_(stream),
        max_header_bytes_(max_header_bytes),
        max_body_bytes_(max_body_bytes),
        check_head_(std::move(check_head)) {}

  // After a Refusal the connection is of no further use.
  std::expected<IncomingRequest, Refusal> Next();

 private:
  bool ReadMore();

  Stream& stream_;
  const uint32_t max_header_bytes_;
  const uint64_t max_body_bytes_;
  const HeadCheck check_head_;
  std::string received_;
  size_t parsed_ = 0;  // How much of `received_` has been used.
};

// Whether a response of this status has a body at all.
bool StatusAllowsBody(int status);

// The status line and the header fields, up to and including the empty line. Fields that describe
// the connection are replaced, and nothing in a field can start a new line.
std::string ResponseHead(const Response& response, bool keep_alive);

}  // namespace ovra::http
