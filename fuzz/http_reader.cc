// The HTTP server's request reader, which serves every connection of the proxy and the feature
// server. The first byte chooses how the rest arrives: in pieces of one to 16 bytes, or whole.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "base/http/socket.h"
#include "base/http/wire.h"

namespace {

// What a client sends, in pieces of a fixed size.
class Pieces final : public ovra::http::Stream {
 public:
  Pieces(std::string_view bytes, size_t piece) : bytes_(bytes), piece_(piece) {}

  ovra::Result<size_t> Read(std::span<char> buffer) override {
    const size_t count = std::min({piece_, buffer.size(), bytes_.size()});
    std::memcpy(buffer.data(), bytes_.data(), count);
    bytes_.remove_prefix(count);
    return count;
  }
  ovra::Status Write(std::string_view) override { return {}; }

 private:
  std::string_view bytes_;
  const size_t piece_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] < 0x80 ? data[0] % 16 + 1 : size;
  Pieces stream(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), piece);
  // Small limits, so that the limits are reached too.
  ovra::http::RequestReader reader(stream, 512, 1024, [](ovra::http::Request& head) {
    return head.url.starts_with("/refused") ? 403 : 0;
  });
  for (int requests = 0; requests < 8; ++requests) {
    if (!reader.Next()) break;
  }
  return 0;
}
