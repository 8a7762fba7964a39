/*
 * Feeds chunked requests to RequestReader from a stream held in memory and checks the body it
 * returns or the status it refuses with. The same bytes arrive under several piece sizes, so no
 * answer may depend on where a read happens to end.
 */
#include "base/http/wire.h"

#include <algorithm>

#include "testing/check/check.h"

namespace ovra::http {
namespace {

// Gives out its bytes a few at a time, as a slow client's connection does.
class TrickleStream final : public Stream {
 public:
  TrickleStream(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}

  Result<size_t> Read(std::span<char> buffer) override {
    // Comes to 0 once the bytes have run out, which is how the reader learns that the client has
    // gone.
    const size_t count = std::min({piece_, buffer.size(), bytes_.size() - sent_});
    std::copy_n(bytes_.data() + sent_, count, buffer.data());
    sent_ += count;
    return count;
  }
  Status Write(std::string_view bytes) override {
    written += bytes;
    return {};
  }

  std::string written;

 private:
  const std::string bytes_;
  const size_t piece_;
  size_t sent_ = 0;
};

TEST(RequestReader, ReadsChunkedBodiesWhateverThePiecesTheyArriveIn) {
  const std::string chunked = "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    std::string bytes;
    int refusal;  // -1: read, with the body "abc".
  };
  // The second case spreads the body over two chunks, with a chunk extension and a trailer field.
  // In the last, "d" stands where the line end after 3 bytes belongs, so the request is malformed
  // rather than cut short.
  const Case cases[] = {
      {chunked + "3\r\nabc\r\n0\r\n\r\n", -1},
      {chunked + "2\r\nab\r\n1;x=y\r\nc\r\n0\r\nT: 1\r\n\r\n", -1},
      // The client goes after the last chunk's size line.
      {chunked + "3\r\nabc\r\n0\r\nl", 0},
      {"P x HTTP/1.1\r\nTransfer-Encoding:chunked\r\n\r\n0\r\nl", 0},
      {chunked + "3\r\nabc\r\n0\r\n\r", 0},
      {chunked + "3\r\nabcd\r\n0\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    for (size_t piece : {1, 2, 3, 1000}) {
      TrickleStream stream(c.bytes, piece);
      RequestReader reader(stream, 1000, 1000);
      const auto incoming = reader.Next();
      if (c.refusal < 0) {
        ASSERT_TRUE(incoming) << c.bytes << piece;
        EXPECT_EQ(incoming->request.body, "abc");
        EXPECT_TRUE(incoming->keep_alive);
      } else {
        ASSERT_FALSE(incoming) << c.bytes << piece;
        EXPECT_EQ(incoming.error().status, c.refusal) << c.bytes << piece;
      }
    }
  }
}

}  // namespace
}  // namespace ovra::http
