#include "base/http/wire.h"

#include <algorithm>
#include <array>
#include <boost/beast/http/basic_parser.hpp>

#include "base/http/status.h"

namespace ovra::http {
namespace {

namespace beast = boost::beast;

// Fills in a Request. Unlike Beast's own parser it keeps the spelling of names, and reserves
// nothing on the word of a "Content-Length".
class Parser final : public beast::http::basic_parser<true> {
 public:
  // The limit on the body applies once the head has been checked, so that an unwanted request is
  // refused as such whatever its length.
  Parser(const HeadCheck& check_head, uint64_t max_body_bytes)
      : check_head_(check_head), max_body_bytes_(max_body_bytes) {
    body_limit(boost::none);
  }

  Request request;
  bool is_http_1_1 = false;
  int refusal = 0;  // The status that the head check gave.

 private:
  using Code = beast::error_code;
  using Text = beast::string_view;

  void on_request_impl(beast::http::verb, Text method, Text target, int version, Code&) override {
    request.method = method;
    request.url = target;
    is_http_1_1 = version == 11;
  }
  void on_field_impl(beast::http::field known, Text name, Text value, Code&) override {
    if (known == beast::http::field::host) {
      request.host = value;
    } else {
      request.headers.Add(name, value);
    }
  }
  size_t on_body_impl(Text piece, Code&) override {
    request.body.append(piece.data(), piece.size());
    return piece.size();
  }
  size_t on_chunk_body_impl(uint64_t, Text piece, Code& code) override {
    return on_body_impl(piece, code);
  }

  void on_header_impl(Code& code) override {
    if (check_head_) refusal = check_head_(request);
    if (refusal != 0) {
      code = beast::http::error::bad_target;
    } else if (content_length().value_or(0) > max_body_bytes_) {
      code = beast::http::error::body_limit;
    } else {
      body_limit(max_body_bytes_);
    }
  }

  void on_response_impl(int, Text, int, Code&) override {}
  void on_body_init_impl(const boost::optional<uint64_t>&, Code&) override {}
  void on_chunk_header_impl(uint64_t, Text, Code&) override {}
  void on_finish_impl(Code&) override {}

  const HeadCheck& check_head_;
  const uint64_t max_body_bytes_;
};

std::unexpected<Refusal> Refuse(int status) { return std::unexpected(Refusal{status}); }

int StatusFor(const beast::error_code& code) {
  if (code == beast::http::error::body_limit) return 413;
  if (code == beast::http::error::header_limit) return 431;
  return 400;
}

}  // namespace

std::expected<IncomingRequest, Refusal> RequestReader::Next() {
  Parser parser(check_head_, max_body_bytes_);
  parser.header_limit(max_header_bytes_);
  if (parsed_ == received_.size() && !ReadMore()) return Refuse(0);

  size_t wanted = 1;  // The unused bytes that the parser is to be given next.
  while (!parser.is_done()) {
    while (received_.size() - parsed_ < wanted) {
      if (!ReadMore()) return Refuse(0);
    }
    wanted = 1;
    const bool in_header = !parser.is_header_done();
    beast::error_code code;
    parsed_ += parser.put(boost::asio::buffer(received_) + parsed_, code);

    if (code == beast::http::error::need_more) {
      // The parser's own limit does not cover the lines between chunks.
      const size_t unused = received_.size() - parsed_;
      if (unused > max_header_bytes_) return Refuse(431);
      wanted = unused + 1;
      // Once it has seen the last chunk's size line, the parser takes what it is given to hold at
      // least that line and the empty one after it ("0\r\n\r\n"), and asserts so.
      if (parser.is_header_done() && parser.chunked()) wanted = std::max<size_t>(wanted, 5);
    } else if (code) {
      return Refuse(parser.refusal != 0 ? parser.refusal : StatusFor(code));
    } else if (in_header && !parser.is_done() &&
               parser.request.headers.HasToken("Expect", "100-continue")) {
      if (!stream_.Write("HTTP/1.1 100 Continue\r\n\r\n")) return Refuse(0);
    }
  }
  return IncomingRequest{.request = std::move(parser.request),
                         .keep_alive = parser.is_http_1_1 && parser.keep_alive()};
}

bool RequestReader::ReadMore() {
  received_.erase(0, std::exchange(parsed_, 0));
  std::array<char, 32 << 10> buffer;
  const size_t count = stream_.Read(buffer).value_or(0);
  // Most requests come in one read. What comes in more is given room for the longest head at once,
  // so that growing it leaves no trail of smaller copies behind in the allocator.
  const size_t needed = received_.size() + count;
  if (needed > received_.capacity() && !received_.empty()) {
    received_.reserve(std::max<size_t>(needed, max_header_bytes_ + buffer.size()));
  }
  received_.append(buffer.data(), count);
  return count > 0;
}

bool StatusAllowsBody(int status) { return status != 204 && status != 304; }

// Appended in place: a head is written for every answer, most of them map tiles from memory.
std::string ResponseHead(const Response& response, bool keep_alive) {
  const int status = response.status >= 200 && response.status <= 999 ? response.status : 500;
  size_t room = 128;  // The status line, the length and the end.
  for (const auto& [name, value] : response.headers) room += name.size() + value.size() + 4;
  std::string head;
  head.reserve(room);
  head += "HTTP/1.1 ";
  head += std::to_string(status);
  head += ' ';
  head += StatusText(status);
  head += "\r\n";
  for (const auto& [name, value] : response.headers) {
    if (!IsToken(name) || IsConnectionHeader(name)) continue;
    head += name;
    head += ": ";
    const size_t start = head.size();
    head += value;
    std::replace_if(
        head.begin() + static_cast<ptrdiff_t>(start), head.end(),
        [](char c) { return c == '\r' || c == '\n'; }, ' ');
    head += "\r\n";
  }
  if (StatusAllowsBody(status)) {
    head += "Content-Length: ";
    head += std::to_string(response.Body().size());
    head += "\r\n";
  }
  if (!keep_alive) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

}  // namespace ovra::http
