/*
 * Packs a buffer into a gzip member and unpacks gzip, zlib or bare deflate data through zlib, a
 * bounded piece at a time. Gunzip is a thin layer over Inflater: its callback enforces the limit,
 * and Finish tells whole data from data cut short. Inflater keeps the zlib stream and its progress
 * in a State on the heap, where Begin settles the format before Run loops over the input. Pieces
 * must be written in the order of the data, with Finish asked after the last one.
 */
#include "base/archive/gzip.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <memory>

namespace ovra::archive {
namespace {

// Adding 16 makes zlib write, or expect, a gzip header and trailer in place of the zlib ones.
constexpr int kGzipWindowBits = MAX_WBITS + 16;
constexpr int kDefaultMemoryLevel = 8;
constexpr size_t kPieceSize = size_t{32} << 10;

using StreamEnder = std::unique_ptr<z_stream, int (*)(z_stream*)>;

// Runs deflate or inflate once: takes from the front of `input` and adds to `output`.
int Pump(z_stream& stream, int (*run)(z_stream*, int), int flush_at_end, std::string_view& input,
         std::string& output) {
  char piece[kPieceSize];
  // The last stretch of input carries `flush_at_end`. If zlib takes all it is offered, 70,000
  // bytes go in as 32,768, 32,768 and 4,464, the last with Z_FINISH. Input never grows, so once
  // Z_FINISH has been passed every later call passes it too, as deflate demands. Empty input gets
  // it at once.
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
  // Ends the stream on every return and frees zlib's memory, not `stream` itself. After a failed
  // init there is no zlib state, and deflateEnd merely returns an error code.
  const StreamEnder ender(&stream, deflateEnd);
  std::string packed;
  while (code == Z_OK) code = Pump(stream, deflate, Z_FINISH, bytes, packed);
  if (code != Z_STREAM_END) return GzipError(stream, code);
  return packed;
}

Result<std::string> Gunzip(std::string_view packed, size_t limit) {
  Inflater inflater(Inflater::Format::kGzip);
  std::string bytes;
  RETURN_IF_ERROR(inflater.Write(packed, [&](std::string_view piece) -> Status {
    // Checked before the append, so `bytes` never grows past the limit. With a limit of 100,000, a
    // piece of 65,536 may be followed by 34,464 bytes but not by 34,465.
    if (bytes.size() + piece.size() > limit) {
      return Errorf("gzip: content is larger than %d bytes", limit);
    }
    bytes.append(piece);
    return {};
  }));
  // Write succeeds on data that stops midway, and on no data at all; this is what turns both into
  // errors.
  RETURN_IF_ERROR(inflater.Finish());
  return bytes;
}

bool IsGzip(std::string_view bytes) { return bytes.starts_with("\x1F\x8B"); }

// zlib's internal state points back to its z_stream, so the stream must not move. Being held by
// pointer, it stays put when an Inflater is moved.
struct Inflater::State {
  explicit State(Format format) : format(format) {}
  ~State() {
    if (begun) inflateEnd(&stream);
  }

  // For deflate, the first two bytes tell zlib and gzip data from bare deflate data.
  Status Begin(std::string_view& packed) {
    int window_bits = kGzipWindowBits;
    if (format == Format::kDeflate) {
      // The two bytes may arrive in separate writes. With one byte so far, `begun` stays false and
      // the next call asks for the one still wanted.
      const size_t wanted = 2 - head.size();
      head.append(packed.substr(0, wanted));
      packed.remove_prefix(std::min(packed.size(), wanted));
      if (head.size() < 2) return {};
      // Adding 32 lets zlib detect a zlib or gzip header itself; a negative value means data with
      // no header or checksum.
      window_bits = HasHeader(head) ? MAX_WBITS + 32 : -MAX_WBITS;
    }
    const int code = inflateInit2(&stream, window_bits);
    if (code != Z_OK) return GzipError(stream, code);
    begun = true;
    return {};
  }

  static bool HasHeader(std::string_view two) {
    // A plain char may be signed, which would spoil the arithmetic below. For 0x78 0x9C, the
    // method is 8, the window field 7, and 120 * 256 + 156 = 30,876 = 31 * 996, so it is zlib.
    const auto first = static_cast<uint8_t>(two[0]);
    const auto second = static_cast<uint8_t>(two[1]);
    const bool zlib =
        (first & 0x0f) == Z_DEFLATED && (first >> 4) <= 7 && (first * 256 + second) % 31 == 0;
    return zlib || IsGzip(two);
  }

  // Goes on while there is input, or while zlib fills the whole piece and so may hold more.
  Status Run(std::string_view packed, const std::function<Status(std::string_view)>& take) {
    for (bool piece_filled = false; !packed.empty() || piece_filled;) {
      if (ended) {
        // The end of the data filled the piece exactly. `ended` must stay true for Finish, so the
        // stream is not reset without more input.
        if (packed.empty()) return {};
        const int code = inflateReset(&stream);  // Another member.
        if (code != Z_OK) return GzipError(stream, code);
        ended = false;
      }
      const auto offered = static_cast<uInt>(std::min(packed.size(), kPieceSize));
      stream.next_in = reinterpret_cast<const Bytef*>(packed.data());
      stream.avail_in = offered;
      stream.next_out = reinterpret_cast<Bytef*>(piece.get());
      stream.avail_out = kUnpackedPieceSize;
      // Z_BUF_ERROR is no failure here: it means no progress was possible, as when the last round
      // filled the piece exactly and zlib held nothing more.
      const int code = inflate(&stream, Z_NO_FLUSH);
      packed.remove_prefix(offered - stream.avail_in);
      consumed += offered - stream.avail_in;
      if (code == Z_STREAM_END) {
        ended = true;
      } else if (code != Z_OK && code != Z_BUF_ERROR) {
        return GzipError(stream, code);
      }
      piece_filled = stream.avail_out == 0;
      if (const size_t count = kUnpackedPieceSize - stream.avail_out; count > 0) {
        // The view points into `piece`, which the next round overwrites, so `take` must copy what
        // it wants to keep.
        RETURN_IF_ERROR(take({piece.get(), count}));
      }
    }
    return {};
  }

  static constexpr size_t kUnpackedPieceSize = size_t{64} << 10;

  const Format format;
  z_stream stream = {};
  bool begun = false;
  bool ended = false;
  std::string head;
  // Bytes waiting in `head` are counted when they go through Run, not when they arrive.
  int64_t consumed = 0;
  std::unique_ptr<char[]> piece = std::make_unique<char[]>(kUnpackedPieceSize);
};

// These members are defined here because State is complete only in this file. A moved-from
// Inflater has no state and can just be destroyed or assigned to.
Inflater::Inflater(Format format) : state_(std::make_unique<State>(format)) {}
Inflater::~Inflater() = default;
Inflater::Inflater(Inflater&&) noexcept = default;
Inflater& Inflater::operator=(Inflater&&) noexcept = default;

Status Inflater::Write(std::string_view packed,
                       const std::function<Status(std::string_view)>& take) {
  State& state = *state_;
  if (!state.begun) {
    RETURN_IF_ERROR(state.Begin(packed));
    if (!state.begun) return {};
    // The bytes taken to detect the format are still part of the data, so they are unpacked before
    // the rest. Emptying `head` keeps them from being fed twice.
    if (!state.head.empty()) RETURN_IF_ERROR(state.Run(std::exchange(state.head, {}), take));
  }
  return state.Run(packed, take);
}

Status Inflater::Finish() const {
  if (!state_->ended) return Errorf("gzip: unexpected end of data");
  return {};
}

int64_t Inflater::packed_bytes() const { return state_->consumed; }

}  // namespace ovra::archive
