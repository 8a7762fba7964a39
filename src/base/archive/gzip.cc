#include "base/archive/gzip.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <memory>

namespace ovra::archive {
namespace {

constexpr int kGzipWindowBits = MAX_WBITS + 16;
constexpr int kDefaultMemoryLevel = 8;
constexpr size_t kPieceSize = size_t{32} << 10;

using StreamEnder = std::unique_ptr<z_stream, int (*)(z_stream*)>;

// Runs deflate or inflate once: takes from the front of `input` and adds to `output`.
int Pump(z_stream& stream, int (*run)(z_stream*, int), int flush_at_end, std::string_view& input,
         std::string& output) {
  char piece[kPieceSize];
  const size_t offered = std::min(input.size(), kPieceSize);
  stream.next_in = reinterpret_cast<const Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(offered);
  stream.next_out = reinterpret_cast<Bytef*>(piece);
  stream.avail_out = kPieceSize;
  const int code = run(&stream, offered == input.size() ? flush_at_end : Z_NO_FLUSH);
  input.remove_prefix(offered - stream.avail_in);
  output.append(piece, kPieceSize - stream.avail_out);
  return code;
}

Error GzipError(const z_stream& stream, int code) {
  if (code == Z_BUF_ERROR) return Errorf("gzip: unexpected end of data");
  return Errorf("gzip: %s", stream.msg != nullptr ? stream.msg : zError(code));
}

}  // namespace

Result<std::string> Gzip(std::string_view bytes) {
  z_stream stream = {};
  int code = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits,
                          kDefaultMemoryLevel, Z_DEFAULT_STRATEGY);
  const StreamEnder ender(&stream, deflateEnd);
  std::string packed;
  while (code == Z_OK) code = Pump(stream, deflate, Z_FINISH, bytes, packed);
  if (code != Z_STREAM_END) return GzipError(stream, code);
  return packed;
}

Result<std::string> Gunzip(std::string_view packed, size_t limit) {
  z_stream stream = {};
  int code = inflateInit2(&stream, kGzipWindowBits);
  const StreamEnder ender(&stream, inflateEnd);
  std::string bytes;
  while (code == Z_OK) {
    code = Pump(stream, inflate, Z_NO_FLUSH, packed, bytes);
    if (bytes.size() > limit) return Errorf("gzip: content is larger than %d bytes", limit);
    if (code == Z_STREAM_END && !packed.empty()) code = inflateReset(&stream);  // Another member.
  }
  if (code != Z_STREAM_END) return GzipError(stream, code);
  return bytes;
}

bool IsGzip(std::string_view bytes) { return bytes.starts_with("\x1F\x8B"); }

}  // namespace ovra::archive
